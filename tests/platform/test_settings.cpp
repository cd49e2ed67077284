// The settings are read as written: his.ini's value is the whole text after
// "=", whatever it holds, and a key that is there is never replaced by the
// default. What cannot be read as written stops the desk with a sentence that
// names the setting.
#include "databaseopener.h"
#include "settings.h"
#include "startfolder.h"
#include "suite.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace his;
using namespace his::test;

namespace {

// The environment's password out of the way for the scope, so that his.ini
// speaks.
class NoPasswordVariable {
public:
    // Both members are filled before the body unsets the variable, so the old value is in hand by
    // then. The flag is kept beside the bytes because qgetenv gives an empty array both for an
    // unset variable and for one set to nothing.
    NoPasswordVariable() : m_old(qgetenv("HIS_DB_PASSWORD")), m_had(qEnvironmentVariableIsSet("HIS_DB_PASSWORD"))
    {
        qunsetenv("HIS_DB_PASSWORD");
    }
    ~NoPasswordVariable()
    {
        // A variable that was not set at the start needs nothing put back, since unset is how the
        // constructor leaves it.
        if (m_had)
            qputenv("HIS_DB_PASSWORD", m_old);
    }

private:
    QByteArray m_old;
    bool m_had;
};

// The path is asked for at each call, so the bytes land in the folder that the settings name at
// that moment. A test therefore makes its ProgramFolder before the first call.
void writeIni(const QByteArray& text) { writeBytes(settings::settingsFile(), text); }

}  // namespace

// Qt Test calls a slot once for each row that the slot of the same name ending in _data has added.
// Such a run builds its own ProgramFolder, so no row sees the his.ini of another.
class TestSettings : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void passwordReadAsWritten_data();
    void passwordReadAsWritten();
    void unreadableSettingsRefuse_data();
    void unreadableSettingsRefuse();
    void aCommaPasswordOpensTheFilesKeyedWithIt();
    void tlsSetting_data();
    void tlsSetting();
    void rootCertificateSetting();
    void theFixedProgramFolderIsTheProgramsOwn();
};

void TestSettings::passwordReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("password");
    // QSettings would split an unquoted value at its comma into a list. Here x,y has to come back
    // as one text.
    QTest::newRow("comma") << QByteArray("[database]\npassword = x,y\n") << "x,y";
    QTest::newRow("commas and spaces") << QByteArray("[database]\npassword = a, b ,c\n") << "a, b ,c";
    QTest::newRow("semicolon") << QByteArray("[database]\npassword = a;b\n") << "a;b";
    QTest::newRow("hash") << QByteArray("[database]\npassword = a#b\n") << "a#b";
    // After C++ has read the literal, the line in the file ends in a backslash and the letter n,
    // then the real newline. The backslashes come back uninterpreted, and doubled ones stay
    // doubled.
    QTest::newRow("backslash") << QByteArray("[database]\npassword = a\\b\\\\c\\n\n") << "a\\b\\\\c\\n";
    // The quotation marks belong to the password; they do not delimit it.
    QTest::newRow("quotes") << QByteArray("[database]\npassword = \"secret\"\n") << "\"secret\"";
    QTest::newRow("one quote") << QByteArray("[database]\npassword = it's\n") << "it's";
    QTest::newRow("inner spaces") << QByteArray("[database]\npassword = two  words\n") << "two  words";
    // Blanks and tabs around the value are dropped, whereas those inside it, as in the row "inner
    // spaces", are kept.
    QTest::newRow("spaces around") << QByteArray("[database]\npassword =   padded\t \n") << "padded";
    QTest::newRow("no spaces") << QByteArray("[database]\npassword=tight\n") << "tight";
    // Only the first equals sign separates key from value, so the second stays in the password.
    QTest::newRow("equals sign") << QByteArray("[database]\npassword = a=b\n") << "a=b";
    QTest::newRow("percent") << QByteArray("[database]\npassword = %U4E2D%\n") << "%U4E2D%";
    QTest::newRow("Chinese") << QByteArray("[database]\npassword = 密码,一\n") << QString::fromUtf8("密码,一");
    QTest::newRow("at the end, no newline") << QByteArray("[database]\npassword = last") << "last";
    // The byte order mark must not hide the section header that follows it, and the carriage
    // return must not become the password's last character.
    QTest::newRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF[database]\r\npassword = x,y\r\n") << "x,y";
    QTest::newRow("case of names") << QByteArray("[Database]\nPassword = Abc\n") << "Abc";
    QTest::newRow("comments") << QByteArray("; password = no\n[database]\n# password = no\npassword = yes\n") << "yes";
    // The key counts only inside its own section: the ones before and after it say "no" and must
    // not win.
    QTest::newRow("other section") << QByteArray("[other]\npassword = no\n[database]\npassword = yes\n[more]\npassword = no\n")
                                   << "yes";
    // A missing key gives the default. A key that is there with nothing after it is refused
    // instead, as the row "empty" of the next table shows.
    QTest::newRow("no such key") << QByteArray("[database]\nrequire_tls = 0\n") << settings::defaultDatabasePassword();
    QTest::newRow("empty file") << QByteArray() << settings::defaultDatabasePassword();
}

