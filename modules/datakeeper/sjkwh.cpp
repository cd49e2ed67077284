/*
 * Runs the upkeep of the program's database: backup, import of reference data, choice, creation
 * and compaction. Each operation first asks for a location through the shared open or save step
 * and stops there when that step gives an empty string. Creation and compaction then branch on
 * isServer between the file routine and its server counterpart. Messages take their parent from
 * messageParent, so the operations work both from the hidden window and from its labels. Choosing
 * a database and XJSJK record a path with SetDBPath, whereas the backup prefers the database held
 * in the module state.
 */
#include "sjkwh.h"

#include "datafiles.h"
#include "messagebox.h"
#include "filedialog.h"
#include "labelbutton.h"
#include "module1.h"
#include "serverfiles.h"
#include "sysdb.h"
#include "twips.h"
#include "widgets.h"
#include "yrxm.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

namespace his::datakeeper {

namespace {

const QString kTitle = QStringLiteral("提示");

// `server`: a server database may be chosen instead of a file.
ui::FileRequest dataFileRequest(ui::FileRequest::Kind kind, bool server)
{
    ui::FileRequest r;
    r.kind = kind;
    r.allowServer = server;
    r.caption = kind == ui::FileRequest::Kind::Save ? QStringLiteral("另存为") : QStringLiteral("打开");
    r.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    r.filter = QStringLiteral("医院数据库(*.yy)");
    r.defaultSuffix = QStringLiteral("yy");
    return r;
}

// A chosen file that is there, or a server database that answers.
bool present(const QString& chosen)
{
    // A server address has no file to look at, so the server is asked whether it answers. For a
    // path, isFile() also turns down a folder of that name.
    return isServer(chosen) ? locationExists(chosen) : QFileInfo(chosen).isFile();
}

}  // namespace

sjkwh::sjkwh(QWidget* parent) : ui::BorderlessDialog(parent)
{
    setObjectName(QStringLiteral("sjkwh"));
    setWindowTitle(QStringLiteral("数据库维护"));
    setFixedSize(ui::twipsSize(6120, 2790));
    setCloseIcon(true);
    // The icon and the close button both end with Rejected; the operations report through their
    // own messages, not through the dialog's result.
    connect(this, &ui::BorderlessDialog::closeIconClicked, this, [this] { finish(QDialog::Rejected); });

    struct Place { const char* caption; int left, top; };
    const Place places[] = {
        {"数据库备份", 720, 720},   // upper left
        {"数据引入", 720, 1500},    // lower left
        {"选择数据库", 3480, 720},  // upper right
        {"新建数据库", 3480, 1500}, // lower right
    };
    // The position in `places` is the index that labelClicked switches on, so the two orders must
    // agree: 1, the lower left label, runs the import. The handler captures i by value because the
    // loop variable is gone by the time of a click.
    for (int i = 0; i < 4; ++i) {
        auto* l = new ui::LabelButton(QString::fromUtf8(places[i].caption), this);
        l->setObjectName(QStringLiteral("Label1_%1").arg(i));
        l->setProperty("Index", i);
        l->setFont(ui::systemFont(12));
        l->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; background: transparent; }"));
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(ui::twipsRect(places[i].left, places[i].top, 1920, 450));
        connect(l, &ui::LabelButton::clicked, this, [this, i] { labelClicked(i); });
        m_labels << l;
    }

    m_close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton1"));
    // Placed from the lower right corner: left 6120 - 1215 - 240 = 4665 and top 2790 - 420 - 180 =
    // 2190, which leaves margins of 240 and 180 twips.
    m_close->setGeometry(ui::twipsRect(6120 - 1215 - 240, 2790 - 420 - 180, 1215, 420));
    connect(m_close, &QPushButton::clicked, this, [this] { finish(QDialog::Rejected); });
    // The window opens with no label highlighted: Tab goes on from 关闭(ESC)
    // to the labels.
    m_close->setFocus();
}

// Null while the window is hidden, as when an operation is called without showing it, so that no
// message or chooser hangs on an invisible window.
QWidget* sjkwh::messageParent() { return isVisible() ? this : nullptr; }

QString sjkwh::chooseOpen()
{
    const QString file = ui::chooseFile(messageParent(), dataFileRequest(ui::FileRequest::Kind::Open, true));
    // The empty test comes first, so that a cancelled dialog is not reported as a missing file.
    if (file.isEmpty() || present(file))
        return file;
    ui::error(messageParent(), QStringLiteral("该文件不存在！"), kTitle);
    return {};
}

QString sjkwh::chooseSave(bool server)
{
    return ui::chooseFile(messageParent(), dataFileRequest(ui::FileRequest::Kind::Save, server));
}

QString sjkwh::chooseTarget(bool server)
{
    const QString file = chooseSave(server);
    if (file.isEmpty())
        return {};
    // On a server the question is about tables, not about the database itself: replacing an empty
    // database loses nothing, so it is not asked about. For a path, whatever exists under that
    // name brings the question.
    const bool exists = isServer(file) ? serverDatabaseHasTables(file) : QFileInfo::exists(file);
    if (exists
        && !ui::askYesNo(messageParent(), QStringLiteral("该文件已存在！是否覆盖？"), kTitle, ui::Icon::None, true))
        return {};
    return file;
}

