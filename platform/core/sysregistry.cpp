/*
 * Looks a value up in an ini file by joining root, path and value name into one key, and opens the
 * file anew on each call.
 */
#include "sysregistry.h"

#include "settings.h"

#include <QFile>
#include <QSettings>

namespace his::sysregistry {

std::optional<QString> GetKeyValue(const QString& root, const QString& keyPath, const QString& valueName)
{
    const QString file = settings::programFile(QStringLiteral("registry.ini"));
    if (!QFile::exists(file))
        return std::nullopt;
    QSettings s(file, QSettings::IniFormat);
    QString path = keyPath;
    // QSettings separates groups with slashes, so a backslash path must be converted first.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString key = root + QLatin1Char('/') + path + QLatin1Char('/') + valueName;
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key).toString().left(1024);
}

}  // namespace his::sysregistry
