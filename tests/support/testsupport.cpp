#include "testsupport.h"

#include "clock.h"
#include "password.h"
#include "schema.h"
#include "settings.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QDir>
#include <QHash>
#include <QUrl>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace his::test {

QString testServer() { return qEnvironmentVariable("HIS_TEST_SERVER"); }

namespace {
// The server address with another database name.
QString withDatabase(const QString& server, const QString& name)
{
    QUrl url(server);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}
}  // namespace

std::unique_ptr<db::Database> openAsOwner(const QString& address)
{
    return db::Database::open(settings::ownerAddress(address), settings::databaseOwnerPassword());
}

void executeAsOwner(db::Database& db, const QString& sql)
{
    if (db.engine() == db::Database::Engine::Server)
        openAsOwner(db.path())->executeScript(sql);
    else
        db.executeScript(sql);
}

void executeSchema(db::Database& db, const QString& sql)
{
    executeAsOwner(db, db.engine() == db::Database::Engine::Server ? schema::renderForServer(sql) : sql);
}

void refuseWrites(db::Database& db, const QString& name, const QString& timing, const QString& event,
                  const QString& table, const QString& message, const QString& condition)
{
    QString text = message;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString when = condition.isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(condition);
    if (db.engine() == db::Database::Engine::Server) {
        executeAsOwner(db, QStringLiteral("CREATE FUNCTION %1_fn() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                        "BEGIN RAISE EXCEPTION '%4'; END $$; "
                                        "CREATE TRIGGER %1 %2 %3 ON %5 FOR EACH ROW%6 EXECUTE FUNCTION %1_fn();")
                             .arg(name, timing, event, text, table, when));
    } else {
        db.executeScript(QStringLiteral("CREATE TRIGGER %1 %2 %3 ON %4%6 BEGIN SELECT RAISE(ABORT, '%5'); END;")
                             .arg(name, timing, event, table, text, when));
    }
}

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted && ::umount2(QFile::encodeName(m_dir.path()).constData(), 0) != 0)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    QFile filler(QDir(path()).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        qFatal("cannot make the filler on %s", qPrintable(path()));
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // What is left is less than a block: filled byte by byte.
    const QByteArray one(1, 'x');
    while (filler.write(one) == 1 && filler.flush()) {
    }
}

void SmallDisk::empty() { QFile::remove(QDir(path()).filePath(QStringLiteral("filler"))); }

TemporaryFoldersOn::TemporaryFoldersOn(const QString& folder)
    : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(folder));
}

TemporaryFoldersOn::~TemporaryFoldersOn()
{
    if (m_had)
        qputenv("TMPDIR", m_old);
    else
        qunsetenv("TMPDIR");
}

void endSessionAtCommit(db::Database& db, const QString& table)
{
    if (db.engine() != db::Database::Engine::Server)
        return;
    executeAsOwner(db, QStringLiteral("CREATE OR REPLACE FUNCTION his_end_session_fn() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                    "BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
                                    "PERFORM pg_sleep(5); RETURN NULL; END $$; "
                                    "CREATE CONSTRAINT TRIGGER his_end_session_%1 AFTER INSERT OR UPDATE ON %1 "
                                    "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION his_end_session_fn();")
                             .arg(table));
}

void endSession(db::Database& db)
{
    QVERIFY(db.engine() == db::Database::Engine::Server);
    auto other = db::Database::open(testServer(), settings::databasePassword());
    const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QVERIFY(other->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
    for (int i = 0; i < 500; ++i) {
        if (other->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0)
            return;
        QTest::qWait(10);
    }
    QFAIL("the ended session's server process is still there");
}

EndedCommit::EndedCommit(const QString& how) : m_fullDisk(how == QLatin1String("full disk"))
{
    if (m_fullDisk && onServer()) {
        m_reason = QStringLiteral("the server's own disk is not the test's to fill");
        return;
    }
    if (!m_fullDisk && !onServer()) {
        m_reason = QStringLiteral("a data file has no connection to end");
        return;
    }
    if (m_fullDisk) {
        m_disk = std::make_unique<SmallDisk>();
        if (!m_disk->available()) {
            m_reason = QStringLiteral("a full disk needs a disk of the test's own: ") + m_disk->reason();
            return;
        }
        m_here = std::make_unique<TemporaryFoldersOn>(m_disk->path());
    }
}

void EndedCommit::arm(db::Database& db, const QString& table)
{
    if (!m_fullDisk)
        endSessionAtCommit(db, table);
}

void EndedCommit::strike()
{
    if (m_disk)
        m_disk->fill();
}

void EndedCommit::heal()
{
    if (m_disk)
        m_disk->empty();
}

void addEndedCommitRows()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("full disk") << QStringLiteral("full disk");
    QTest::newRow("connection ended") << QStringLiteral("connection ended");
}

