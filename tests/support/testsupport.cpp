#include "testsupport.h"

#include "clock.h"
#include "password.h"
#include "schema.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <sqlite3.h>

namespace his::test {

ProgramFolder::ProgramFolder(DataFile dataFile)
{
    m_oldHome = qgetenv("HIS_HOME");
    m_oldRuntime = qgetenv("HIS_RUNTIME_DIR");
    qputenv("HIS_HOME", m_dir.path().toLocal8Bit());
    qputenv("HIS_RUNTIME_DIR", QDir(m_dir.path()).filePath(QStringLiteral("run")).toLocal8Bit());
    if (!qEnvironmentVariableIsSet("HIS_MODULE_PATH") && qEnvironmentVariableIsSet("HIS_BIN_DIR"))
        qputenv("HIS_MODULE_PATH", qgetenv("HIS_BIN_DIR"));
    qputenv("HIS_PWHASH_COST", "minimal");
    const QString pw = settings::databasePassword();
    schema::create(file(QStringLiteral("sys.mdb")), pw, schema::Kind::Settings, password::HashCost::minimal());
    schema::create(file(QStringLiteral("mdb")), pw, schema::Kind::DataFile, password::HashCost::minimal());
    QDir(m_dir.path()).mkpath(QStringLiteral("BackUp"));
    QDir(m_dir.path()).mkpath(QStringLiteral("F1BOOK"));
    if (qEnvironmentVariableIsSet("HIS_BIN_DIR")) {
        const QDir templates(QDir(qEnvironmentVariable("HIS_BIN_DIR")).filePath(QStringLiteral("F1BOOK")));
        for (const QString& name : templates.entryList(QDir::Files))
            QFile::copy(templates.filePath(name), QDir(file(QStringLiteral("F1BOOK"))).filePath(name));
    }
    if (dataFile == DataFile::Recorded) {
        QFile::copy(file(QStringLiteral("mdb")), dataFilePath());
        auto sys = db::Database::open(file(QStringLiteral("sys.mdb")), pw);
        sys->execute(QStringLiteral("UPDATE Volume SET CurrentDBPath = ?"), {dataFilePath()});
    }
}

ProgramFolder::~ProgramFolder()
{
    qputenv("HIS_HOME", m_oldHome);
    qputenv("HIS_RUNTIME_DIR", m_oldRuntime);
}

QString ProgramFolder::file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

std::unique_ptr<db::Database> ProgramFolder::open() const
{
    return db::Database::open(dataFilePath(), settings::databasePassword());
}

void ProgramFolder::spoilTemplate(const QString& name, const QByteArray& text) const
{
    const QString path = QDir(file(QStringLiteral("F1BOOK"))).filePath(name);
    QFile::remove(path);
    if (!text.isEmpty())
        writeBytes(path, text);
}

void ProgramFolder::makeDataFile(const QString& path)
{
    schema::create(path, settings::databasePassword(), schema::Kind::DataFile, password::HashCost::minimal());
}

MessageRecorder::MessageRecorder()
{
    ui::setResponder([this](const ui::Message& m) {
        m_shown << m;
        if (!m_answers.empty()) {
            const ui::Answer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return m.defaultAnswer;
    });
}

MessageRecorder::~MessageRecorder() { ui::setResponder({}); }

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const ui::Message& m : m_shown)
        out << m.text;
    return out;
}

LaunchRecorder::LaunchRecorder()
{
    process::setStarter([this](const process::Launch& l) {
        m_launched << l;
        return true;
    });
}

LaunchRecorder::~LaunchRecorder() { process::setStarter({}); }

FakeClock::FakeClock(const QDateTime& at) : m_now(at)
{
    clock::setSource([this] { return m_now; });
}

FakeClock::~FakeClock() { clock::setSource({}); }

void setBusyTimeout(db::Database& db, int ms)
{
    sqlite3_busy_timeout(db.handle(), ms);
}

void whenModalShows(std::function<void(QWidget*)> fn, int timeoutMs)
{
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, fn, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        const QVariant ready = modal ? modal->property("listReady") : QVariant();
        if (modal && modal->isVisible() && (!ready.isValid() || ready.toBool())) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            fn(modal);
            return;
        }
        if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            qWarning("whenModalShows: no modal window appeared");
        }
    });
    timer->start();
}

}  // namespace his::test
