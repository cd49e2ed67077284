/*
 * Finds the program folder and reads the settings that the environment or his.ini may give, the
 * environment first. The readers go through iniValue, which opens and parses the file anew on each
 * call, so nothing is cached but the folder that fixProgramFolder stores. A setting that is
 * present but unusable throws SettingsError, and startProblem turns that into the sentence shown
 * at the start.
 */
#include "settings.h"
#include "startfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace his::settings {

SettingsError::SettingsError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}

namespace {

// Names a setting together with its file for messages, such as
// database/password（/opt/his/his.ini）.
QString displayed(const QString& sectionAndKey)
{
    return QStringLiteral("%1（%2）").arg(sectionAndKey, QDir::toNativeSeparators(settingsFile()));
}

}  // namespace

std::optional<QString> iniValue(const QString& sectionAndKey)
{
    // The name must hold a slash: "database/password" splits into the section "database" and the
    // key "password".
    const qsizetype slash = sectionAndKey.indexOf(QLatin1Char('/'));
    const QString wantedSection = sectionAndKey.left(slash);
    const QString wantedKey = sectionAndKey.mid(slash + 1);
    const QString path = settingsFile();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(QStringLiteral("不能读取设置文件 %1：%2。设置 %3 无法读取，程序不能启动。")
                                .arg(QDir::toNativeSeparators(path), file.errorString(), sectionAndKey));
    QByteArray bytes = file.readAll();
    // Editors may put a UTF-8 byte order mark first; left in, it would hide a section header on
    // the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QString section;
    std::optional<QString> found;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString bare = line.trimmed();
        if (bare.isEmpty() || bare.startsWith(QLatin1Char(';')) || bare.startsWith(QLatin1Char('#')))
            continue;
        if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) {
            section = bare.mid(1, bare.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (section.compare(wantedSection, Qt::CaseInsensitive) != 0
            || key.compare(wantedKey, Qt::CaseInsensitive) != 0)
            continue;
        // The loop runs on to the end of the file after a match so that a second one is noticed,
        // even under a repeated section header.
        if (found)
            throw SettingsError(QStringLiteral("设置 %1 写了不止一次，程序不能启动。请只保留一行。")
                                    .arg(displayed(sectionAndKey)));
        // Only the spaces that set the value off from "=" and the line's end.
        QString value = line.mid(eq + 1);
        // The line "password = a=b; c " gives "a=b; c": later equals signs and inner spaces stay.
        // With nothing after the "=" the result is an empty string, which callers can tell from a
        // missing key.
        qsizetype from = 0, to = value.size();
        while (from < to && (value.at(from) == QLatin1Char(' ') || value.at(from) == QLatin1Char('\t')))
            ++from;
        while (to > from && (value.at(to - 1) == QLatin1Char(' ') || value.at(to - 1) == QLatin1Char('\t')))
            --to;
        found = value.mid(from, to - from);
    }
    return found;
}

namespace {
// Written once, before the program starts a thread; read only after.
QString& fixedFolder()
{
    static QString folder;
    return folder;
}
}  // namespace

// Call this early in the start: from then on programFolder answers without needing an application
// object.
void fixProgramFolder()
{
    // Where the application object finds the program: the link the system
    // keeps to the running file, resolved.
    const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The path is empty when the link cannot be resolved; the folder then stays unset and
    // programFolder falls back to its later choices.
    if (!file.isEmpty())
        fixedFolder() = QFileInfo(file).absolutePath();
}

