#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace his::settings {

namespace {

QString iniValue(const QString& key)
{
    const QString ini = programFile(QStringLiteral("his.ini"));
    if (!QFile::exists(ini))
        return {};
    QSettings s(ini, QSettings::IniFormat);
    return s.value(key).toString();
}

}  // namespace

QString programFolder()
{
    const QByteArray home = qgetenv("HIS_HOME");
    if (!home.isEmpty())
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString programFile(const QString& name)
{
    return QDir(programFolder()).filePath(name);
}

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
    if (qEnvironmentVariableIsSet("HIS_DB_PASSWORD"))
        return qEnvironmentVariable("HIS_DB_PASSWORD");
    const QString fromIni = iniValue(QStringLiteral("database/password"));
    if (!fromIni.isEmpty())
        return fromIni;
    return defaultDatabasePassword();
}

bool serverTlsRequired()
{
    QString value = qEnvironmentVariable("HIS_DB_REQUIRE_TLS");
    if (value.isEmpty())
        value = iniValue(QStringLiteral("database/require_tls"));
    value = value.trimmed().toLower();
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes");
}

}  // namespace his::settings
