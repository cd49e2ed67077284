/*
 * Shows a password box with a running clock that ends as accepted only when the typed password
 * matches the stored one. The picture label m_return stands in for a button: the event filter
 * turns a left click, Enter or Space on it into returnClicked(), which does the check. Elsewhere
 * Enter and Esc are swallowed, so neither confirms nor dismisses the box.
 */
#include "cxdl.h"

#include "clock.h"
#include "deskstate.h"
#include "frmlogin.h"
#include "messagebox.h"
#include "password.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace his::desk {

cxdl::cxdl(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("cxdl"));
    setWindowTitle(QStringLiteral("重新登陆"));
    setFixedSize(ui::twipsSize(5400, 2500));
    setDraggable(false);
    setUnclosable(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(ui::pictures::emblem(ui::twipsSize(900, 900)));
    picture->setGeometry(ui::twipsRect(300, 700, 900, 900));

    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("Label2"));
    m_clock->setFont(ui::systemFont(15.75));
    m_clock->setGeometry(ui::twipsRect(1500, 450, 3600, 500));

    auto* label = new QLabel(QStringLiteral("口令："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(ui::twipsRect(1500, 1200, 800, 330));
    m_password = ui::makePasswordBox(this, QStringLiteral("Text1"));
    m_password->setGeometry(ui::twipsRect(2300, 1170, 2700, 360));

    m_return = new QLabel(this);
    m_return->setObjectName(QStringLiteral("Image2"));
    m_return->setPixmap(ui::pictures::menuButton(QStringLiteral("返回"), ui::twipsSize(1200, 420), false));
    m_return->setGeometry(ui::twipsRect(3800, 1800, 1200, 420));
    m_return->setCursor(Qt::PointingHandCursor);
    // Reached by Tab from the password box and pressed by Enter or Space,
    // lit while it has the focus.
    m_return->setFocusPolicy(Qt::StrongFocus);
    // A QLabel has no clicked signal, so mouse, keys and focus of the picture are caught in
    // eventFilter().
    m_return->installEventFilter(this);
    setTabOrder(m_password, m_return);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // The clock shows whole seconds; asking ten times a second keeps it at most about 0.1 s
    // behind.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &cxdl::tick);
    m_timer->start();
    // Fills the clock at once instead of leaving it blank until the first timeout.
    tick();
    // Centred on the frame.
    if (owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
}

void cxdl::tick()
{
    m_clock->setText(clock::now().time().toString(QStringLiteral("HH:mm:ss")));
}

// Looks the stored password up afresh at each press. A failed lookup or a missing entry is
// reported and the box stays open; a wrong password leaves it open without a message and with the
// typed text in place.
void cxdl::returnClicked()
{
    std::optional<QString> kl;
    try {
        kl = GetKL(state().YH);
    } catch (...) {
        ui::exceptionError(this, std::current_exception());
        return;
    }
    if (!kl) {
        ui::error(this, QStringLiteral("严重错误！"));
        return;
    }
    if (password::matches(m_password->text(), *kl))
        finish(QDialog::Accepted);
}

bool cxdl::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_return && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            returnClicked();
            return true;
        }
    }
    if (watched == m_return && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const int key = ke->key();
        // The Enter key of the number pad carries KeypadModifier, which is masked out so that it
        // counts as plain Enter. With Ctrl, Alt or Shift held the key is not taken as a press.
        if ((ke->modifiers() & ~Qt::KeypadModifier) == 0
            && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            returnClicked();
            // Being handled, the key does not go on to the label or, from there, to
            // keyPressEvent().
            return true;
        }
    }
    // Only the picture changes here; the event still goes on to the base filter, so the focus
    // moves as usual.
    if (watched == m_return && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        m_return->setPixmap(ui::pictures::menuButton(QStringLiteral("返回"), ui::twipsSize(1200, 420),
                                                     e->type() == QEvent::FocusIn));
    return BorderlessDialog::eventFilter(watched, e);
}

void cxdl::keyPressEvent(QKeyEvent* e)
{
    // Enter and Esc do nothing here, but on the picture 返回 (eventFilter).
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Accepted without calling the base class, so the key has no further effect there.
        e->accept();
        return;
    }
    BorderlessDialog::keyPressEvent(e);
}

}  // namespace his::desk
