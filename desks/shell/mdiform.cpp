#include "mdiform.h"

#include "callmodule.h"
#include "clock.h"
#include "cxdl.h"
#include "deskstate.h"
#include "earlystart.h"
#include "frmlogin.h"
#include "ggkl.h"
#include "handover.h"
#include "help.h"
#include "manager.h"
#include "messagebox.h"
#include "modules.h"
#include "period.h"
#include "process.h"
#include "settings.h"
#include "statustext.h"
#include "vb.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

namespace his::desk {

namespace {
constexpr int kPeriodTicks = 5;  // clock ticks between two reads of the period
}

MDIForm1::MDIForm1(const DeskConfig& config, QWidget* parent)
    : QMainWindow(parent), m_config(config)
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(config.systemTitle);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::ApplicationShortcut);
    connect(help, &QShortcut::activated, this, &MDIForm1::showHelp);
}

void MDIForm1::makeStatusBar()
{
    if (m_timer)
        return;
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    const int stretch[4] = {2, 4, 1, 2};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(m_panels[i], stretch[i]);
    }
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MDIForm1::tick);
    m_timer->start();
    tick();
}

MDIForm1::~MDIForm1() { closeDatabase(); }

void MDIForm1::closeDatabase()
{
    if (m_ownsDatabase)
        CloseDB();
    m_ownsDatabase = false;
}

frmLogin* MDIForm1::login()
{
    if (!m_login)
        m_login = new frmLogin(this);
    return m_login;
}

std::optional<qint32> MDIForm1::handedOverUser(const QStringList& arguments)
{
    const QString line = arguments.join(QLatin1Char(' '));
    if (!vb::IsNumeric(line))
        return std::nullopt;
    return vb::CLng(line);
}

MDIForm1::Start MDIForm1::load(const QStringList& arguments, EarlyStart* early)
{
    Start result = Start::OpenFailed;
    const bool ok = guarded(this, [&] { result = startUp(arguments, early); });
    if (!ok)
        result = Start::OpenFailed;
    if (result != Start::Running)
        closeDatabase();
    return result;
}

MDIForm1::Start MDIForm1::startUp(const QStringList& arguments, EarlyStart* early)
{
    // 1. One instance per desk program.
    m_instance = early ? early->takeLock() : takeInstanceLock(m_config);
    if (!m_instance || !m_instance->held()) {
        m_instance.reset();
        ui::error(this, QStringLiteral("该程序已经运行！"));
        return Start::SecondInstance;
    }

    // What the first window shows and needs no database is made, and the
    // fonts of its first paint are loaded, while the database may still be
    // opening: the sign-in window; on the setup desk, whose frame shows
    // first, the status bar's panels and the menu. A sign-in window that
    // would otherwise wait for the open readies the rest of its first
    // showing meanwhile.
    std::unique_ptr<Manager> menu;
    if (m_config.setupDesk) {
        makeStatusBar();
        menu = std::make_unique<Manager>(*this);
    } else {
        login()->readyFonts();
        if (early && early->stillOpening())
            login()->readyFirstShowing();
    }

    // 2. The current data file (opened already when the start began it).
    DatabaseOpener opener(this);
    std::optional<DatabaseOpener::Outcome> opened = early ? early->takeOpened() : std::nullopt;
    if (!(opened ? opener.takeOutcome(std::move(*opened)) : opener.OpenCurrentDatabase()))
        return Start::OpenFailed;
    state().data = opener.GetCurrentDatabase();
    m_ownsDatabase = true;

    // 3. The user.
    if (m_config.setupDesk) {
        // The user's number comes from the desk that signed the user in, with
        // its proof beside it; without valid proof nobody is signed in here.
        const QString line = arguments.join(QLatin1Char(' '));
        if (!vb::IsNumeric(line))
            return Start::NoUser;
        const std::optional<qint32> user = vb::CLng(line);
        const QString proof = qEnvironmentVariable(handover::TokenVariable);
        qunsetenv(handover::TokenVariable);
        if (!user)
            return Start::NoUser;
        // Checked beside the open already when the start began it.
        const std::optional<bool> checked = early ? early->handOverChecked(*user, proof) : std::nullopt;
        if (!(checked ? *checked : handover::accept(state().database(), *user, proof, clock::now())))
            return Start::NoUser;
        state().YH = *user;
        NameSessionUser();
    } else if (!login()->signIn()) {
        return Start::NoUser;
    }

    // 4. The setup test.
    if (!m_config.setupDesk && !GetSFJSCSH()) {
        handOverToSetup();
        return Start::HandedOver;
    }

    // 5. The status bar, made only now: the frame shows first here.
    fillStatusBar(m_config.startupFallback);

    // 6. The menu.
    m_manager = menu ? menu.release() : new Manager(*this);
    setCentralWidget(m_manager);
    m_manager->load();
    return Start::Running;
}

