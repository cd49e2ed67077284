#pragma once

#include "borderlessdialog.h"
#include "db.h"

class QLineEdit;
class QTreeWidget;

namespace his::userrights {

// 权限: the password and the granted functions of the user being added or
// changed (EditedUser). It ends the transaction it is given: 保存(S) commits,
// every other way out rolls back.
class yh : public ui::BorderlessDialog {
    Q_OBJECT
public:
    yh(db::Transaction& transaction, QWidget* owner);

    // Reads the user and builds the tree of every function with the user's
    // grants ticked; "严重错误！" when the user has no row.
    void load();

    // The password and its confirmation are the same text.
    bool examText1() const;
    // Writes the user's password from the boxes.
    void Editsys_YHB(qint32 user);
    // Rewrites the user's grants from the tree.
    void Editsys_YH_GN(qint32 user);

public Q_SLOTS:
    void reject() override;

private:
    void save();

    db::Transaction& m_transaction;
    qint32 m_user = 0;
    bool m_found = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QTreeWidget* m_tree = nullptr;
};

}  // namespace his::userrights
