#include "frmlogin.h"

#include "deskstate.h"
#include "messagebox.h"
#include "password.h"
#include "twips.h"
#include "widgets.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace his::desk {

std::optional<QString> GetKL(qint32 user)
{
    db::Query q = state().database().query(QStringLiteral("SELECT KL FROM sys_YHB WHERE NBBH = ?"), {user});
    if (!q.next())
        return std::nullopt;
    return q.text(QStringLiteral("KL"));
}

frmLogin::frmLogin(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(ui::twipsSize(5000, 2700));

    auto* userLabel = new QLabel(QStringLiteral("用户名称(&U)："), this);
    userLabel->setGeometry(ui::twipsRect(450, 650, 1300, 330));
    m_users = new QComboBox(this);
    m_users->setObjectName(QStringLiteral("Combo1"));
    m_users->setEditable(false);
    m_users->setGeometry(ui::twipsRect(1800, 620, 2700, 360));
    userLabel->setBuddy(m_users);

    auto* passwordLabel = new QLabel(QStringLiteral("密码(&P)："), this);
    passwordLabel->setGeometry(ui::twipsRect(450, 1200, 1300, 330));
    m_password = ui::makePasswordBox(this, QStringLiteral("txtPassword"));
    m_password->setGeometry(ui::twipsRect(1800, 1170, 2700, 360));
    passwordLabel->setBuddy(m_password);

    m_ok = ui::makeButton(QStringLiteral("确定(E)"), this, QStringLiteral("cmdOK"));
    m_ok->setGeometry(ui::twipsRect(1800, 1900, 1200, 420));
    m_ok->setDefault(true);
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("cmdCancel"));
    m_cancel->setGeometry(ui::twipsRect(3300, 1900, 1200, 420));

    connect(m_ok, &QPushButton::clicked, this, &frmLogin::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &frmLogin::cancelClicked);
    placeInTheMiddle();
}

void frmLogin::placeInTheMiddle()
{
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmLogin::setVisible(bool visible)
{
    // Each showing starts in the middle of the screen, placed before the
    // window shows: the window system then makes it there, or moves it
    // before it maps. Moved while it maps, a window manager may go on
    // reporting it where it was made, and the message boxes over it would
    // open around that place.
    if (visible && !isVisible())
        placeInTheMiddle();
    BorderlessDialog::setVisible(visible);
}

void frmLogin::readyFonts()
{
    QFontMetrics(font()).horizontalAdvance(QStringLiteral("用户名称密码确定取消"));
    QFontMetrics(captionFont()).horizontalAdvance(windowTitle());
}

void frmLogin::readyFirstShowing()
{
    winId();
    // The texts' glyphs, drawn once at the screen's scale, are kept for
    // every later paint.
    const qreal ratio = devicePixelRatioF();
    QPixmap offScreen(size() * ratio);
    offScreen.setDevicePixelRatio(ratio);
    render(&offScreen);
}

void frmLogin::AddToCombo1()
{
    m_users->clear();
    db::Query q = state().database().query(QStringLiteral("SELECT NBBH, YHM FROM sys_YHB ORDER BY NBBH"));
    while (q.next())
        m_users->addItem(q.text(QStringLiteral("YHM")), q.integer(QStringLiteral("NBBH")));
    if (m_users->count() > 0)
        m_users->setCurrentIndex(0);
}

void frmLogin::showEvent(QShowEvent* e)
{
    // Each showing starts from the users as they are now, the first selected.
    try {
        AddToCombo1();
    } catch (...) {
        ui::exceptionError(this, std::current_exception());
    }
    m_password->clear();
    m_ok->setDefault(true);
    BorderlessDialog::showEvent(e);
    m_password->setFocus();
}

bool frmLogin::signIn()
{
    LoginSucceeded = false;
    exec();
    return LoginSucceeded;
}

void frmLogin::okClicked()
{
    if (m_users->currentIndex() < 0)
        return;
    const qint32 user = qint32(m_users->currentData().toLongLong());
    std::optional<QString> kl;
    try {
        kl = GetKL(user);
    } catch (...) {
        ui::exceptionError(this, std::current_exception());
        return;
    }
    if (!kl) {
        ui::error(this, QStringLiteral("严重错误！"));
        LoginSucceeded = false;
        reject();
        return;
    }
    if (!password::matches(m_password->text(), *kl)) {
        ui::plain(this, QStringLiteral("无效的密码，请重试!"), QStringLiteral("登录"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    state().YH = user;
    NameSessionUser();
    LoginSucceeded = true;
    accept();
}

void frmLogin::cancelClicked()
{
    LoginSucceeded = false;
    reject();
}

}  // namespace his::desk