QString programFolder()
{
    // Read on every call, so HIS_HOME wins even over a folder already fixed. An empty value counts
    // as unset.
    const QByteArray home = qgetenv("HIS_HOME");
    if (!home.isEmpty())
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    if (!fixedFolder().isEmpty())
        return fixedFolder();
    // Qt can tell the program's folder only once an application object exists; before that the
    // current folder has to serve.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString programFile(const QString& name)
{
    return QDir(programFolder()).filePath(name);
}

QString settingsFile() { return programFile(QStringLiteral("his.ini")); }

QString runtimeFolder()
{
    QString dir = qEnvironmentVariable("HIS_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
}

QString defaultDatabasePassword()
{
    return QStringLiteral("hisdesk-2003");
}

QString databasePassword()
{
    // Set but empty is an error here, not a reason to look further: falling through would quietly
    // use another password than the one the environment was meant to give.
    if (qEnvironmentVariableIsSet("HIS_DB_PASSWORD")) {
        const QString fromEnvironment = qEnvironmentVariable("HIS_DB_PASSWORD");
        if (fromEnvironment.isEmpty())
            throw SettingsError(QStringLiteral("数据库密码设置 HIS_DB_PASSWORD 为空，程序不能启动。"));
        return fromEnvironment;
    }
    const QString key = QStringLiteral("database/password");
    if (const std::optional<QString> fromIni = iniValue(key)) {
        // An empty key would leave the files unencrypted.
        if (fromIni->isEmpty())
            throw SettingsError(QStringLiteral("数据库密码设置 %1 为空，程序不能启动。").arg(displayed(key)));
        return *fromIni;
    }
    return defaultDatabasePassword();
}

QString databaseOwner()
{
    // Unlike the desks' password, an empty owner name counts as not given, in the environment and
    // in his.ini alike.
    const QString fromEnvironment = qEnvironmentVariable("HIS_DB_OWNER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const std::optional<QString> fromIni = iniValue(QStringLiteral("database/owner"));
    if (fromIni && !fromIni->isEmpty())
        return *fromIni;
    return QStringLiteral("his_owner");
}

QString databaseOwnerPassword()
{
    const QString fromEnvironment = qEnvironmentVariable("HIS_DB_OWNER_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return iniValue(QStringLiteral("database/owner_password")).value_or(QString());
}

QString ownerAddress(const QString& address)
{
    QUrl url(address);
    // Only the user name is replaced; host, port, database and options of the address stay as
    // given.
    url.setUserName(databaseOwner());
    return url.toString();
}

bool serverTlsRequired()
{
    QString name = QStringLiteral("HIS_DB_REQUIRE_TLS");
    QString value = qEnvironmentVariable("HIS_DB_REQUIRE_TLS");
    if (value.isEmpty()) {
        name = QStringLiteral("database/require_tls");
        value = iniValue(name).value_or(QString());
        // From here the name serves only the error message, which must point at the place the
        // value came from.
        name = displayed(name);
    }
    value = value.trimmed().toLower();
    if (value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes"))
        return true;
    if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("no"))
        return false;
    throw SettingsError(QStringLiteral("设置 %1 只能是 1 或 0，程序不能启动。").arg(name));
}

QString serverRootCertificate()
{
    QString name = QStringLiteral("HIS_DB_ROOT_CERT");
    QString value = qEnvironmentVariable("HIS_DB_ROOT_CERT").trimmed();
    if (value.isEmpty()) {
        const QString key = QStringLiteral("database/root_cert");
        value = iniValue(key).value_or(QString()).trimmed();
        name = displayed(key);
    }
    // The order matters: a missing certificate is an error only when encryption is required, while
    // a named one is checked in either case.
    if (value.isEmpty()) {
        if (serverTlsRequired())
            throw SettingsError(QStringLiteral(
                "设置要求与数据库服务器加密连接（HIS_DB_REQUIRE_TLS 或 database/require_tls），"
                "但没有给出服务器的根证书（HIS_DB_ROOT_CERT 或 %1），无法确认服务器的身份，程序不能启动。")
                                    .arg(displayed(QStringLiteral("database/root_cert"))));
        return {};
    }
    // With the program in /opt/his, "certs/root.pem" becomes /opt/his/certs/root.pem; an absolute
    // path passes unchanged.
    const QString path = QDir(programFolder()).absoluteFilePath(value);
    if (!QFileInfo(path).isFile())
        throw SettingsError(QStringLiteral("设置 %1 给出的根证书文件 %2 不存在，程序不能启动。")
                                .arg(name, QDir::toNativeSeparators(path)));
    return path;
}

QString startProblem()
{
    try {
        // These calls are made for their exceptions alone and their values are dropped. The first
        // one that throws ends the check, so one problem is reported at a time.
        databasePassword();
        serverTlsRequired();
        serverRootCertificate();
        return {};
    } catch (const SettingsError& e) {
        return e.text();
    }
}

}  // namespace his::settings
