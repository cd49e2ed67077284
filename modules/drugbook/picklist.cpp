/*
 * Maintains the two short lists that drugs refer to, categories and units, with one list window
 * and one name dialog, both steered by a PickListKind. The window is built with a kind, then
 * load() must succeed before exec(). Adding and renaming go through PickNameDialog, deletion
 * through catalogue::deleteEntry, and the list is read from the table again after each. Every item
 * carries its row's NBBH, which is how rename and delete find the row. Because other desks write
 * the same tables, a name is tested once for the message and again at the write.
 */
#include "picklist.h"

#include "callmodule.h"
#include "catalogue.h"
#include "examisrepeat.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>

namespace his::drugbook {

const PickListKind& PickListWindow::categories()
{
    // The values are matched to the fields by position, so their order must follow the struct. The
    // closing false is lastAfterAdd: after an addition the categories go back to the first row.
    static const PickListKind k{
        QStringLiteral("yplb"), QStringLiteral("药品类别"),
        QStringLiteral("yplb_A"), QStringLiteral("药品类别增加"),
        QStringLiteral("yplb_E"), QStringLiteral("药品类别修改"),
        QStringLiteral("K_YPLBB"), QStringLiteral("YPLB_NBBH"),
        QStringLiteral("请输入药品类别名称！"), QStringLiteral("存在使用该类别的药品！"), false};
    return k;
}

const PickListKind& PickListWindow::units()
{
    // Here lastAfterAdd is true, so the units list ends on its last row after an addition.
    static const PickListKind k{
        QStringLiteral("zsxsldw"), QStringLiteral("最少销售量单位"),
        QStringLiteral("zsxsldw_A"), QStringLiteral("最少销售量单位增加"),
        QStringLiteral("zsxsldw_E"), QStringLiteral("最少销售量单位修改"),
        QStringLiteral("K_ZSXSLDWB"), QStringLiteral("ZSXSLDW_NBBH"),
        QStringLiteral("请输入名称！"), QStringLiteral("存在使用该单位的药品！"), true};
    return k;
}

namespace {
// A table name cannot be bound as a query parameter, so it goes into the SQL text quoted.
QString table(const PickListKind& k) { return db::Database::quoteIdentifier(k.table); }
}  // namespace

PickListWindow::PickListWindow(const PickListKind& kind, QWidget* owner) : BorderlessDialog(owner), m_kind(kind)
{
    setObjectName(kind.window);
    setWindowTitle(kind.caption);
    setFixedSize(ui::twipsSize(4600, 4300));
    // Comes after setFixedSize, because the picture is made for the current size().
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setToolTip(QStringLiteral("双击修改"));
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    m_list->setPalette(pal);
    m_list->setGeometry(ui::twipsRect(250, 550, 2600, 3450));
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { rename(); });

    // Explains the star that UpdataList1 puts before entries whose GD is not zero.
    auto* note = new QLabel(QStringLiteral("*为不能删除"), this);
    note->setObjectName(QStringLiteral("Label1"));
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(red);
    note->setGeometry(ui::twipsRect(3050, 550, 1400, 330));

