/*
 * Lets the signed-in user change their password. The constructor lays out three password boxes,
 * the event filter moves between them with the arrow keys, and Editsys_YHB checks the input and
 * writes the new hash. The dialog ends as accepted only after that write succeeded; every refusal
 * or error leaves it open for another try.
 */
#include "ggkl.h"

#include "deskstate.h"
#include "frmlogin.h"
#include "messagebox.h"
#include "password.h"
#include "twips.h"
#include "users.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::desk {

ggkl::ggkl(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("ggkl"));
    setWindowTitle(QStringLiteral("更改口令"));
    setFixedSize(ui::twipsSize(5000, 3300));

    const QStringList labels = {QStringLiteral("原口令："), QStringLiteral("新口令："), QStringLiteral("确认新口令：")};
    // Addresses of the members, so the loop can create each box and store it in its own field.
    // Rows are 560 twips apart: the boxes start at 620, 1180 and 1740.
    QLineEdit** boxes[] = {&m_old, &m_new, &m_repeat};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(labels.at(i), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setGeometry(ui::twipsRect(450, 650 + i * 560, 1400, 330));
        *boxes[i] = ui::makePasswordBox(this, QStringLiteral("Text%1").arg(i + 1));
        (*boxes[i])->setGeometry(ui::twipsRect(1900, 620 + i * 560, 2600, 360));
        (*boxes[i])->installEventFilter(this);
    }
    auto* change = ui::makeButton(QStringLiteral("更改(R)"), this, QStringLiteral("Command1"));
    change->setGeometry(ui::twipsRect(1900, 2500, 1200, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    cancel->setGeometry(ui::twipsRect(3300, 2500, 1200, 420));
    connect(change, &QPushButton::clicked, this, &ggkl::Editsys_YHB);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A hidden owner is not used for centring.
    if (owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
}

void ggkl::focusBox(QLineEdit* box)
{
    box->setFocus();
    box->selectAll();
}

bool ggkl::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        QLineEdit* ring[] = {m_old, m_new, m_repeat};
        int at = -1;
        for (int i = 0; i < 3; ++i) {
            if (watched == ring[i])
                at = i;
        }
        if (at >= 0 && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            // Adding 2 modulo 3 is one step back without going negative: Up from the first box
            // gives (0 + 2) % 3 = 2, the last box, and Down from the last gives (2 + 1) % 3 = 0.
            focusBox(ring[(at + (key == Qt::Key_Down ? 1 : 2)) % 3]);
            return true;
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

void ggkl::Editsys_YHB()
{
    // Shared by the check before the write and by a write that found the stored password changed,
    // so both give the same message.
    const auto wrongOldPassword = [this] {
        ui::error(this, QStringLiteral("原口令不正确！"));
        focusBox(m_old);
    };
    try {
        // Read anew at each attempt; this same value is handed to changePassword below as the one
        // to be replaced.
        const std::optional<QString> kl = GetKL(state().YH);
        if (!kl || !password::matches(m_old->text(), *kl)) {
            wrongOldPassword();
            return;
        }
        if (m_new->text() != m_repeat->text()) {
            ui::error(this, QStringLiteral("'新口令'与'确认新口令'不正确！"));
            focusBox(m_new);
            return;
        }
        // Written only over the password just checked: a user deleted at
        // another desk since, or whose password was changed there, has not
        // the old password typed here.
        if (!users::changePassword(state().database(), state().YH, *kl, password::hash(m_new->text()))) {
            wrongOldPassword();
            return;
        }
    } catch (...) {
        ui::exceptionError(this, std::current_exception());
        return;
    }
    accept();
}

}  // namespace his::desk
