// Gives encrypted files of the program folder the database password setting.
//
//   rekey [FILE...]
//
// The new password is the setting every desk reads (HIS_DB_PASSWORD, else
// database/password in his.ini); the old one comes from the environment
// variable HIS_DB_OLD_PASSWORD or is asked for on the terminal, never on the
// command line. Without FILEs it re-keys the current data file recorded in
// sys.mdb, the empty data file mdb and sys.mdb itself; backups and other data
// files are named as FILEs.
//
// Each file is copied, encrypted with the new password, into a new file
// beside it, which then takes the old one's place in one step: at any moment
// the file is whole, either with the old password or with the new. A file
// that already opens with the new password is left as it is, so the command
// may be run again after a failure. A file that a desk has open is refused.
#include "db.h"
#include "filelock.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace his;

namespace {

void say(const QString& text) { std::cout << text.toStdString() << std::endl; }
void complain(const QString& text) { std::cerr << text.toStdString() << std::endl; }

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The old password from the terminal, without echo.
QString askOldPassword()
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return {};
    const char prompt[] = "原数据库密码：";
    (void)!::write(tty, prompt, sizeof prompt - 1);
    termios saved {};
    const bool quiet = ::tcgetattr(tty, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    std::string line;
    char c;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        line += c;
    if (quiet)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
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

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString stagingName(const QString& target)
{
    const QFileInfo info(target);
    for (;;) {
        const QString path = info.dir().filePath(QStringLiteral(".%1.%2.rekey")
                                                     .arg(info.fileName())
                                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(path))
            return path;
    }
}

enum class Result { Done, AlreadyNew, Failed };

Result rekeyFile(const QString& path, const QString& oldPassword, const QString& newPassword)
{
    if (!QFileInfo(path).isFile()) {
        complain(QStringLiteral("找不到文件 %1。").arg(native(path)));
        return Result::Failed;
    }
    FileUseLock lock;
    if (!lock.lockExclusive(path)) {
        complain(QStringLiteral("文件 %1 正在被使用，请先关闭所有工作台。").arg(native(path)));
        return Result::Failed;
    }
    if (opensWith(path, newPassword))
        return Result::AlreadyNew;
    const QString staged = stagingName(path);
    try {
        auto old = db::Database::open(path, oldPassword);
        old->exportTo(staged, newPassword);
        old->close();
        db::Database::open(staged, newPassword);  // reads its schema with the new key
    } catch (const db::DbError& e) {
        QFile::remove(staged);
        complain(QStringLiteral("不能用原密码重新加密文件 %1：%2").arg(native(path), e.engineMessage()));
        return Result::Failed;
    }
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) == 0) {
        ::chmod(QFile::encodeName(staged).constData(), before.st_mode & 07777);
        if (::geteuid() == 0)
            (void)!::chown(QFile::encodeName(staged).constData(), before.st_uid, before.st_gid);
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!syncPath(staged, O_RDONLY)
        || std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(staged);
        complain(QStringLiteral("不能写入文件 %1。").arg(native(path)));
        return Result::Failed;
    }
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    // The log of the old contents, when a connection left one, goes with them.
    for (const char* side : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(side));
    return Result::Done;
}

// The current data file recorded in sys.mdb (read with either password), or
// nothing when it is no file.
QString recordedDataFile(const QString& sys, const QString& oldPassword, const QString& newPassword)
{
    for (const QString& password : {oldPassword, newPassword}) {
        try {
            auto db = db::Database::open(sys, password, db::Database::OpenMode::ReadOnly);
            const QString path = db->scalar(QStringLiteral("SELECT CurrentDBPath FROM Volume LIMIT 1")).toString();
            if (path.isEmpty() || path == QLatin1String("Null") || db::Database::isServerAddress(path))
                return {};
            return path;
        } catch (const db::DbError&) {
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    if (files.contains(QStringLiteral("-h")) || files.contains(QStringLiteral("--help"))) {
        say(QStringLiteral("用法：rekey [文件...]\n"
                           "把数据文件和 sys.mdb 重新加密为当前的数据库密码设置（HIS_DB_PASSWORD 或 his.ini 的 "
                           "database/password）。原密码取自 HIS_DB_OLD_PASSWORD，没有时在终端上询问。\n"
                           "不给文件时：sys.mdb 记录的当前数据文件、空数据库 mdb 和 sys.mdb。"));
        return 0;
    }
    QString newPassword;
    try {
        newPassword = settings::databasePassword();
    } catch (const settings::SettingsError& e) {
        complain(e.text());
        return 2;
    }
    QString oldPassword = qEnvironmentVariable("HIS_DB_OLD_PASSWORD");
    if (!qEnvironmentVariableIsSet("HIS_DB_OLD_PASSWORD"))
        oldPassword = askOldPassword();
    if (oldPassword.isEmpty()) {
        complain(QStringLiteral("没有原数据库密码（HIS_DB_OLD_PASSWORD），文件没有改变。"));
        return 2;
    }
    if (oldPassword == newPassword) {
        complain(QStringLiteral("原密码与数据库密码设置相同：请先在 his.ini 中设置新的数据库密码。"));
        return 2;
    }
    if (files.isEmpty()) {
        const QString sys = settings::programFile(QStringLiteral("sys.mdb"));
        const QString current = recordedDataFile(sys, oldPassword, newPassword);
        if (!current.isEmpty())
            files << current;
        files << settings::programFile(QStringLiteral("mdb")) << sys;
    }
    int failed = 0;
    for (const QString& file : std::as_const(files)) {
        const QString path = QFileInfo(file).absoluteFilePath();
        switch (rekeyFile(path, oldPassword, newPassword)) {
        case Result::Done: say(QStringLiteral("已重新加密：%1").arg(native(path))); break;
        case Result::AlreadyNew: say(QStringLiteral("已是新密码：%1").arg(native(path))); break;
        case Result::Failed: ++failed; break;
        }
    }
    if (failed) {
        complain(QStringLiteral("%1 个文件没有重新加密。").arg(failed));
        return 1;
    }
    return 0;
}
