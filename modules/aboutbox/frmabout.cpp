/*
 * Draws and runs the About box: a painted desk picture, the version text and three picture
 * buttons. The picture number is state shared by the process, which the caller sets before
 * constructing the window. The buttons know nothing of their purpose; each reports a press through
 * its callback, and the window decides what follows. A left click on the picture closes the box
 * just as 关闭 does.
 */
#include "frmabout.h"

#include "callmodule.h"
#include "help.h"
#include "messagebox.h"
#include "modules.h"
#include "pictures.h"
#include "product.h"
#include "process.h"
#include "sysregistry.h"
#include "twips.h"
#include "widgets.h"

#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace his::aboutbox {

// Gives a reference to the one stored number, so callers assign through it: after pictureNumber()
// = 104 the next box shows 住院管理.
int& pictureNumber()
{
    static int n = 101;
    return n;
}

namespace {

QString deskOfPicture(int n)
{
    switch (n) {
    case 101: return QStringLiteral("初始化");
    case 102: return QStringLiteral("库存管理");
    case 103: return QStringLiteral("门诊划价");
    case 104: return QStringLiteral("住院管理");
    case 105: return QStringLiteral("系统维护");
    }
    // Any other number gives an empty name, and the picture is drawn without a desk.
    return {};
}

// The desk's picture, 400 x 300 as designed.
QPixmap deskPicture(int n, const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x9c));
    g.setColorAt(1, QColor(0x8c, 0xb8, 0xf0));
    p.fillRect(pm.rect(), g);
    // All positions are fractions of the size. At 400 x 300 the emblem is 75 x 75 at (28, 50).
    p.drawPixmap(QRect(size.width() / 14, size.height() / 6, size.height() / 4, size.height() / 4),
                 ui::pictures::emblem(QSize(size.height() / 4, size.height() / 4)));
    // The system's name right of the emblem, in the largest size up to 20 pt
    // that ends inside the picture.
    const QRect titleRect(size.width() / 14 + size.height() / 3, size.height() / 6,
                          size.width() - size.width() / 14 - (size.width() / 14 + size.height() / 3), size.height() / 4);
    // At 400 x 300 the title starts at x = 28 + 100 = 128 and is 400 - 28 - 128 = 244 wide, which
    // leaves the left margin of 28 on the right as well.
    const QString system = productName();
    QFont title = ui::systemFont(20);
    title.setBold(true);
    // Measured in bold, as it is drawn, with new metrics for each size. The loop ends at 8 pt even
    // when the name is still too wide; drawText then clips it to the rectangle.
    while (title.pointSize() > 8 && QFontMetrics(title).horizontalAdvance(system) > titleRect.width())
        title.setPointSize(title.pointSize() - 1);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, system);
    QFont desk = ui::systemFont(26);
    desk.setBold(true);
    p.setFont(desk);
    p.setPen(QColor(0xff, 0xf3, 0xc4));
    p.drawText(QRect(0, size.height() * 4 / 10, size.width(), size.height() / 4), Qt::AlignCenter, deskOfPicture(n));
    return pm;
}

}  // namespace

AboutButton::AboutButton(const QString& caption, const QRect& at, QWidget* parent) : QLabel(parent), m_caption(caption)
{
    setGeometry(at);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Comes after setGeometry, because the picture is made for the current size().
    show(false);
}

// Hides QWidget::show() for this class; the button itself becomes visible together with its parent
// window.
void AboutButton::show(bool lit) { setPixmap(ui::pictures::menuButton(m_caption, size(), lit)); }

void AboutButton::focusInEvent(QFocusEvent* e)
{
    show(true);
    QLabel::focusInEvent(e);
}

void AboutButton::focusOutEvent(QFocusEvent* e)
{
    show(false);
    QLabel::focusOutEvent(e);
}

