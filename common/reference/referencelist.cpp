/*
 * Lists a table's rows in a sheet and lets the user add, change, delete and print them, with a
 * second sheet of owner rows where the pattern has an owner. show() runs open(), which fills the
 * owner sheet, and then exec(), whose first show event fills the list through Form_Activate().
 * Dialogs and successful deletes end in Form_Activate() too, so the rows are read afresh. In both
 * sheets row 1 comes from the template, data starts at row 2 and column 1 must hold the NBBH that
 * keyOf() reads.
 */
#include "referencelist.h"

#include "callmodule.h"
#include "messagebox.h"
#include "pictures.h"
#include "printsheet.h"
#include "referencedata.h"
#include "referencedialog.h"
#include "refusal.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace his::reference {

namespace {
constexpr int kMargin = 240;
constexpr int kButtonWidth = 1400;
constexpr int kButtonHeight = 400;
constexpr int kTop = 520;
}  // namespace

// The pattern is held by reference and must live as long as the window; the module state is a
// copy.
ReferenceList::ReferenceList(const ReferencePattern& pattern, const ModuleState& state, QWidget* owner)
    : BorderlessDialog(owner), m_pattern(pattern), m_state(state)
{
    setObjectName(pattern.listName);
    setWindowTitle(pattern.listCaption);
    const int w = pattern.listWidth;
    const int h = pattern.listHeight;
    setFixedSize(ui::twipsSize(w, h));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    const int buttonLeft = w - kButtonWidth - kMargin;
    // The width left of the buttons, less two margins: a list 10000 twips wide has its buttons at
    // 8360 and 7880 for the sheets. With an owner that is two sheets of 3940, at 240 and at 4420.
    const int sheetsWidth = buttonLeft - 2 * kMargin;
    m_sheet = new SheetGrid(this);
    m_sheet->setObjectName(QStringLiteral("F1Book1"));
    auto* add = ui::makeButton(QStringLiteral("增加(A)"), this, QStringLiteral("CommandButton1"));
    auto* edit = ui::makeButton(QStringLiteral("修改(E)"), this, QStringLiteral("CommandButton2"));
    auto* del = ui::makeButton(QStringLiteral("删除(R)"), this, QStringLiteral("CommandButton3"));
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton4"));
    auto* print = ui::makeButton(QStringLiteral("打印(预览)"), this, QStringLiteral("CommandButton5"));
    add->setGeometry(ui::twipsRect(buttonLeft, kTop, kButtonWidth, kButtonHeight));
    edit->setGeometry(ui::twipsRect(buttonLeft, kTop + 520, kButtonWidth, kButtonHeight));
    del->setGeometry(ui::twipsRect(buttonLeft, kTop + 1040, kButtonWidth, kButtonHeight));
    close->setGeometry(ui::twipsRect(buttonLeft, h - kButtonHeight - kMargin, kButtonWidth, kButtonHeight));

    if (pattern.owner) {
        // Owner sheet on the left, the listed rows in the middle, each under
        // its label; print above close at the bottom right.
        const int ownerWidth = sheetsWidth / 2;
        const int sheetTop = kTop + 380;
        const int sheetHeight = h - sheetTop - kMargin;
        auto* ownerLabel = new QLabel(pattern.owner->sheetLabel, this);
        ownerLabel->setObjectName(QStringLiteral("Label1"));
        ownerLabel->setGeometry(ui::twipsRect(kMargin, kTop, ownerWidth, 330));
        m_ownerSheet = new SheetGrid(this);
        m_ownerSheet->setObjectName(QStringLiteral("F1Book2"));
        m_ownerSheet->setGeometry(ui::twipsRect(kMargin, sheetTop, ownerWidth, sheetHeight));
        const int listLeft = kMargin + ownerWidth + kMargin;
        auto* listLabel = new QLabel(pattern.owner->listLabel, this);
        listLabel->setObjectName(QStringLiteral("Label2"));
        listLabel->setGeometry(ui::twipsRect(listLeft, kTop, sheetsWidth - ownerWidth, 330));
        m_sheet->setGeometry(ui::twipsRect(listLeft, sheetTop, sheetsWidth - ownerWidth, sheetHeight));
        print->setGeometry(ui::twipsRect(buttonLeft, h - 2 * kButtonHeight - kMargin - 120, kButtonWidth, kButtonHeight));
        // A click reads the list again even on the row already chosen, unlike the keyboard handler
        // below.
        connect(m_ownerSheet, &SheetGrid::CellClicked, this, &ReferenceList::chooseOwner);
        // A move by the keyboard chooses the owner row just as a click does,
        // so that the rows shown and the owner that 增加(A) adds to agree.
        connect(m_ownerSheet, &SheetGrid::SelectionChanged, this, [this] {
            // Comparing with m_chosenRow keeps a move between columns of the same row from reading
            // the list again.
            const int row = m_ownerSheet->ActiveRow();
            if (row != m_chosenRow)
                chooseOwner(row, m_ownerSheet->ActiveCol());
        });
    } else {
        // Here print stands at the bottom left, so the sheet ends above it: at a height of 6000
        // twips the sheet ends at 5120 and the button starts at 5360.
        m_sheet->setGeometry(ui::twipsRect(kMargin, kTop, sheetsWidth + kMargin, h - kTop - kButtonHeight - 2 * kMargin));
        print->setGeometry(ui::twipsRect(kMargin, h - kButtonHeight - kMargin, kButtonWidth, kButtonHeight));
    }

    connect(add, &QPushButton::clicked, this, &ReferenceList::add);
    // The button passes the active cell, so it takes the same path as a double click.
    connect(edit, &QPushButton::clicked, this, [this] { change(m_sheet->ActiveRow(), m_sheet->ActiveCol()); });
    connect(del, &QPushButton::clicked, this, &ReferenceList::remove);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, &ReferenceList::print);
    connect(m_sheet, &SheetGrid::CellDoubleClicked, this, &ReferenceList::change);

    QList<QWidget*> chain;
    if (m_ownerSheet)
        chain << m_ownerSheet;
    chain << m_sheet << add << edit << del << close << print;
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain.at(i), chain.at(i + 1));
    chain.first()->setFocus();

    // show() passes no owner window, so the list it opens is centred on the primary screen.
    const QRect area = owner ? owner->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
}