    const struct { const char* caption; const char* name; } buttons[] = {
        {"增加(A)", "Command1"}, {"修改(E)", "Command2"}, {"删除(R)", "Command3"}, {"关闭(ESC)", "Command4"}};
    QPushButton* made[4];
    // The buttons stand 600 twips apart, with tops at 1100, 1700, 2300 and 2900.
    for (int i = 0; i < 4; ++i) {
        made[i] = ui::makeButton(QString::fromUtf8(buttons[i].caption), this, QString::fromLatin1(buttons[i].name));
        made[i]->setGeometry(ui::twipsRect(3150, 1100 + i * 600, 1200, 400));
    }
    connect(made[0], &QPushButton::clicked, this, &PickListWindow::add);
    connect(made[1], &QPushButton::clicked, this, &PickListWindow::rename);
    connect(made[2], &QPushButton::clicked, this, &PickListWindow::remove);
    connect(made[3], &QPushButton::clicked, this, &QDialog::reject);

    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool PickListWindow::load()
{
    // Set only after the list has been read, so a read that fails leaves it false and the caller
    // does not open the window.
    bool ok = false;
    guarded(parentWidget(), [&] {
        UpdataList1();
        ok = true;
    });
    return ok;
}

void PickListWindow::UpdataList1()
{
    m_list->clear();
    // Sorting by NBBH puts the highest number last, which is where the code after an addition
    // looks for the new entry.
    db::Query q = state().database().query(QStringLiteral("SELECT NBBH, MC, GD FROM %1 ORDER BY NBBH").arg(table(m_kind)));
    while (q.next()) {
        const QString name = q.text(QStringLiteral("MC"));
        // The star belongs to the display only. PickNameDialog reads MC from the table again, so
        // it never ends up in an edited name.
        auto* item = new QListWidgetItem(q.integer(QStringLiteral("GD")) != 0 ? QStringLiteral("*") + name : name);
        item->setData(Qt::UserRole, q.integer(QStringLiteral("NBBH")));
        m_list->addItem(item);
    }
    // With the first row selected, rename and remove have a current item unless the list is empty.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

// True when at least one drug refers to the entry through this kind's field. The field name is
// quoted into the text, the number is bound.
bool PickListWindow::examInK_YPZLB(qint64 entry)
{
    return state().database().exists(
        QStringLiteral("SELECT 1 FROM K_YPZLB WHERE %1 = ?").arg(db::Database::quoteIdentifier(m_kind.drugField)),
        {entry});
}

void PickListWindow::add()
{
    {
        // The inner block destroys the dialog before the list is read again. One run of the dialog
        // can add several names, as it stays open after each.
        PickNameDialog dialog(PickNameDialog::Mode::Add, *this);
        if (dialog.load())
            dialog.exec();
    }
    guarded(this, [&] {
        UpdataList1();
        if (m_kind.lastAfterAdd && m_list->count() > 0)
            m_list->setCurrentRow(m_list->count() - 1);
    });
}

void PickListWindow::rename()
{
    if (!m_list->currentItem())
        return;  // an empty list has nothing to rename
    PickNameDialog dialog(PickNameDialog::Mode::Rename, *this);
    if (dialog.load())
        dialog.exec();
}

void PickListWindow::remove()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;  // an empty list has nothing to delete
    const qint64 entry = item->data(Qt::UserRole).toLongLong();
    guarded(this, [&] {
        // The entry is locked before its in-use test: a drug being written
        // at another desk with this entry is saved first and keeps it.
        QString refusal;
        // Every outcome but Deleted leaves a refusal text, which is shown once after the switch.
        switch (catalogue::deleteEntry(state().database(), {m_kind.table, m_kind.drugField}, entry)) {
        case catalogue::EntryDeletion::Deleted: break;
        case catalogue::EntryDeletion::Gone: refusal = QStringLiteral("严重错误！"); break;
        case catalogue::EntryDeletion::BuiltIn: refusal = QStringLiteral("该项不能删除！"); break;
        case catalogue::EntryDeletion::InUse:
            refusal = m_kind.inUse + QStringLiteral("\r\n请先删除该药品再进行此操作");
            break;
        }
        if (!refusal.isEmpty())
            ui::error(this, refusal);
    });
    // A separate guarded step, so the list is refreshed even when the deletion threw, and an entry
    // already removed at another desk disappears from it.
    guarded(this, [&] { UpdataList1(); });
}

// The dialog keeps a reference to the list window and calls back into it, so that window must
// outlive it; add() and rename() ensure this by making the dialog a local.
PickNameDialog::PickNameDialog(Mode mode, PickListWindow& list)
    : BorderlessDialog(&list), m_mode(mode), m_listWindow(list)
{
    const PickListKind& k = list.kind();
    const bool adding = mode == Mode::Add;
    setObjectName(adding ? k.addWindow : k.editWindow);
    setWindowTitle(adding ? k.addCaption : k.editCaption);
    setFixedSize(ui::twipsSize(4200, 2000));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    auto* caption = new QLabel(QStringLiteral("名称："), this);
    caption->setObjectName(QStringLiteral("Label1"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setGeometry(ui::twipsRect(200, 650, 800, 330));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(ui::twipsRect(1050, 650, 2800, 330));
    auto* save = ui::makeButton(adding ? QStringLiteral("增加(A)") : QStringLiteral("修改(E)"), this,
                                QStringLiteral("Command1"));
    save->setGeometry(ui::twipsRect(1250, 1350, 1200, 400));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    cancel->setGeometry(ui::twipsRect(2650, 1350, 1200, 400));
    connect(save, &QPushButton::clicked, this, &PickNameDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_name->setFocus();
    move(list.geometry().center() - rect().center());
}

bool PickNameDialog::load()
{
    // Adding starts from an empty box, so there is nothing to read.
    if (m_mode == Mode::Add)
        return true;
    bool ok = false;
    guarded(&m_listWindow, [&] {
        QListWidget* list = m_listWindow.List1();
        // Remembered so that save() can return to the same place after the list is rebuilt.
        m_position = list->currentRow();
        const QListWidgetItem* item = list->currentItem();
        m_row = item ? item->data(Qt::UserRole).toLongLong() : 0;
        db::Query q = state().database().query(
            QStringLiteral("SELECT MC FROM %1 WHERE NBBH = ?").arg(table(m_listWindow.kind())), {m_row});
        if (!q.next()) {
            ui::error(&m_listWindow, QStringLiteral("严重错误！"), QStringLiteral("错误"));
            return;
        }
        // Kept to recognise an unchanged name when saving.
        m_oldName = q.text(QStringLiteral("MC"));
        m_name->setText(m_oldName);
        ok = true;
    });
    return ok;
}

// Runs as the write step inside writeUnlessRepeat, so the name is tested again before this insert.
void PickNameDialog::addRow()
{
    state().database().insert(m_listWindow.kind().table, {{QStringLiteral("MC"), m_name->text()}});
}

void PickNameDialog::save()
{
    const PickListKind& k = m_listWindow.kind();
    const QString name = m_name->text();
    // An unchanged name closes the dialog without touching the database. This also holds for a
    // starred entry, which then gets no refusal.
    if (m_mode == Mode::Rename && name == m_oldName) {
        accept();
        return;
    }
    bool close = false;
    guarded(this, [&] {
        db::Database& db = state().database();
        if (name.isEmpty()) {
            ui::error(this, k.emptyName);
        } else if (examIsRepeat(db, k.table, QStringLiteral("MC"), name, m_row)) {
            ui::error(this, QStringLiteral("您输入的名称已重复！"));
        } else if (m_mode == Mode::Add) {
            // Another desk may have saved the name since the test above.
            if (!writeUnlessRepeat(db, k.table, QStringLiteral("MC"), name, 0, [&] { addRow(); })) {
                ui::error(this, QStringLiteral("您输入的名称已重复！"));
                // Leaves only the lambda: `close` stays false, the focus returns to the name and
                // the user can try another.
                return;
            }
            m_listWindow.UpdataList1();
            QListWidget* list = m_listWindow.List1();
            // The new entry is expected in the last row, given the list's order by NBBH.
            list->setCurrentRow(list->count() - 1);
            // The dialog stays open, ready for the next name.
            m_name->clear();
        } else {
            db::Transaction t(db);
            // GD is read here because load() fetched only the name; a value other than zero marks
            // an entry that may not be changed.
            db::Query q = db.query(QStringLiteral("SELECT GD FROM %1 WHERE NBBH = ?").arg(table(k)), {m_row});
            if (!q.next())
                ui::error(this, QStringLiteral("严重错误！"), QStringLiteral("错误"));
            else if (q.integer(QStringLiteral("GD")) != 0)
                ui::error(this, QStringLiteral("该项不能修改！"));
            else {
                // On a server another desk may delete the entry after the
                // read above: the rename is judged by the row it changed.
                bool gone = false;
                if (!writeUnlessRepeat(db, k.table, QStringLiteral("MC"), name, m_row, [&] {
                        db.execute(QStringLiteral("UPDATE %1 SET MC = ? WHERE NBBH = ?").arg(table(k)), {name, m_row});
                        // Has to be read straight after the UPDATE, before another statement
                        // replaces the count. Zero means that no row with this number was left.
                        gone = db.rowsAffected() == 0;
                    })) {
                    ui::error(this, QStringLiteral("您输入的名称已重复！"));
                    return;
                }
                if (gone)
                    ui::error(this, QStringLiteral("严重错误！"), QStringLiteral("错误"));
            }
            t.commit();
            // Also reached after the refusals for a missing or fixed entry, where another name
            // would not help. An empty or repeated name does not get here and keeps the dialog
            // open.
            close = true;
        }
    });
    // Runs whether or not the rename succeeded, so the list shows what the table holds now.
    if (m_mode == Mode::Rename) {
        guarded(this, [&] {
            m_listWindow.UpdataList1();
            // The list may have become shorter: position 4 with four rows left selects row 3, and
            // an empty list gives -1, which selects nothing.
            m_listWindow.List1()->setCurrentRow(std::min(m_position, m_listWindow.List1()->count() - 1));
        });
    }
    m_name->setFocus();
    if (close)
        accept();
}

}  // namespace his::drugbook