void AboutButton::keyPressEvent(QKeyEvent* e)
{
    // The keypad's Enter carries KeypadModifier and must still press the button, while Shift, Ctrl
    // or Alt with a key leaves it to the base class.
    if (e->modifiers() & ~Qt::KeypadModifier) {
        QLabel::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        e->accept();
        // An empty std::function throws when called, so a button without a callback does nothing.
        if (pressed)
            pressed();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The buttons stand in one row in their focus order; the arrows stop
        // at its ends.
        e->accept();
        // The focus chain is a ring that also holds the window and its labels. Right of the last
        // button comes the window and left of the first the version label; the cast gives null for
        // both, and the focus stays. AboutButton has no Q_OBJECT, hence dynamic_cast.
        QWidget* next = e->key() == Qt::Key_Right ? nextInFocusChain() : previousInFocusChain();
        if (auto* b = dynamic_cast<AboutButton*>(next))
            b->setFocus(e->key() == Qt::Key_Right ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    default:
        QLabel::keyPressEvent(e);
    }
}

void AboutButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The release arrives here even when the mouse was dragged off the button, and letting go
    // outside cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && pressed) {
        e->accept();
        pressed();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于我的应用程序"));
    setFixedSize(ui::twipsSize(6000, 4515));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setGeometry(rect());
    // At 15 twips a pixel the window is 400 x 301, so the 300-high picture is stretched by one row
    // to fill it.
    m_picture->setScaledContents(true);
    m_picture->setPixmap(deskPicture(pictureNumber(), QSize(400, 300)));
    m_picture->installEventFilter(this);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("Label1"));
    m_version->setGeometry(ui::twipsRect(2400, 3000, 3300, 400));
    m_version->setStyleSheet(QStringLiteral("color: #0000ff; font-weight: bold;"));
    // Stays empty when the module call does not fill it; the box then opens with the bare label.
    QString version;
    callModule<modules::IDataKeeper>(this, [&](modules::IDataKeeper& m) { version = m.GetCurrentAppVolumeStr(); });
    m_version->setText(QStringLiteral("版本：") + version);

    // Button height 360 and a margin of 120 from the bottom: y = 4035. The last button keeps the
    // same margin on the right, at x = 4575.
    const int y = 4515 - 360 - 120;
    // Made left to right, so that Tab walks them so and the box opens with
    // the focus on 关闭.
    m_close = new AboutButton(QStringLiteral("关闭"), ui::twipsRect(120, y, 1305, 360), this);
    m_close->setObjectName(QStringLiteral("Image2"));
    m_close->pressed = [this] { accept(); };
    m_help = new AboutButton(QStringLiteral("帮助"), ui::twipsRect(3100, y, 1305, 360), this);
    m_help->setObjectName(QStringLiteral("Image4"));
    m_help->pressed = [this] { ui::showHelp(this); };
    m_sysInfo = new AboutButton(QStringLiteral("系统信息"), ui::twipsRect(6000 - 1305 - 120, y, 1305, 360), this);
    m_sysInfo->setObjectName(QStringLiteral("Image3"));
    m_sysInfo->pressed = [this] { StartSysInfo(); };

    // Half the box is subtracted from the screen's centre: with 1920 x 1080 free and a box of 400
    // x 301 the corner goes to (760, 389).
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e)
{
    // The type is checked first, since only a mouse event may be cast so. The filter is needed
    // because a QLabel has no click signal.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == m_picture) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmAbout::StartSysInfo()
{
    const QString root = QString::fromLatin1(sysregistry::LocalMachine);
    auto start = [](const QString& program) {
        process::Launch launch;
        launch.program = program;
        launch.environment = QProcessEnvironment::systemEnvironment();
        return process::startDetached(launch);
    };
    // The folder is looked up only when PATH has no value. A PATH whose program does not start
    // leads straight to the message at the end, as does a folder without MSINFO32.EXE.
    if (const auto path = sysregistry::GetKeyValue(root, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                                                   QStringLiteral("PATH"))) {
        if (start(*path))
            return;
    } else if (const auto folder = sysregistry::GetKeyValue(
                   root, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"))) {
        const QString program = QDir(*folder).filePath(QStringLiteral("MSINFO32.EXE"));
        if (QFileInfo::exists(program) && start(program))
            return;
    }
    ui::plain(this, QStringLiteral("此时系统信息不可用"), QString());
}

}  // namespace his::aboutbox
