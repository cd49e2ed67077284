// The server engine's connection: encryption that proves the server's name,
// a connection that breaks outside a transaction made again at the next
// statement, one that breaks inside a transaction ending it, a server that
// stops answering ending the wait, and what the server shows of a desk. On a
// server of the test's own (ssl on, certificates made with openssl in a
// temporary folder), made and thrown away here; skipped without PostgreSQL's
// programs or openssl.
#include "db.h"
#include "settings.h"
#include "suite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace his;
using namespace his::db;

namespace {

// An environment variable set for a scope, put back as it was at its end.
class Variable {
public:
    Variable(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Variable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// A PostgreSQL server of the test's own in a temporary folder, listening on
// 127.0.0.1 with TLS, its superuser "his" with the database password. The
// certificates: "good" (127.0.0.1, by the root the desks trust), "wrong
// name" (evil-mitm, by that root), "other authority" (127.0.0.1, by another
// root). Run as nobody when the test runs as root.
class OwnServer {
public:
    OwnServer()
    {
        QStringList bins = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(bins.begin(), bins.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        for (const QString& v : bins) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
                m_bin = bin;
        }
        if (m_bin.isEmpty()) {
            m_reason = QStringLiteral("PostgreSQL's programs are not installed");
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            m_reason = QStringLiteral("openssl is not installed");
            return;
        }
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        m_asNobody = ::geteuid() == 0;
        QDir(m_dir.path()).mkpath(QStringLiteral("certs"));
        QDir(m_dir.path()).mkpath(QStringLiteral("socket"));
        if (!makeCertificates())
            return;
        const QString pw = file(QStringLiteral("pw"));
        QFile f(pw);
        if (!f.open(QIODevice::WriteOnly) || f.write(settings::databasePassword().toUtf8()) < 0) {
            m_reason = QStringLiteral("cannot write the password file");
            return;
        }
        f.close();
        if (m_asNobody && !run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), m_dir.path()}))
            return;
        if (!asOwner(m_bin + QStringLiteral("/initdb"),
                     {QStringLiteral("-D"), file(QStringLiteral("data")), QStringLiteral("-U"), QStringLiteral("his"),
                      QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pw, QStringLiteral("-E"),
                      QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}))
            return;
        QFile::remove(pw);
        if (!useCertificate(QStringLiteral("good"), false))
            return;
        m_port = freePort();
        if (m_port == 0) {
            m_reason = QStringLiteral("no free port");
            return;
        }
        m_up = asOwner(m_bin + QStringLiteral("/pg_ctl"),
                       {QStringLiteral("-D"), file(QStringLiteral("data")), QStringLiteral("-l"),
                        file(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                        QStringLiteral("-o"),
                        QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off -c ssl=on "
                                       "-c ssl_cert_file=server.crt -c ssl_key_file=server.key")
                            .arg(m_port)
                            .arg(file(QStringLiteral("socket"))),
                        QStringLiteral("start")});
    }
    ~OwnServer()
    {
        if (m_up)
            asOwner(m_bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), file(QStringLiteral("data")),
                                                         QStringLiteral("-m"), QStringLiteral("immediate"),
                                                         QStringLiteral("-w"), QStringLiteral("stop")});
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool up() const { return m_up; }
    QString reason() const { return m_reason; }
    QString address() const { return QStringLiteral("postgresql://his@127.0.0.1:%1/postgres").arg(m_port); }
    QString rootCertificate() const { return file(QStringLiteral("certs/root.crt")); }
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // The server shows `name`'s certificate to connections from now on.
    bool useCertificate(const QString& name, bool reload = true)
    {
        const QString data = file(QStringLiteral("data"));
        for (const char* ext : {"crt", "key"}) {
            const QString to = QStringLiteral("%1/server.%2").arg(data, QLatin1String(ext));
            QFile::remove(to);
            if (!QFile::copy(file(QStringLiteral("certs/%1.%2").arg(name, QLatin1String(ext))), to)) {
                m_reason = QStringLiteral("cannot copy the certificate ") + name;
                return false;
            }
            QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (m_asNobody && !run(QStringLiteral("chown"), {QStringLiteral("nobody"), to}))
                return false;
        }
        if (!reload)
            return true;
        const bool ok = asOwner(m_bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("reload")});
        QThread::msleep(300);  // the server reads its files again on the signal
        return ok;
    }