void TestSettings::passwordReadAsWritten()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, password);
    ProgramFolder home(ProgramFolder::DataFile::NotRecorded);
    NoPasswordVariable plain;
    writeIni(ini);
    QCOMPARE(settings::databasePassword(), password);
    // The default password of the last two rows is no reason to refuse the start either.
    QCOMPARE(settings::startProblem(), QString());
}

void TestSettings::unreadableSettingsRefuse_data()
{
    QTest::addColumn<QByteArray>("ini");
    // The text that the problem must contain. It also picks which getter the test expects to
    // throw.
    QTest::addColumn<QString>("names");
    QTest::newRow("twice") << QByteArray("[database]\npassword = a\npassword = b\n") << "database/password";
    // Section and key are matched without regard to case, so this is the same key twice. Both
    // values are a, which shows that the repetition itself is refused, not a disagreement between
    // the two.
    QTest::newRow("twice, other case") << QByteArray("[database]\npassword = a\n[DATABASE]\nPASSWORD = a\n")
                                       << "database/password";
    QTest::newRow("empty") << QByteArray("[database]\npassword =\n") << "database/password";
    QTest::newRow("only spaces") << QByteArray("[database]\npassword =   \n") << "database/password";
    // The test knows this row by its tag and does not use the bytes. Under another tag an empty
    // file would be written, which is accepted with the default password, and the row would fail.
    QTest::newRow("no folder of a file") << QByteArray() << "database/password";
    // The password is given here and in the rows below so that the TLS settings alone are at
    // fault.
    QTest::newRow("tls neither yes nor no") << QByteArray("[database]\npassword = a\nrequire_tls = maybe\n")
                                            << "database/require_tls";
    // Encryption without a root certificate would take any server's word.
    QTest::newRow("tls without a root certificate") << QByteArray("[database]\npassword = a\nrequire_tls = 1\n")
                                                    << "database/root_cert";
    QTest::newRow("root certificate not there")
        << QByteArray("[database]\npassword = a\nrequire_tls = 1\nroot_cert = no-such-root.crt\n") << "no-such-root.crt";
}

void TestSettings::unreadableSettingsRefuse()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, names);
    ProgramFolder home(ProgramFolder::DataFile::NotRecorded);
    NoPasswordVariable plain;
    if (QByteArray(QTest::currentDataTag()) == "no folder of a file")
        QVERIFY(QDir().mkpath(settings::settingsFile()));  // a folder where the file should be: not readable
    else
        writeIni(ini);
    const QString problem = settings::startProblem();
    QVERIFY2(problem.contains(names), qPrintable(problem));
    QVERIFY2(problem.contains(QStringLiteral("不能启动")), qPrintable(problem));
    // No road past it: reading the password refuses too.
    if (names == QLatin1String("database/password"))
        QVERIFY_THROWS_EXCEPTION(settings::SettingsError, settings::databasePassword());
    else if (QByteArray(QTest::currentDataTag()).contains("root"))
        QVERIFY_THROWS_EXCEPTION(settings::SettingsError, settings::serverRootCertificate());
    else
        QVERIFY_THROWS_EXCEPTION(settings::SettingsError, settings::serverTlsRequired());
}

