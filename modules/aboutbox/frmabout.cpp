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
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace his::aboutbox {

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
    p.drawPixmap(QRect(size.width() / 14, size.height() / 6, size.height() / 4, size.height() / 4),
                 ui::pictures::emblem(QSize(size.height() / 4, size.height() / 4)));
    // The system's name right of the emblem, in the largest size up to 20 pt
    // that ends inside the picture.
    const QRect titleRect(size.width() / 14 + size.height() / 3, size.height() / 6,
                          size.width() - size.width() / 14 - (size.width() / 14 + size.height() / 3), size.height() / 4);
    const QString system = productName();
    QFont title = ui::systemFont(20);
    title.setBold(true);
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

QLabel* pictureButton(QWidget* parent, const QString& name, const QString& caption, const QRect& at)
{
    auto* b = new QLabel(parent);
    b->setObjectName(name);
    b->setGeometry(at);
    b->setPixmap(ui::pictures::menuButton(caption, at.size(), false));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于我的应用程序"));
    setFixedSize(ui::twipsSize(6000, 4515));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setGeometry(rect());
    m_picture->setScaledContents(true);
    m_picture->setPixmap(deskPicture(pictureNumber(), QSize(400, 300)));
    m_picture->installEventFilter(this);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("Label1"));
    m_version->setGeometry(ui::twipsRect(2400, 3000, 3300, 400));
    m_version->setStyleSheet(QStringLiteral("color: #0000ff; font-weight: bold;"));
    QString version;
    callModule<modules::IDataKeeper>(this, [&](modules::IDataKeeper& m) { version = m.GetCurrentAppVolumeStr(); });
    m_version->setText(QStringLiteral("版本：") + version);

    const int y = 4515 - 360 - 120;
    m_close = pictureButton(this, QStringLiteral("Image2"), QStringLiteral("关闭"), ui::twipsRect(120, y, 1305, 360));
    m_help = pictureButton(this, QStringLiteral("Image4"), QStringLiteral("帮助"), ui::twipsRect(3100, y, 1305, 360));
    m_sysInfo = pictureButton(this, QStringLiteral("Image3"), QStringLiteral("系统信息"),
                              ui::twipsRect(6000 - 1305 - 120, y, 1305, 360));
    for (QLabel* b : {m_close, m_help, m_sysInfo})
        b->installEventFilter(this);

    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == m_picture || watched == m_close) {
            accept();
            return true;
        }
        if (watched == m_help) {
            ui::showHelp(this);
            return true;
        }
        if (watched == m_sysInfo) {
            StartSysInfo();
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