void sjkwh::SJBF()
{
    // A backup is a data file, also of a server database.
    const QString file = chooseTarget(false);
    if (file.isEmpty())
        return;
    // The data file of the desk that asks (handed over by setDB), else the
    // current one.
    const bool copied = state().db ? backupDataFile(*state().db, file, nullptr)
                                   : backupDataFile(GetDBPath(), file, nullptr);
    if (copied)
        ui::information(messageParent(), QStringLiteral("数据库备份成功！"), kTitle);
    else
        ui::error(messageParent(), QStringLiteral("数据库备份失败！"), kTitle);
}

void sjkwh::SJYR()
{
    const QString file = chooseOpen();
    if (file.isEmpty())
        return;
    try {
        // Importing a data file into itself would only delete its rows.
        const db::Database& current = state().database();
        // Both locations are compared because they can differ: the recorded path may already name
        // a newly chosen database while the module state still works on the earlier one.
        if (sameDatabase(file, GetDBPath()) || sameDatabase(file, current.path())) {
            ui::error(messageParent(), QStringLiteral("与当前数据库相同！不能完成该操作！"), QStringLiteral("提示！"));
            return;
        }
        // Tested before the choice window is built, so that an incompatible database does not get
        // as far as the import.
        if (!sysdb::compatible(GetDBVolume(file), GetAppVolume())) {
            ui::error(messageParent(), QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！"), kTitle);
            return;
        }
        // YRXM carries out the import itself. admits() has to be asked before exec(); when it
        // refuses, it has already told the user why.
        YRXM choice(file, messageParent());
        if (choice.admits())
            choice.exec();
    } catch (...) {
        // Takes every exception thrown after the file was chosen, from reading its version to
        // running the choice window.
        ui::exceptionError(messageParent(), std::current_exception());
    }
}

// Returns true only once the path is recorded; each refusal has been shown by then, except a plain
// cancel, which stays silent.
bool sjkwh::chooseCurrent()
{
    const QString file = chooseOpen();
    if (file.isEmpty())
        return false;
    if (!sysdb::compatible(GetDBVolume(file), GetAppVolume())) {
        ui::error(messageParent(), QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！"), kTitle);
        return false;
    }
    SetDBPath(file);
    return true;
}

// The result is dropped, so a successful choice is silent here; the label's handler adds the
// notice that a restart is needed.
void sjkwh::XZSJK() { chooseCurrent(); }

// On success *made holds the location without its password; on failure or cancel it is left
// untouched.
bool sjkwh::makeDataFile(QString* made)
{
    const QString file = chooseTarget(true);
    if (file.isEmpty())
        return false;
    QString why;
    // For a file no reason is collected, so `why` stays empty and the message below is the bare
    // sentence.
    const bool ok = isServer(file) ? makeServerDatabase(file, &why) : copyEmptyDataFile(file, nullptr);
    if (!ok) {
        // On a server the reason follows the sentence: whether the database
        // is in use, the owner cannot sign in, or the schema failed.
        const QString text = QStringLiteral("数据库建立失败！");
        ui::error(messageParent(), why.isEmpty() ? text : text + QLatin1Char('\n') + why, kTitle);
        return false;
    }
    *made = sysdb::withoutPassword(file);
    return true;
}

// Goes one step further than the fourth label: the new database also becomes the current one.
void sjkwh::XJSJK()
{
    QString file;
    if (!makeDataFile(&file))
        return;
    SetDBPath(file);
    ui::information(messageParent(), QStringLiteral("数据库建立成功并已将其置为当前数据库！"), kTitle);
}

void sjkwh::ZLSJK()
{
    const QString file = chooseOpen();
    if (file.isEmpty())
        return;
    QString why;
    // Both compactions return the same enum, so one switch serves files and servers. `why` is
    // shown only for Failed, where it is the whole message; NotCopied has a fixed sentence.
    switch (isServer(file) ? compactServerDatabase(file, &why) : compactDataFile(file, &why)) {
    case Compaction::Done:
        ui::information(messageParent(), QStringLiteral("整理完成！"), QStringLiteral("提示！"));
        break;
    case Compaction::NotCopied:
        ui::error(messageParent(), QStringLiteral("整理失败！"), QStringLiteral("提示！"));
        break;
    case Compaction::Failed:
        ui::plain(messageParent(), why, kTitle);
        break;
    }
}

void sjkwh::labelClicked(int index)
{
    // A failure inside a label's operation ends it quietly.
    try {
        // An index outside 0 to 3 matches no case and does nothing.
        switch (index) {
        case 0:
            SJBF();
            break;
        case 1:
            SJYR();
            break;
        case 2:
            if (chooseCurrent())
                ui::information(this, QStringLiteral("注意：程序重新启动后该操作才有效！"), kTitle);
            break;
        case 3: {
            QString file;
            if (makeDataFile(&file))
                ui::information(this, QStringLiteral("数据库建立成功！"), kTitle);
            break;
        }
        }
    } catch (const db::DbError&) {
    }
}

}  // namespace his::datakeeper
