/*
 * Asks for a data file or a server address and compares its version number with the program's. The
 * answer is always a message box, and no step here writes to the chosen database. Cancelling the
 * file choice ends it silently.
 */
#include "databaseupgrade.h"

#include "db.h"
#include "filedialog.h"
#include "messagebox.h"
#include "sysdb.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace his {

void DatabaseUpgrade::ShowSJKSJ()
{
    ui::FileRequest request;
    request.kind = ui::FileRequest::Kind::Open;
    request.caption = QStringLiteral("数据库升级");
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.filter = QStringLiteral("医院数据库(*.yy)");
    request.defaultSuffix = QStringLiteral("yy");
    request.allowServer = true;
    const QString file = ui::chooseFile(nullptr, request);
    if (file.isEmpty())
        return;
    // A server database is checked by its version alone: one that does not
    // answer has none.
    if (!db::Database::isServerAddress(file) && !QFileInfo(file).isFile()) {
        ui::error(nullptr, QStringLiteral("该文件不存在！"));
        return;
    }
    const qint32 data = sysdb::GetDBVolume(file);
    const qint32 program = sysdb::GetAppVolume();
    // A version of 0 means that none could be told. It is tested before the comparisons, since a
    // foreign file with 0 would otherwise be reported as an older database, and two zeros as up to
    // date.
    if (data == 0 || program == 0) {
        ui::error(nullptr, QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！"));
    } else if (data == program) {
        ui::information(nullptr, QStringLiteral("数据库已是当前版本，无需升级。"));
    } else if (data < program) {
        ui::error(nullptr, QStringLiteral("本版本程序不能升级该数据库：没有由该数据库版本升级的步骤。数据库未作任何改动。"));
    } else {
        ui::error(nullptr, QStringLiteral("该数据库的版本比本程序新，不能升级。数据库未作任何改动。"));
    }
}

}  // namespace his

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDatabaseUpgrade::ClassId) == 0)
        return new his::DatabaseUpgrade;
    return nullptr;
}