ServerDatabase::ServerDatabase()
{
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("his_t_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter++)
                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString pw = settings::databaseOwnerPassword();
    auto admin = openAsOwner(testServer());
    // The empty data file's schema is made once per server, as a template
    // named after its text, and copied for each test database.
    const QByteArray rendered = schema::renderForServer(schema::scripts(schema::Kind::DataFile).join(QString())).toUtf8();
    const QString tpl = QStringLiteral("his_tpl_%1").arg(
        QString::fromLatin1(QCryptographicHash::hash(rendered, QCryptographicHash::Sha1).toHex().left(12)));
    admin->scalar(QStringLiteral("SELECT pg_advisory_lock(4849530002)"));
    try {
        if (!admin->exists(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {tpl})) {
            const QString building = tpl + QStringLiteral("_new");
            admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(building));
            admin->execute(QStringLiteral("CREATE DATABASE %1").arg(building));
            const QString owner = settings::ownerAddress(withDatabase(testServer(), building));
            schema::create(owner, pw, schema::Kind::DataFile, password::HashCost::minimal());
            schema::grantToDesks(*db::Database::open(owner, pw), schema::deskRole(testServer()));
            admin->execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, tpl));
        }
    } catch (...) {
        admin->scalar(QStringLiteral("SELECT pg_advisory_unlock(4849530002)"));
        throw;
    }
    admin->scalar(QStringLiteral("SELECT pg_advisory_unlock(4849530002)"));
    admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(m_name, tpl));
    m_address = withDatabase(testServer(), m_name);
    // What a database's own grants say (its connection and temporary tables)
    // is not copied with it.
    schema::grantToDesks(*openAsOwner(m_address), schema::deskRole(m_address));
}

ServerDatabase::~ServerDatabase()
{
    try {
        openAsOwner(testServer())->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (const std::exception& e) {
        qWarning("could not drop the test database %s: %s", qPrintable(m_name), e.what());
    }
}

namespace {
// An empty file of `kind` with the password `pw`, made once for the test's
// process and copied for each program folder: making one runs the whole
// schema, each statement through a keyed connection.
QString madeOnce(schema::Kind kind, const QString& pw)
{
    static QTemporaryDir dir;
    static QHash<QString, QString> made;
    const QString key = QStringLiteral("%1:%2").arg(int(kind)).arg(pw);
    auto it = made.find(key);
    if (it == made.end()) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("empty-%1").arg(made.size()));
        schema::create(path, pw, kind, password::HashCost::minimal());
        it = made.insert(key, path);
    }
    return *it;
}

void copyInto(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
}
}  // namespace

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
    copyInto(madeOnce(schema::Kind::Settings, pw), file(QStringLiteral("sys.mdb")));
    copyInto(madeOnce(schema::Kind::DataFile, pw), file(QStringLiteral("mdb")));
    QDir(m_dir.path()).mkpath(QStringLiteral("BackUp"));
    QDir(m_dir.path()).mkpath(QStringLiteral("F1BOOK"));
    if (qEnvironmentVariableIsSet("HIS_BIN_DIR")) {
        const QDir templates(QDir(qEnvironmentVariable("HIS_BIN_DIR")).filePath(QStringLiteral("F1BOOK")));
        for (const QString& name : templates.entryList(QDir::Files))
            QFile::copy(templates.filePath(name), QDir(file(QStringLiteral("F1BOOK"))).filePath(name));
    }
    if (dataFile != DataFile::NotRecorded) {
        QFile::copy(file(QStringLiteral("mdb")), dataFilePath());
        if (onServer() && dataFile == DataFile::Recorded)
            m_server = std::make_unique<ServerDatabase>();
        auto sys = db::Database::open(file(QStringLiteral("sys.mdb")), pw);
        sys->execute(QStringLiteral("UPDATE Volume SET CurrentDBPath = ?"), {dataLocation()});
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
    return db::Database::open(dataLocation(), settings::databasePassword());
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
    copyInto(madeOnce(schema::Kind::DataFile, settings::databasePassword()), path);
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
    db.setBusyTimeout(ms);
}

HeldWriteLock::HeldWriteLock(db::Database& db) : m_transaction(db)
{
    if (db.engine() != db::Database::Engine::Server)
        return;  // the transaction began with the file's write lock
    const QString tables = db.scalar(QStringLiteral(
        "SELECT string_agg(quote_ident(tablename), ',') FROM pg_tables WHERE schemaname = current_schema()")).toString();
    db.execute(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables));
}

}  // namespace his::test