// The data files are keyed through the environment and then opened through his.ini, so the
// password as read has to match the key exactly, comma included.
void TestSettings::aCommaPasswordOpensTheFilesKeyedWithIt()
{
    if (onServer())
        QSKIP("the data files' own key");
    const QByteArray old = qgetenv("HIS_DB_PASSWORD");
    qputenv("HIS_DB_PASSWORD", "x,y");  // the folder's files keyed with it
    ProgramFolder home(ProgramFolder::DataFile::RecordedFile);
    // The variable is put back only after the ProgramFolder has made its files, and before the
    // guard below, which would otherwise save x,y as the value to restore.
    qputenv("HIS_DB_PASSWORD", old);
    NoPasswordVariable plain;
    writeIni("[database]\npassword = x,y\n");
    MessageRecorder boxes;
    DatabaseOpener opener;
    QVERIFY2(opener.OpenCurrentDatabase(), qPrintable(opener.lastError()));
    OpenDataFile open = opener.GetCurrentDatabase();
    // Reading a row shows that the content can be read with this key, beyond the opener's own word
    // that it succeeded.
    QCOMPARE(open.database->scalar("SELECT YHM FROM sys_YHB WHERE NBBH = 1").toString(), QStringLiteral("超级用户"));
    QCOMPARE(boxes.texts(), QStringList{});
    // Lets go of the open data file before other openers try the same files.
    open = {};
    // The same files with the password written another way are not opened.
    writeIni("[database]\npassword = x\n");
    // The password is now x, which is what a reader that cut x,y at the comma would deliver. The
    // files must stay shut to it.
    DatabaseOpener other;
    QVERIFY(!other.OpenCurrentDatabase());
    // A setting that cannot be read stops the opener with its name.
    writeIni("[database]\npassword =\n");
    // Drops what the failed opening above may have shown, so that the single box counted below
    // belongs to the last opener.
    boxes.clear();
    DatabaseOpener refused;
    QVERIFY(!refused.OpenCurrentDatabase());
    QCOMPARE(boxes.shown().size(), 1);
    QVERIFY2(boxes.texts().first().contains("database/password"), qPrintable(boxes.texts().first()));
}

void TestSettings::tlsSetting_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("required");
    QTest::newRow("1") << QByteArray("[database]\nrequire_tls = 1\n") << true;
    QTest::newRow("yes") << QByteArray("[database]\nrequire_tls = Yes\n") << true;
    QTest::newRow("0") << QByteArray("[database]\nrequire_tls = 0\n") << false;
    // Encryption is not required unless the file asks for it.
    QTest::newRow("absent") << QByteArray("[database]\npassword = p\n") << false;
}

void TestSettings::tlsSetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, required);
    ProgramFolder home(ProgramFolder::DataFile::NotRecorded);
    qunsetenv("HIS_DB_REQUIRE_TLS");
    writeIni(ini);
    // Only the getter is asked, not startProblem(): the rows that require TLS name no root
    // certificate, and that alone would be a problem at the start.
    QCOMPARE(settings::serverTlsRequired(), required);
}

void TestSettings::rootCertificateSetting()
{
    ProgramFolder home(ProgramFolder::DataFile::NotRecorded);
    NoPasswordVariable plain;
    qunsetenv("HIS_DB_REQUIRE_TLS");
    qunsetenv("HIS_DB_ROOT_CERT");
    // One line is enough for these checks: the settings want the file to be there and do not
    // refuse it for its unfinished content.
    writeBytes(home.file(QStringLiteral("root.crt")), "-----BEGIN CERTIFICATE-----\n");
    // A relative path is the program folder's file; the environment comes first.
    writeIni("[database]\npassword = a\nrequire_tls = 1\nroot_cert = root.crt\n");
    QCOMPARE(settings::serverRootCertificate(), home.file(QStringLiteral("root.crt")));
    QCOMPARE(settings::startProblem(), QString());
    writeBytes(home.file(QStringLiteral("other.crt")), "-----BEGIN CERTIFICATE-----\n");
    // his.ini still names root.crt, so other.crt can only have come from the variable.
    qputenv("HIS_DB_ROOT_CERT", home.file(QStringLiteral("other.crt")).toUtf8());
    QCOMPARE(settings::serverRootCertificate(), home.file(QStringLiteral("other.crt")));
    qunsetenv("HIS_DB_ROOT_CERT");
    // Without encryption required nothing is needed.
    writeIni("[database]\npassword = a\n");
    QCOMPARE(settings::serverRootCertificate(), QString());
    QCOMPARE(settings::startProblem(), QString());
}

// A desk fixes its program folder before its application object exists:
// the folder that object gives, asked from another thread alike; HIS_HOME
// still comes first.
void TestSettings::theFixedProgramFolderIsTheProgramsOwn()
{
    const QByteArray home = qgetenv("HIS_HOME");
    // HIS_HOME would come before the fixed folder and hide it.
    qunsetenv("HIS_HOME");
    settings::fixProgramFolder();
    QCOMPARE(settings::programFolder(), QCoreApplication::applicationDirPath());
    QString fromThread;
    // join() waits for the thread to end, so the text it writes through the reference is complete
    // when it is compared.
    std::thread([&fromThread] { fromThread = settings::settingsFile(); }).join();
    QCOMPARE(fromThread, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("his.ini")));
    QTemporaryDir other;
    // Set after the folder was fixed, to show that fixing it does not shut the variable out.
    qputenv("HIS_HOME", other.path().toLocal8Bit());
    QCOMPARE(settings::programFolder(), QDir(other.path()).absolutePath());
    if (home.isEmpty())
        qunsetenv("HIS_HOME");
    else
        qputenv("HIS_HOME", home);
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