ReferenceList::~ReferenceList() = default;

void ReferenceList::show(const ReferencePattern& pattern, const ModuleState& state)
{
    ReferenceList list(pattern, state);
    list.open();
    list.exec();
}

// Without an owner there is nothing to prepare, and the first show event fills the list.
void ReferenceList::open()
{
    if (!m_pattern.owner)
        return;
    guarded(this, [&] { fillOwners(); });
}

void ReferenceList::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    // A window can get several show events, and only the first fills the list. The flag is set
    // before the fill, so a show event arriving during it starts no second one.
    if (!m_shownOnce) {
        m_shownOnce = true;
        Form_Activate();
    }
}

// With a RowCount of 4, rows 2 to 4 pass. In a sheet holding row 1 alone no row passes, so change
// and delete do nothing there.
bool ReferenceList::isDataRow(const SheetGrid* grid, int row) const
{
    return grid->RowCount() >= 2 && row >= 2 && row <= grid->RowCount();
}

// Text that is no number gives 0, which in the owner sheet stands for all owners.
qint64 ReferenceList::keyOf(const SheetGrid* grid, int row) const
{
    return grid->CellText(row, 1).trimmed().toLongLong();
}

void ReferenceList::fillOwners()
{
    const OwnerPlan& owner = *m_pattern.owner;
    loadSheetTemplate(*m_sheet, m_pattern.templateName);
    // Drops whatever rows the template has below the first, since data is appended from row 2.
    m_sheet->setRowCount(1);
    loadSheetTemplate(*m_ownerSheet, owner.templateName);
    m_ownerSheet->setRowCount(1);
    // Cleared before reading, so that with no owner rows the choice stays 0 and add() does
    // nothing.
    m_chosenOwner = 0;
    m_chosenRow = 0;
    // Still open when chooseOwner() at the end runs fill(), whose own ReadTransaction therefore
    // nests in this one.
    db::ReadTransaction read(m_state.database());
    db::Query q = m_state.database().query(
        QStringLiteral("SELECT * FROM %1 ORDER BY NBBH").arg(db::Database::quoteIdentifier(owner.table)));
    while (q.next()) {
        const int r = m_ownerSheet->RowCount() + 1;
        m_ownerSheet->setRowCount(r);
        for (int i = 0; i < owner.columns.size(); ++i)
            m_ownerSheet->setCellText(r, i + 1, q.text(owner.columns.at(i)));
    }
    // Without owners the row for all owners is left out as well, and the list stays empty.
    if (m_ownerSheet->RowCount() < 2)
        return;
    // Three owners fill rows 2 to 4, and the row for all owners becomes row 5 with key 0.
    const int r = m_ownerSheet->RowCount() + 1;
    m_ownerSheet->setRowCount(r);
    m_ownerSheet->setCellText(r, 1, QStringLiteral("0"));
    // Sheet columns count from 1 and indexOf from 0, so a name third in `columns` goes to column
    // 3. The owner's nameColumn must be one of its `columns`.
    m_ownerSheet->setCellText(r, int(owner.columns.indexOf(owner.nameColumn)) + 1, owner.allRows);
    m_ownerSheet->setActiveRow(2);
    m_ownerSheet->setActiveCol(2);
    m_ownerSheet->SelectRange(2, 1, 2, 4);
    chooseOwner(2, 1);
}

// A click on row 1 keeps the former choice. Choosing the last row sets m_chosenOwner to 0, which
// lists every owner's rows and stops add().
void ReferenceList::chooseOwner(int row, int /*col*/)
{
    if (!isDataRow(m_ownerSheet, row))
        return;
    guarded(this, [&] { fill(row); });
    m_chosenOwner = keyOf(m_ownerSheet, row);
    m_chosenRow = row;
}

