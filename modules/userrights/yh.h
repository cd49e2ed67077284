#pragma once

#include "borderlessdialog.h"
#include "db.h"
#include "users.h"

#include <optional>

class QLineEdit;
class QTreeWidget;

namespace his::userrights {

// 权限: the password and the granted functions of a new user (the name from
// the name prompt) or of an existing one (EditedUser). It writes only when
// saved: 保存(S) writes the user row of a new user, the password and the
// grants in one short transaction and commits it; a refusal or any other way
// out writes nothing. A save that fails (a busy data file, an error) keeps
// the window with its work, to be saved again.
class yh : public ui::BorderlessDialog {
    Q_OBJECT
public:
    // Changes the existing user EditedUser.
    explicit yh(QWidget* owner);
    // Adds a user of this name; EditedUser becomes its number when saved.
    yh(const QString& newName, QWidget* owner);

    // Reads the user and builds the tree of every function with the user's
    // grants ticked; "严重错误！" when the user has no row.
    void load();

    // The password and its confirmation are the same text.
    bool examText1() const;

    // The new user's name was taken by another desk before the save: nothing
    // was written and the window has closed.
    bool nameTaken() const { return m_nameTaken; }

private:
    void build();
    void save();
    // What the save writes: the password from the boxes (`typedHash`: the
    // hash of the typed text), the grants from the tree.
    users::Rights rights(const QString& typedHash) const;
    // Writes what the save writes, inside its transaction; false when nothing
    // may be written (the name is taken, the user has gone).
    bool write(const QString& typedHash);

    std::optional<QString> m_newName;
    qint32 m_user = 0;
    bool m_found = false;
    bool m_nameTaken = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QTreeWidget* m_tree = nullptr;
};

}  // namespace his::userrights
