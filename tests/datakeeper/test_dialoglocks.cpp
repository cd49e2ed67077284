// A desk's file dialogs leave the engine's locks on its data file alone.
//
// The engine's locks on a data file and its log belong to the process, and
// the kernel drops them at any close() of the same file in that process: a
// dialog that opened the files it lists (to tell their types by their
// contents) would leave the desk holding a data file that no other desk sees
// in use. The next desk to close would take the log for its own and delete
// it, and the first desk's later commits would go into a deleted file.
//
// Here the test's process is the desk: it opens the data file as a desk does,
// shows each upkeep dialog for real on the data file's folder, and reads its
// own locks in /proc/locks after each. Other desks are this program started
// again (HIS_SECOND_DESK): each opens the current data file, says "open",
// and closes when its standard input gives it a line.
#include "databaseopener.h"
#include "driver.h"
#include "suite.h"
#include "upkeepsupport.h"

#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace his;
using namespace his::test;

namespace {

// The locks this process holds on `path`, as /proc/locks shows them
// ("POSIX READ 1073741826 1073742335"), in order, each once: a process
// holds a range or not, and /proc/locks may list one range twice for a
// moment (seen on a loaded machine, the second line gone seconds later).
QStringList ownLocks(const QString& path)
{
    struct stat s {};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {QStringLiteral("<no file>")};
    const QString id = QString::asprintf("%02x:%02x:%lu", major(s.st_dev), minor(s.st_dev), (unsigned long)s.st_ino);
    const QString pid = QString::number(::getpid());
    QStringList out;
    for (const QString& line : QString::fromLatin1(bytesOf(QStringLiteral("/proc/locks"))).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "1: POSIX  ADVISORY  READ 1234 fe:00:10953442 1073741826 1073742335"; "->" marks a waiter.
        if (f.size() < 8 || f.at(1) == QLatin1String("->") || f.at(4) != pid || f.at(5) != id)
            continue;
        out << QStringList{f.at(1), f.at(3), f.at(6), f.at(7)}.join(QLatin1Char(' '));
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

struct Locks {
    QStringList dataFile, shm;
    bool operator==(const Locks&) const = default;
};

Locks locksOn(const QString& dataFile)
{
    return {ownLocks(dataFile), ownLocks(dataFile + QStringLiteral("-shm"))};
}

char* toString(const Locks& l)
{
    return QTest::toString(QStringLiteral("file [%1] shm [%2]").arg(l.dataFile.join(", "), l.shm.join(", ")));
}

// ---- the other desk (the child process) ----------------------------------

int secondDesk()
{
    ui::setResponder([](const ui::Message& m) {
        std::cout << "box " << m.text.toStdString() << std::endl;
        return m.defaultAnswer;
    });
    DatabaseOpener opener;
    if (!opener.OpenCurrentDatabase())
        return 1;
    OpenDataFile open = opener.GetCurrentDatabase();
    open.database->scalar(QStringLiteral("SELECT count(*) FROM sys_YHB"));
    std::cout << "open" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    open = {};
    return 0;
}

class SecondDesk {
public:
    SecondDesk()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HIS_SECOND_DESK"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        while (m_process.waitForReadyRead(20000) || m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            said << line;
            if (line == QLatin1String("open")) {
                opened = true;
                break;
            }
        }
    }
    ~SecondDesk() { close(); }
    bool close()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.write("close\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished();
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    bool opened = false;
    QStringList said;

private:
    QProcess m_process;
};

// ---- the dialog, driven as a clerk does ----------------------------------

// The file system model lists a folder on threads of its own, which a
// loaded machine (every suite at once) may leave waiting for seconds.
constexpr int kListing = 20000;

enum class Ending { Cancel, Accept };
enum class Choice { Click, TypePath };

// Goes into `folder` by typing it, waits for its listing with the files'
// types, chooses `file` (by a click on it or by typing its whole path) and
// cancels or accepts.
void useDialog(QDialog* d, const QString& folder, const QString& file, Choice choice, Ending ending)
{
    auto* dialog = qobject_cast<QFileDialog*>(d);
    QVERIFY2(dialog, "the window is no file dialog");
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The list or the detail view, whichever the dialog shows.
    QAbstractItemView* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->isVisible())
        list = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(name && list && model && buttons);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, folder);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                              QFileInfo(folder).canonicalFilePath(), kListing);
    // The listing is complete once every file it shows has its type.
    for (const QString& each : QDir(folder).entryList({QStringLiteral("*.yy")}, QDir::Files)) {
        const QString path = QDir(folder).filePath(each);
        QTRY_VERIFY2_WITH_TIMEOUT(!model->type(model->index(path)).isEmpty(), qPrintable(path), kListing);
    }
    if (choice == Choice::Click) {
        // The click's focus goes to the list (the offscreen platform gives it no focus of its own).
        QVERIFY(list->isVisible());
        list->setFocus(Qt::MouseFocusReason);
        clickIndex(list, model->index(file));
        QTRY_COMPARE_WITH_TIMEOUT(name->text(), QFileInfo(file).fileName(), kListing);
    } else {
        name->selectAll();
        QTest::keyClicks(name, file);
        QTRY_COMPARE(name->text(), file);
        QTest::qWait(200);  // the completer's own listing
    }
    if (ending == Ending::Cancel) {
        QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else if (choice == Choice::Click) {
        QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                              : QDialogButtonBox::Open);
        QVERIFY(accept);
        QTest::mouseClick(accept, Qt::LeftButton);
    } else {
        QTest::keyClick(name, Qt::Key_Return);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kListing);
}

}  // namespace

