// The rekey command gives the data files and sys.mdb the database password
// setting: afterwards a desk opens them with the new password and no longer
// with the old one, with every row as it was.
#include "databaseopener.h"
#include "suite.h"
#include "upkeepsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace his;
using namespace his::test;

namespace {

const QString kNewPassword = QStringLiteral("新 密码,x;y\\z\"q");

struct Run {
    int code = -1;
    QString out, err;
};

// The command as an administrator runs it: the new password in his.ini, the
// old one in HIS_DB_OLD_PASSWORD.
Run rekey(const ProgramFolder& home, const QStringList& args, const QString& oldPassword)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("HIS_DB_PASSWORD"));
    env.insert(QStringLiteral("HIS_HOME"), home.path());
    env.insert(QStringLiteral("HIS_DB_OLD_PASSWORD"), oldPassword);
    p.setProcessEnvironment(env);
    p.start(QDir(qEnvironmentVariable("HIS_BIN_DIR")).filePath(QStringLiteral("rekey")), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    Run r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool opensWith(const QString& path, const QString& password)
{
    try {
        db::Database::open(path, password);
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

// The password setting for the scope: his.ini's, with no environment
// variable over it.
class IniPassword {
public:
    IniPassword() : m_old(qgetenv("HIS_DB_PASSWORD")) { qunsetenv("HIS_DB_PASSWORD"); }
    ~IniPassword() { qputenv("HIS_DB_PASSWORD", m_old); }

private:
    QByteArray m_old;
};

// The administrator's new password, in his.ini of the program folder.
void setNewPassword() { writeBytes(settings::settingsFile(), "[database]\npassword = " + kNewPassword.toUtf8() + "\n"); }

}  // namespace

class TestRekey : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theProgramFoldersFilesTakeTheNewPassword();
    void aFileADeskHasOpenIsRefused();
    void aWrongOldPasswordChangesNothing();
};

void TestRekey::theProgramFoldersFilesTakeTheNewPassword()
{
    if (onServer())
        QSKIP("the data files' own key");
    DataFileFolder home;
    const QString old = settings::databasePassword();
    const QString backup = home.file(QStringLiteral("备份 1.yy"));
    addDepartments(*home.open(), 1, 3);
    QVERIFY(QFile::copy(home.dataFilePath(), backup));
    setNewPassword();
    const QStringList rows = departments(home.dataFilePath());

    const Run run = rekey(home, {}, old);
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    const Run named = rekey(home, {backup}, old);
    QVERIFY2(named.code == 0, qPrintable(named.out + named.err));
    for (const QString& f : {home.dataFilePath(), home.file("mdb"), home.file("sys.mdb"), backup}) {
        QVERIFY2(opensWith(f, kNewPassword), qPrintable(f));
        QVERIFY2(!opensWith(f, old), qPrintable(f));
        QVERIFY2(!QFileInfo::exists(f + "-wal"), qPrintable(f));
    }
    QCOMPARE(QDir(home.path()).entryList({"*.rekey"}, QDir::Files | QDir::Hidden), QStringList{});

    {
        // A desk set to the new password opens the current data file through
        // sys.mdb, with its rows.
        IniPassword set;
        MessageRecorder boxes;
        DatabaseOpener opener;
        QVERIFY2(opener.OpenCurrentDatabase(), qPrintable(opener.lastError()));
        OpenDataFile desk = opener.GetCurrentDatabase();
        QCOMPARE(desk.database->path(), QFileInfo(home.dataFilePath()).absoluteFilePath());
        desk = {};
        QCOMPARE(departments(home.dataFilePath()), rows);
        QCOMPARE(departments(backup), rows);
        QCOMPARE(boxes.texts(), QStringList{});
        // Run again, nothing is left to do.
        const Run again = rekey(home, {}, old);
        QVERIFY2(again.code == 0 && again.out.count(QStringLiteral("已是新密码")) == 3, qPrintable(again.out + again.err));
    }
    // A desk still set to the old password opens nothing.
    MessageRecorder boxes;
    DatabaseOpener opener;
    QVERIFY(!opener.OpenCurrentDatabase());
}

void TestRekey::aFileADeskHasOpenIsRefused()
{
    if (onServer())
        QSKIP("the data files' own key");
    DataFileFolder home;
    const QString old = settings::databasePassword();
    setNewPassword();
    OpenDesk desk(home.dataFilePath());
    const Run run = rekey(home, {}, old);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("正在被使用")), qPrintable(run.err));
    QVERIFY(opensWith(home.dataFilePath(), old));
    // The others were re-keyed; once the desk has gone the command finishes.
    QVERIFY(opensWith(home.file("sys.mdb"), kNewPassword));
    desk.db.reset();
    desk.lock.release();
    const Run again = rekey(home, {}, old);
    QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
    QVERIFY(opensWith(home.dataFilePath(), kNewPassword));
}

void TestRekey::aWrongOldPasswordChangesNothing()
{
    if (onServer())
        QSKIP("the data files' own key");
    DataFileFolder home;
    const QString old = settings::databasePassword();
    setNewPassword();
    const QByteArray before = bytesOf(home.dataFilePath());
    const Run run = rekey(home, {home.dataFilePath()}, QStringLiteral("not-it"));
    QCOMPARE(run.code, 1);
    QCOMPARE(bytesOf(home.dataFilePath()), before);
    QVERIFY(opensWith(home.dataFilePath(), old));
    QVERIFY2(run.err.contains(QStringLiteral("不能用原密码")), qPrintable(run.err));
    // Nor does an old password that is the new one.
    const Run same = rekey(home, {home.dataFilePath()}, kNewPassword);
    QCOMPARE(same.code, 2);
    QVERIFY(opensWith(home.dataFilePath(), old));
}

QTEST_MAIN(TestRekey)
#include "test_rekey.moc"