bool MDIForm1::handOverToSetup()
{
    process::Launch launch;
    QString program = settings::programFile(QStringLiteral("setupdesk"));
    if (!QFile::exists(program))
        program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("setupdesk"));
    db::Database& db = state().database();
    QString token;
    try {
        token = handover::issue(db, state().YH, clock::now());
    } catch (const db::DbError& e) {
        ui::error(this, QStringLiteral("该数据库尚未结束初始化，但不能转到初始化程序：%1").arg(e.engineMessage()));
        return false;
    }
    launch.program = program;
    launch.arguments = {QString::number(state().YH)};
    launch.environment = QProcessEnvironment::systemEnvironment();
    launch.environment.insert(QString::fromLatin1(handover::TokenVariable), token);
    if (process::startDetached(launch))
        return true;
    handover::withdraw(db, token);
    ui::error(this, QStringLiteral("该数据库尚未结束初始化，但不能启动初始化程序 %1。")
                        .arg(QDir::toNativeSeparators(program)));
    return false;
}

void MDIForm1::fillStatusBar(const QString& fallback)
{
    makeStatusBar();
    db::Database& db = state().database();
    m_panels[0]->setText(statustext::period(period::GetNF(db), period::GetYF(db), period::GetRF(db)));
    m_periodShown = true;
    m_periodYearMonth = false;
    // The file this desk opened, which stays its file while it runs even when
    // another file is made current meanwhile.
    const QString path = db.path();
    m_panels[1]->setText(statustext::dataFile(path.isEmpty() ? QStringLiteral("Null") : path, fallback));
    m_panels[2]->setText(GetYHM());
    tick();
}

void MDIForm1::ShowZTL(bool yearMonth)
{
    guarded(this, [&] {
        fillStatusBar(QStringLiteral("db1.yy"));
        if (yearMonth) {
            db::Database& db = state().database();
            m_panels[0]->setText(statustext::periodYearMonth(period::GetNF(db), period::GetYF(db)));
            m_periodYearMonth = true;
        }
    });
}

void MDIForm1::refreshPeriodPanel()
{
    if (!m_periodShown || !state().hasDatabase())
        return;
    db::Database& db = state().database();
    // Inside a window's transaction a failed read would spoil its work on a
    // server: the panel waits for the next refresh instead.
    if (db.inTransaction())
        return;
    try {
        db::Query q = db.query(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB LIMIT 1"));
        if (!q.next())
            return;
        const int nf = int(q.integer(QStringLiteral("NF"))), yf = int(q.integer(QStringLiteral("YF")));
        const int rf = int(q.integer(QStringLiteral("RF")));
        m_panels[0]->setText(m_periodYearMonth ? statustext::periodYearMonth(nf, yf) : statustext::period(nf, yf, rf));
    } catch (const db::DbError&) {
        // The file is busy or gone for a moment: the panel keeps its text.
    }
}

bool MDIForm1::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        refreshPeriodPanel();
    return QMainWindow::event(e);
}

void MDIForm1::refreshUserPanel()
{
    makeStatusBar();
    guarded(this, [&] { m_panels[2]->setText(GetYHM()); });
}

QString MDIForm1::panelText(int panel) const
{
    return m_panels[panel - 1] ? m_panels[panel - 1]->text() : QString();
}

void MDIForm1::tick()
{
    m_panels[3]->setText(statustext::clock(clock::now()));
    // The period seldom moves: one small read every five seconds.
    if (++m_ticks % kPeriodTicks == 0)
        refreshPeriodPanel();
}

void MDIForm1::signInAgain()
{
    // The outcome is not examined: a cancel keeps the previous user.
    login()->signIn();
    refreshUserPanel();
}

void MDIForm1::lockScreen()
{
    cxdl screen(this);
    screen.exec();
}

void MDIForm1::changePassword()
{
    ggkl dialog(this);
    dialog.exec();
}

void MDIForm1::exitDesk() { close(); }

void MDIForm1::closeEvent(QCloseEvent* e)
{
    closeDatabase();
    QMainWindow::closeEvent(e);
}

void MDIForm1::showHelp() { ui::showHelp(this); }

}  // namespace his::desk