class TestDialogLocks : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void dialogsKeepTheEnginesLocks_data();
    void dialogsKeepTheEnginesLocks();
    void theUseLockIsNotTheEngines();
};

void TestDialogLocks::dialogsKeepTheEnginesLocks_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("acceptedSays");
    const QString exists = QStringLiteral("该文件已存在！是否覆盖？");
    QTest::newRow("backup") << "ShowSJBF" << int(Choice::Click)
                            << QStringList{exists, QStringLiteral("数据库备份失败！")};
    QTest::newRow("backup, path typed") << "ShowSJBF" << int(Choice::TypePath)
                                        << QStringList{exists, QStringLiteral("数据库备份失败！")};
    QTest::newRow("import") << "ShowSJYR" << int(Choice::Click)
                            << QStringList{QStringLiteral("与当前数据库相同！不能完成该操作！")};
    QTest::newRow("choice of the current file") << "ShowXZSJK" << int(Choice::Click) << QStringList{};
    QTest::newRow("choice, path typed") << "ShowXZSJK" << int(Choice::TypePath) << QStringList{};
    QTest::newRow("new data file") << "ShowXJSJK" << int(Choice::Click)
                                   << QStringList{exists, QStringLiteral("数据库建立失败！")};
    QTest::newRow("compaction") << "ShowZLSJK" << int(Choice::Click)
                                << QStringList{QStringLiteral("文件 %1 正在被使用或不能访问。")};
}