void ReferenceList::Form_Activate()
{
    // Goes by the owner sheet's active row, so a refill after a dialog or a delete shows the same
    // owner's rows again.
    if (m_ownerSheet) {
        const int row = m_ownerSheet->ActiveRow();
        if (isDataRow(m_ownerSheet, row))
            guarded(this, [&] { fill(row); });
        return;
    }
    guarded(this, [&] { fill(0); });
}

void ReferenceList::AddToF1Book1(int ownerRow)
{
    guarded(this, [&] { fill(ownerRow); });
}

// Rebuilds the list sheet from the template and one query. `ownerRow` is a row of the owner sheet
// and not an owner's number; without an owner it is ignored.
void ReferenceList::fill(int ownerRow)
{
    // A template that cannot be read is told and leaves an empty sheet; the
    // rows are written all the same, to be chosen and changed.
    loadSheetTemplate(*m_sheet, m_pattern.templateName);
    m_sheet->setRowCount(1);
    db::Database& db = m_state.database();
    db::ReadTransaction read(db);
    const QString table = db::Database::quoteIdentifier(m_pattern.table);
    // Left empty at first so that each branch can put its own query in and one loop reads them
    // all.
    std::optional<db::Query> q;
    if (!m_pattern.owner) {
        q = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY NBBH").arg(table));
    } else {
        const QString link = db::Database::quoteIdentifier(m_pattern.owner->linkColumn);
        const qint64 owner = keyOf(m_ownerSheet, ownerRow);
        // Sorting by the link first keeps the rows of one owner together when all are listed.
        if (owner == 0)
            q = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2, NBBH").arg(table, link));
        else
            q = db.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY NBBH").arg(table, link), {owner});
    }
    const int n = int(m_pattern.columns.size());
    while (q->next()) {
        const int r = m_sheet->RowCount() + 1;
        m_sheet->setRowCount(r);
        for (int i = 0; i < n; ++i)
            m_sheet->setCellText(r, i + 1, q->text(m_pattern.columns.at(i)));
        // The owner's name goes one column past the pattern's own: with 5 columns it lands in
        // column 6. It is looked up for each row.
        if (m_pattern.owner)
            m_sheet->setCellText(r, n + 1, ownerName(db, *m_pattern.owner, q->integer(m_pattern.owner->linkColumn)));
    }
    // The first row is selected so that change and delete have a target; each refill puts the
    // selection back there.
    if (m_sheet->RowCount() >= 2) {
        m_sheet->setActiveRow(2);
        m_sheet->setActiveCol(2);
        m_sheet->SelectRange(2, 1, 2, 4);
    }
}

// Connected before the dialog runs, so the list behind follows each row added while it stays open.
// The last refill comes even after a refusal or a cancel.
void ReferenceList::runDialog(ReferenceDialog& dialog)
{
    connect(&dialog, &ReferenceDialog::listChanged, this, &ReferenceList::Form_Activate);
    if (dialog.load())
        dialog.exec();
    Form_Activate();
}

void ReferenceList::add()
{
    // With an owner, rows are added only to a real owner row.
    if (m_pattern.owner && m_chosenOwner == 0)
        return;
    // Without an owner m_chosenOwner is still its initial 0, the value the dialog takes for no
    // owner.
    ReferenceDialog dialog(m_pattern, m_state, ReferenceDialog::Mode::Add, m_chosenOwner, this);
    runDialog(dialog);
}

void ReferenceList::change(int row, int /*col*/)
{
    // A double click can land on row 1, which has no key to change.
    if (!isDataRow(m_sheet, row))
        return;
    ReferenceDialog dialog(m_pattern, m_state, ReferenceDialog::Mode::Change, keyOf(m_sheet, row), this);
    runDialog(dialog);
}

void ReferenceList::remove()
{
    guarded(this, [&] {
        if (!requireRight(this, m_state, m_pattern.rightDelete))
            return;
        const int row = m_sheet->ActiveRow();
        if (!isDataRow(m_sheet, row))
            return;
        const qint64 key = keyOf(m_sheet, row);
        db::Database& db = m_state.database();
        // Tested before the question, so the user is not asked to confirm a delete that would be
        // refused.
        QStringList held = inUseMessages(db, m_pattern, key);
        // The order of the conditions matters: a row in use or an empty confirmDelete skips the
        // question.
        if (held.isEmpty() && !m_pattern.confirmDelete.isEmpty()
            && !ui::askYesNo(this, m_pattern.confirmDelete, QStringLiteral("提示！"), ui::Icon::Warning, true))
            return;
        // The tests run again with the delete, in one transaction: a row named
        // meanwhile stays.
        if (held.isEmpty())
            held = deleteUnlessInUse(db, m_pattern, key);
        // The messages come from the first tests or from those made with the delete; either way
        // the row is still there and the list needs no refill.
        for (const QString& message : held)
            ui::error(this, message);
        if (held.isEmpty())
            Form_Activate();
    });
}

// Hands over the sheet as last filled, so with an owner chosen only that owner's rows are in it.
void ReferenceList::print()
{
    printSheet(this, *m_sheet);
}

}  // namespace his::reference
