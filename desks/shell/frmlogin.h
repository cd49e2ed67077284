#pragma once

#include "borderlessdialog.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace his::desk {

// The stored password hash of a user; nullopt when the row is missing.
std::optional<QString> GetKL(qint32 user);

// The sign-in window. Created once per desk run and hidden between showings.
class frmLogin : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* owner);

    // Shows the window modally; true when a user signed in (YH then holds it).
    bool signIn();
    bool LoginSucceeded = false;

    void AddToCombo1();
    // Loads the fonts of the window's first paint (its texts' and its
    // caption's), which would otherwise be loaded as it paints.
    void readyFonts();
    // Readies the rest of the window's first showing while it is hidden: its
    // window made with the window system and its glyphs drawn once off the
    // screen, which its first showing would otherwise wait for. It stays
    // hidden.
    void readyFirstShowing();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void placeInTheMiddle();
    void okClicked();
    void cancelClicked();

    QComboBox* m_users;
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace his::desk