void TestDialogLocks::dialogsKeepTheEnginesLocks()
{
    QFETCH(QString, member);
    QFETCH(int, choice);
    QFETCH(QStringList, acceptedSays);
    DataFileFolder home;
    const QString file = home.dataFilePath();
    for (QString& text : acceptedSays)
        text = text.contains(QLatin1String("%1")) ? text.arg(QDir::toNativeSeparators(file)) : text;

    // The desk: its data file open as every desk opens it, with a commit in
    // the log.
    DatabaseOpener opener;
    QVERIFY2(opener.OpenCurrentDatabase(), qPrintable(opener.lastError()));
    OpenDataFile desk = opener.GetCurrentDatabase();
    desk.database->execute("INSERT INTO M_KSXXB (PYM, KSMC) VALUES ('nk', '内科')");
    QVERIFY(QFileInfo::exists(file + QStringLiteral("-wal")));
    const Locks held = locksOn(file);
    QVERIFY2(!held.dataFile.isEmpty() && !held.shm.isEmpty(), toString(held));

    auto run = [&](Ending ending) {
        MessageRecorder boxes;
        boxes.answerNext(ui::Answer::Yes);  // to overwrite, where asked
        bool shown = false;
        auto keeper = dataKeeper();
        keeper->setDB(*desk.database, 4, 1);
        inModal(
            [&] {
                if (member == QLatin1String("ShowSJBF")) keeper->ShowSJBF();
                else if (member == QLatin1String("ShowSJYR")) keeper->ShowSJYR();
                else if (member == QLatin1String("ShowXZSJK")) keeper->ShowXZSJK();
                else if (member == QLatin1String("ShowXJSJK")) keeper->ShowXJSJK();
                else if (member == QLatin1String("ShowZLSJK")) keeper->ShowZLSJK();
            },
            [&](QDialog* d) {
                shown = true;
                useDialog(d, home.path(), file, Choice(choice), ending);
            });
        QVERIFY(shown);
        QCOMPARE(boxes.texts(), ending == Ending::Cancel ? QStringList{} : acceptedSays);
        // The engine's locks are the desk's again; a connection of the
        // operation's own may take a while to close on a loaded machine
        // (waited for by the clock: the event loop's waits may end early).
        for (QDeadlineTimer deadline(30000); locksOn(file) != held && !deadline.hasExpired();)
            QTest::qWait(50);
        QCOMPARE(locksOn(file), held);
    };
    run(Ending::Cancel);
    if (QTest::currentTestFailed())
        return;
    run(Ending::Accept);
    if (QTest::currentTestFailed())
        return;

    // Two other desks on the same file: the first opens and closes (a clerk
    // who cancels the sign-in), the second stays open while this desk
    // commits, closes, and then closes itself. Nothing committed is lost.
    {
        SecondDesk cancelled;
        QVERIFY2(cancelled.opened, qPrintable(cancelled.said.join(" / ")));
        QVERIFY(cancelled.close());
    }
    QVERIFY2(QFileInfo::exists(file + QStringLiteral("-wal")), "another desk's close took the log of an open file");
    desk.database->execute("INSERT INTO sys_YHB (YHM) VALUES ('新用户')");
    SecondDesk open;
    QVERIFY2(open.opened, qPrintable(open.said.join(" / ")));
    desk = {};
    QVERIFY(open.close());
    auto after = home.open();
    QCOMPARE(after->scalar("SELECT count(*) FROM sys_YHB WHERE YHM = '新用户'").toInt(), 1);
    QCOMPARE(after->scalar("SELECT count(*) FROM M_KSXXB WHERE KSMC = '内科'").toInt(), 1);
}

// The desk's use lock and the engine's locks stand apart: taking, testing
// and giving back the use lock of a file the engine holds leaves the
// engine's locks as they were, and the engine's open and close leave the use
// lock.
void TestDialogLocks::theUseLockIsNotTheEngines()
{
    DataFileFolder home;
    const QString file = home.dataFilePath();
    FileUseLock use;
    QVERIFY(use.lockShared(file));
    auto engine = db::Database::open(file, settings::databasePassword());
    engine->execute("INSERT INTO M_KSXXB (PYM, KSMC) VALUES ('nk', '内科')");
    const Locks held = locksOn(file);
    QVERIFY2(!held.dataFile.isEmpty(), toString(held));
    QVERIFY(FileUseLock::openInThisProcess(file));
    {
        FileUseLock rewriter;
        QVERIFY(!rewriter.lockExclusive(file));
        QVERIFY(FileUseLock::inUse(file));
        FileUseLock second;
        QVERIFY(second.lockShared(file));
    }
    QCOMPARE(locksOn(file), held);
    // The engine's second connection opens and closes: the use lock stays.
    db::Database::open(file, settings::databasePassword())->scalar("SELECT count(*) FROM M_KSXXB");
    QVERIFY(FileUseLock::inUse(file));
    use.release();
    QCOMPARE(locksOn(file), held);
    QVERIFY(!FileUseLock::inUse(file));
    engine.reset();
    QVERIFY(!FileUseLock::openInThisProcess(file));
    FileUseLock rewriter;
    QVERIFY(rewriter.lockExclusive(file));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("HIS_SECOND_DESK"))
        return secondDesk();
    TestDialogLocks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_dialoglocks.moc"