private:
    // A port no one listens on now (the system's choice).
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

    bool makeCertificates()
    {
        const QString c = file(QStringLiteral("certs"));
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        for (const QString& root : {QStringLiteral("root"), QStringLiteral("other-root")}) {
            if (!run(QStringLiteral("openssl"),
                     QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                         + QStringList{QStringLiteral("-keyout"), c + QLatin1Char('/') + root + QStringLiteral(".key"),
                                       QStringLiteral("-out"), c + QLatin1Char('/') + root + QStringLiteral(".crt"),
                                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                       QStringLiteral("/CN=his test ") + root, QStringLiteral("-addext"),
                                       QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}))
                return false;
        }
        struct Leaf {
            QString name, cn, san, root;
        };
        const Leaf leaves[] = {
            {QStringLiteral("good"), QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1,DNS:localhost"),
             QStringLiteral("root")},
            {QStringLiteral("wrong-name"), QStringLiteral("evil-mitm"), QStringLiteral("DNS:evil-mitm"),
             QStringLiteral("root")},
            {QStringLiteral("other-authority"), QStringLiteral("127.0.0.1"),
             QStringLiteral("IP:127.0.0.1,DNS:localhost"), QStringLiteral("other-root")},
        };
        for (const Leaf& l : leaves) {
            const QString base = c + QLatin1Char('/') + l.name;
            QFile ext(base + QStringLiteral(".ext"));
            if (!ext.open(QIODevice::WriteOnly))
                return false;
            ext.write(QStringLiteral("subjectAltName=%1\n").arg(l.san).toUtf8());
            ext.close();
            if (!run(QStringLiteral("openssl"),
                     QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ec
                         + QStringList{QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                                       base + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + l.cn})
                || !run(QStringLiteral("openssl"),
                        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
                         QStringLiteral("-CA"), c + QLatin1Char('/') + l.root + QStringLiteral(".crt"),
                         QStringLiteral("-CAkey"), c + QLatin1Char('/') + l.root + QStringLiteral(".key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), base + QStringLiteral(".crt"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), base + QStringLiteral(".ext")}))
                return false;
        }
        return true;
    }

    bool asOwner(const QString& program, const QStringList& args)
    {
        if (!m_asNobody)
            return run(program, args);
        return run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + args);
    }

    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_reason = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()).trimmed());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_reason;
    bool m_asNobody = false;
    bool m_up = false;
    int m_port = 0;
};

}  // namespace

class TestDbConnection : public his::test::Suite {
    Q_OBJECT

    std::unique_ptr<OwnServer> m_server;
    std::unique_ptr<Database> m_admin;  // the test's second connection

    std::unique_ptr<Database> connect() const
    {
        return Database::open(m_server->address(), settings::databasePassword());
    }

    qint64 backendOf(Database& db) { return db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }

    // Ends `pid`'s session from the second connection, and waits until the
    // server has let it go.
    void terminate(qint64 pid)
    {
        QVERIFY(m_admin->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
        QElapsedTimer t;
        t.start();
        while (m_admin->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() > 0
               && t.elapsed() < 10000)
            QThread::msleep(20);
    }

    void table(Database& db)
    {
        db.executeScript(QStringLiteral("DROP TABLE IF EXISTS zz_rows; CREATE TABLE zz_rows (n INTEGER, t TEXT)"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<OwnServer>();
        if (m_server->up())
            m_admin = connect();
    }

    void cleanupTestCase()
    {
        m_admin.reset();
        m_server.reset();
    }

    // With encryption required, the server must show a certificate of the
    // address's name signed by the root the desks were given; any other is
    // refused in Chinese, before the password is proven to it.
    void tlsProvesTheServer_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("refusal");  // empty: the connection is made
        QTest::newRow("right name, trusted root") << "good" << "";
        QTest::newRow("wrong host name") << "wrong-name" << "数据库服务器的证书不是发给 postgresql://";
        QTest::newRow("another authority") << "other-authority" << "的证书不是由设置的根证书签发的";
    }
    void tlsProvesTheServer()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, refusal);
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        QVERIFY2(m_server->useCertificate(certificate), qPrintable(m_server->reason()));
        Variable tls("HIS_DB_REQUIRE_TLS", "1");
        Variable root("HIS_DB_ROOT_CERT", m_server->rootCertificate().toUtf8());
        if (refusal.isEmpty()) {
            auto db = connect();
            QCOMPARE(db->scalar(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")).toInt(), 1);
            // The password was proven over this very channel.
            QVERIFY(db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = pg_backend_pid()")).toInt() == 1);
        } else {
            try {
                connect();
                QFAIL("connected to a server that did not prove its name");
            } catch (const DbError& e) {
                const QString text = e.engineMessage();
                QVERIFY2(text.contains(refusal), qPrintable(text));
                // Chinese first; libpq's own words only as the detail.
                QVERIFY2(text.indexOf(QStringLiteral("详细信息：")) > 0, qPrintable(text));
                QVERIFY2(!text.left(text.indexOf(QStringLiteral("详细信息："))).contains(QLatin1String("certificate")),
                         qPrintable(text));
            }
        }
        QVERIFY(m_server->useCertificate(QStringLiteral("good")));
    }

    void tlsRequiredWithoutARootIsRefused()
    {
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        Variable tls("HIS_DB_REQUIRE_TLS", "1");
        Variable root("HIS_DB_ROOT_CERT", QByteArray());
        Variable home("HIS_HOME", m_server->file(QStringLiteral("certs")).toUtf8());  // no his.ini there
        try {
            connect();
            QFAIL("connected without a root certificate");
        } catch (const DbError& e) {
            QVERIFY2(e.engineMessage().contains(QStringLiteral("根证书")), qPrintable(e.engineMessage()));
            QVERIFY2(e.engineMessage().contains(QStringLiteral("不能启动")), qPrintable(e.engineMessage()));
        }
    }

    // Outside a transaction a connection the server ended is made again at
    // the next statement, as it was: its statements prepared again, its
    // settings, its name and its use lock.
    void outsideATransactionTheNextStatementGoesOn()
    {
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        auto db = connect();
        table(*db);
        db->setBusyTimeout(1234);
        db->setSessionUser(QStringLiteral("#7 clerk"));
        const QString count = QStringLiteral("SELECT count(*) FROM zz_rows WHERE n >= ?");
        db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (?)"), {1});
        QCOMPARE(db->scalar(count, {0}).toInt(), 1);
        const qint64 before = backendOf(*db);
        terminate(before);
        const qint64 prepared = db->statementsPrepared();
        // A write first: nothing of it can have gone to the ended session.
        db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (?)"), {2});
        QCOMPARE(db->scalar(count, {0}).toInt(), 2);
        QVERIFY(db->statementsPrepared() > prepared);  // prepared again on the new connection
        const qint64 after = backendOf(*db);
        QVERIFY(after != before);
        QCOMPARE(db->scalar(QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("1234ms"));
        QCOMPARE(db->scalar(QStringLiteral("SHOW jit")).toString(), QStringLiteral("off"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = ?"), {after})
                     .toString()
                     .endsWith(QStringLiteral(" #7 clerk")),
                 true);
        QCOMPARE(m_admin->scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = ?"),
                                 {after})
                     .toInt(),
                 1);
        // Ended again and read at once, before the server has quite let it go.
        QVERIFY(m_admin->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {after}).toBool());
        QCOMPARE(db->scalar(count, {0}).toInt(), 2);
        // A transaction begun after the break has lost nothing: it goes on the
        // connection made again.
        terminate(backendOf(*db));
        {
            Transaction t(*db);
            db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (?)"), {3});
            t.commit();
        }
        QCOMPARE(m_admin->scalar(QStringLiteral("SELECT count(*) FROM zz_rows")).toInt(), 3);
    }

    // Inside a transaction the break ends it: ConnectionLost, nothing of it
    // written, the rest of its work refused; the next transaction connects.
    void insideATransactionTheBreakEndsIt()
    {
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        auto db = connect();
        table(*db);
        {
            Transaction t(*db);
            db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (1)"));
            terminate(backendOf(*db));
            try {
                db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (2)"));
                QFAIL("written after the connection broke");
            } catch (const DbError& e) {
                QCOMPARE(e.cause(), DbError::Cause::ConnectionLost);
                QVERIFY(e.transactionEnded());
                QVERIFY2(e.engineMessage().startsWith(QStringLiteral("详细信息：")), qPrintable(e.engineMessage()));
            }
            // Nothing more of that transaction goes on, alone or in a scope.
            try {
                db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (3)"));
                QFAIL("written outside the transaction");
            } catch (const DbError& e) {
                QVERIFY(e.transactionEnded());
            }
            QVERIFY_THROWS_EXCEPTION(DbError, t.commit());
        }
        QCOMPARE(m_admin->scalar(QStringLiteral("SELECT count(*) FROM zz_rows")).toInt(), 0);
        {
            Transaction t(*db);
            db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (4)"));
            t.commit();
        }
        QCOMPARE(m_admin->scalar(QStringLiteral("SELECT n FROM zz_rows")).toInt(), 4);
        // A commit the break meets: ended, told as the lost connection.
        {
            Transaction t(*db);
            db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (5)"));
            terminate(backendOf(*db));
            try {
                t.commit();
                QFAIL("committed on a broken connection");
            } catch (const DbError& e) {
                QCOMPARE(e.cause(), DbError::Cause::ConnectionLost);
                QVERIFY(e.transactionEnded());
            }
        }
        QCOMPARE(m_admin->scalar(QStringLiteral("SELECT count(*) FROM zz_rows")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM zz_rows")).toInt(), 1);
    }

    // A statement that runs past its bound is cancelled by the server and
    // said so; inside a transaction the transaction stands.
    void aStatementPastItsBoundIsCancelled()
    {
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        auto db = connect();
        table(*db);
        QCOMPARE(db->scalar(QStringLiteral("SHOW statement_timeout")).toString(),
                 QStringLiteral("%1s").arg(Database::defaultStatementTimeout / 1000));
        db->setStatementTimeout(300);
        Transaction t(*db);
        db->execute(QStringLiteral("INSERT INTO zz_rows (n) VALUES (1)"));
        QElapsedTimer timer;
        timer.start();
        try {
            db->execute(QStringLiteral("SELECT pg_sleep(5)"));
            QFAIL("slept past the bound");
        } catch (const DbError& e) {
            QVERIFY(timer.elapsed() < 3000);
            QCOMPARE(e.cause(), DbError::Cause::Failed);
            QVERIFY(!e.transactionEnded());
            QVERIFY2(e.engineMessage().startsWith(QStringLiteral("数据库服务器在 1 秒之内没有做完，已取消。")),
                     qPrintable(e.engineMessage()));
        }
        t.commit();
        QCOMPARE(m_admin->scalar(QStringLiteral("SELECT count(*) FROM zz_rows")).toInt(), 1);
    }

    // A server that stops answering (its process stopped, as a hung machine
    // or a cut cable whose end still takes the packets): the wait ends a
    // little after the statement's bound, the clerk is told, and once the
    // server answers again the next statement connects.
    void aServerThatStopsAnsweringIsGivenUp()
    {
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        auto db = connect();
        db->setStatementTimeout(1000);
        const qint64 pid = backendOf(*db);
        if (::kill(pid_t(pid), 0) != 0)
            QSKIP("the test cannot signal the server's processes");
        struct Stopped {
            pid_t pid;
            explicit Stopped(pid_t p) : pid(p) { ::kill(pid, SIGSTOP); }
            ~Stopped() { ::kill(pid, SIGCONT); }
        };
        QElapsedTimer timer;
        {
            const Stopped stopped{pid_t(pid)};
            timer.start();
            try {
                db->scalar(QStringLiteral("SELECT 1"));
                QFAIL("answered by a stopped server");
            } catch (const DbError& e) {
                const qint64 waited = timer.elapsed();
                QVERIFY2(waited >= 1000 && waited < 4000, qPrintable(QString::number(waited)));
                QCOMPARE(e.cause(), DbError::Cause::ConnectionLost);
                QVERIFY2(e.engineMessage().startsWith(QStringLiteral("数据库服务器 2 秒没有回答。")),
                         qPrintable(e.engineMessage()));
            }
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT 2")).toInt(), 2);
        QVERIFY(backendOf(*db) != pid);
    }

    // The server shows which desk, workstation and clerk a connection is;
    // the clerk's name goes as a value, never as part of a statement.
    void theServerShowsTheDeskAndTheClerk()
    {
        if (!m_server->up())
            QSKIP(qPrintable(m_server->reason()));
        auto db = connect();
        const qint64 pid = backendOf(*db);
        const QString desk = QCoreApplication::applicationName() + QLatin1Char('@') + QSysInfo::machineHostName();
        const QString shown = QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = ?");
        QCOMPARE(m_admin->scalar(shown, {pid}).toString(), desk.left(63));
        const QString clerk = QStringLiteral("#12 O'Brien'); DROP TABLE x; --");
        db->setSessionUser(clerk);
        QCOMPARE(m_admin->scalar(shown, {pid}).toString(), (desk + QLatin1Char(' ') + clerk).left(63));
        // The planner's settings of a desk's session.
        QCOMPARE(db->scalar(QStringLiteral("SHOW jit")).toString(), QStringLiteral("off"));
        QCOMPARE(db->scalar(QStringLiteral("SHOW parallel_setup_cost")).toString(), QStringLiteral("20000"));
    }
};

QTEST_MAIN(TestDbConnection)
#include "test_db_connection.moc"
