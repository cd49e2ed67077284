/*
 * Builds throwaway data for tests and benchmarks: a program folder in a temporary directory and,
 * when a test server is configured, a database there as well. Both start from an empty schema that
 * is made once and then copied, once per process for files and once per server for databases.
 * ProgramFolder points the process at itself through environment variables, fills the folder and
 * then records in sys.mdb which data the windows are to use. Its destructor puts the home and
 * runtime variables back before its members drop the database and delete the directory.
 */
#include "programfolder.h"

#include "password.h"
#include "schema.h"
#include "settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QUrl>

#include <atomic>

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

ServerDatabase::ServerDatabase()
{
    // Process id, counter and a random number in eight hex digits keep names apart between
    // threads, processes and machines on one server, e.g. his_t_4711_0_0000beef. Lower-case
    // letters, digits and underscores alone let the name stand unquoted in the SQL below.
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
    // A changed schema text gives another hash and so another template; an outdated one is not
    // picked up by mistake.
    const QString tpl = QStringLiteral("his_tpl_%1").arg(
        QString::fromLatin1(QCryptographicHash::hash(rendered, QCryptographicHash::Sha1).toHex().left(12)));
    // Test processes starting together queue here, and the later ones find the template finished.
    // The lock belongs to this session and counts within one database, so each taker connects to
    // the address of testServer() and unlocks on the same connection.
    admin->scalar(QStringLiteral("SELECT pg_advisory_lock(4849530002)"));
    try {
        if (!admin->exists(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {tpl})) {
            // Built under a working name and renamed last: a run that dies halfway leaves only the
            // _new database, which the next one drops, and the final name stands for a complete
            // template.
            const QString building = tpl + QStringLiteral("_new");
            admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(building));
            admin->execute(QStringLiteral("CREATE DATABASE %1").arg(building));
            const QString owner = settings::ownerAddress(withDatabase(testServer(), building));
            schema::create(owner, pw, schema::Kind::DataFile, password::HashCost::minimal());
            // The temporary connection closes at the end of this statement. It has to, since
            // PostgreSQL refuses to rename a database that has sessions.
            schema::grantToDesks(*db::Database::open(owner, pw), schema::deskRole(testServer()));
            admin->execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, tpl));
        }
    } catch (...) {
        admin->scalar(QStringLiteral("SELECT pg_advisory_unlock(4849530002)"));
        throw;
    }
    admin->scalar(QStringLiteral("SELECT pg_advisory_unlock(4849530002)"));
    // PostgreSQL copies a template only while nobody is connected to it, so open no connection to
    // the finished one.
    admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(m_name, tpl));
    m_address = withDatabase(testServer(), m_name);
    // What a database's own grants say (its connection and temporary tables)
    // is not copied with it.
    schema::grantToDesks(*openAsOwner(m_address), schema::deskRole(m_address));
}

ServerDatabase::~ServerDatabase()
{
    try {
        // FORCE ends sessions a test left open, which would otherwise make the drop fail. A
        // failure is only logged, because an exception leaving a destructor would end the process.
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
    // Static, so the originals outlast the folders copied from them. The password is part of the
    // key because a file opens only with the one it was made with.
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
    // QFile::copy does not overwrite, so a target that exists already ends the process here too.
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
}
}  // namespace

ProgramFolder::ProgramFolder(DataFile dataFile)
{
    // Read before they are overwritten. Each folder writes back what it found, so nested folders
    // must end in reverse order.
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
    // NotRecorded makes no db1.yy and leaves sys.mdb as the schema made it. The server database
    // must exist before the UPDATE, because dataLocation() gives its address only once m_server is
    // set; until then it gives db1.yy.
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
    // Opened with the desks' password, not the owner's, so a test sees the data with the rights
    // the windows have.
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

}  // namespace his::test
