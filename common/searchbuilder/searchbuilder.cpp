/*
 * Shows rows of field, operator and value, and turns what the user chose into a SearchCondition.
 * The constructor lays out the widgets but leaves the field lists empty, so load has to run before
 * the window is of use. A change of field goes through fieldChanged, which swaps the value editor
 * and the operators of that row. The find button runs query, which checks the amounts, builds the
 * condition, shows the result and closes the window. A row is known throughout by its index in
 * m_rows.
 */
#include "searchbuilder.h"

#include "callmodule.h"
#include "datebox.h"
#include "messagebox.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace his::search {

namespace {
// comparisonOf translates these captions by their exact text. A caption it does not know gives an
// empty comparison, and the row then silently yields no condition.
const QStringList kTextOps = {QStringLiteral("等于"), QStringLiteral("好像")};
const QStringList kOrderOps = {QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("小于"),
                               QStringLiteral("大于等于"), QStringLiteral("小于等于")};
// In twips: rows are 480 apart and their boxes 330 high, which leaves a gap of 150.
constexpr int kRowStep = 480;
// The value boxes end at 4250 + 2350 = 6600 and the cancel button at 5350 + 1250 = 6600, so a
// margin of 300 remains on the right.
constexpr int kWidth = 6900;
}  // namespace

SearchBuilder::SearchBuilder(db::Database& db, const Setup& setup, QWidget* owner)
    : BorderlessDialog(owner), m_db(db), m_setup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar
    // The 1000 twips under the rows hold the buttons and the label: they start 250 down, and the
    // 600 high label ends at 850, 150 above the edge.
    const int height = setup.rowsTop + kRows * kRowStep + 1000;
    setFixedSize(ui::twipsSize(kWidth, height));
    // The frame stands a little outside the rows, clear of the buttons below.
    setBackground(setup.framed ? ui::pictures::framedBackground(
                                     size(), ui::twipsRect(120, setup.rowsTop - 120, kWidth - 240,
                                                           kRows * kRowStep + 90))
                               : ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    QWidget* previous = nullptr;
    // Tab order is the order of the chain calls, because each call links the widget to the one
    // passed before it. A new widget must be chained at its place on the screen.
    auto chain = [&](QWidget* w) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    };
    for (int i = 0; i < kRows; ++i) {
        const int top = setup.rowsTop + i * kRowStep;
        // The first row has no join box, so m_joins is one shorter than m_rows and row i finds its
        // join word at i - 1.
        if (i > 0) {
            auto* join = new QComboBox(this);
            join->setObjectName(QStringLiteral("Combo2_%1").arg(i - 1));
            join->addItem(QStringLiteral("和"), 0);
            join->addItem(QStringLiteral("或"), 1);
            join->setGeometry(ui::twipsRect(250, top, 750, 330));
            m_joins << join;
            chain(join);
        }
        Row r;
        r.field = new QComboBox(this);
        r.field->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        r.field->setGeometry(ui::twipsRect(1100, top, 1700, 330));
        r.op = new QComboBox(this);
        r.op->setObjectName(QStringLiteral("Combo3_%1").arg(i));
        r.op->setGeometry(ui::twipsRect(2900, top, 1250, 330));
        // The text, pick and date editors share this rectangle, and fieldChanged keeps exactly one
        // of them showing.
        const QRect valueAt = ui::twipsRect(4250, top, 2350, 330);
        r.text = new QLineEdit(this);
        r.text->setObjectName(QStringLiteral("Text1_%1").arg(i));
        r.text->setGeometry(valueAt);
        r.pick = new QComboBox(this);
        r.pick->setObjectName(QStringLiteral("Combo4_%1").arg(i));
        r.pick->setGeometry(valueAt);
        r.pick->hide();
        if (setup.dates) {
            r.date = new ui::DateBox(QDate::currentDate(), this);
            r.date->setObjectName(QStringLiteral("DTPicker1_%1").arg(i));
            r.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            r.date->setCalendarPopup(true);
            r.date->setGeometry(valueAt);
            r.date->hide();
        }
        chain(r.field);
        chain(r.op);
        chain(r.text);
        chain(r.pick);
        if (r.date)
            chain(r.date);
        m_rows << r;
        // Connected after the row is in m_rows, since fieldChanged looks it up there by index.
        connect(r.field, &QComboBox::currentIndexChanged, this, [this, i](int) { fieldChanged(i); });
    }

    const int buttonsTop = setup.rowsTop + kRows * kRowStep + 250;
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setWordWrap(true);
    m_label1->setGeometry(ui::twipsRect(250, buttonsTop, 3500, 600));
    m_label1->hide();
    m_find = ui::makeButton(QStringLiteral("查询(F)"), this, QStringLiteral("CommandButton1"));
    m_find->setGeometry(ui::twipsRect(3900, buttonsTop, 1250, 400));
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    m_cancel->setGeometry(ui::twipsRect(5350, buttonsTop, 1250, 400));
    chain(m_find);
    chain(m_cancel);
    connect(m_find, &QPushButton::clicked, this, &SearchBuilder::query);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Moves the top left corner back from the owner's centre by half this window's size, so the
    // fixed size must already be set.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

// The answer of admitted is taken last, so ok is still false when filling the lists breaks off
// with an error.
bool SearchBuilder::load()
{
    bool ok = false;
    guarded(parentWidget(), [&] {
        AddToCombo1();
        for (QComboBox* join : m_joins)
            join->setCurrentIndex(0);
        ok = admitted();
    });
    return ok;
}

void SearchBuilder::AddToCombo1()
{
    // The entries are copied out so that the read transaction has ended before fieldChanged runs,
    // which can fill pick lists.
    QList<std::pair<QString, qint64>> entries;
    {
        db::ReadTransaction read(m_db);
        // The table name is quoted, but fieldOrder enters the SQL as it stands and must be valid
        // ORDER BY text.
        db::Query q = m_db.query(QStringLiteral("SELECT BH, cxmc FROM %1 ORDER BY %2")
                                     .arg(db::Database::quoteIdentifier(m_setup.fieldTable), m_setup.fieldOrder));
        while (q.next())
            entries.append({q.text(QStringLiteral("cxmc")), q.integer(QStringLiteral("BH"))});
    }
    for (int i = 0; i < kRows; ++i) {
        QComboBox* field = m_rows.at(i).field;
        {
            // Adding the first item to an empty combo box selects it, which would run fieldChanged
            // on a half-filled list.
            const QSignalBlocker block(field);
            field->clear();
            for (const auto& [caption, code] : entries)
                field->addItem(caption, code);
            // Back to no selection, so that choosing the start entry below is a real change and
            // emits the signal.
            field->setCurrentIndex(-1);
        }
        // Row 0 starts on the second entry, the others on the first. If the table has a single
        // entry, row 0 stays at index -1, no signal comes, and fieldChanged is called directly to
        // put the row in its None state.
        const int start = i == 0 ? 1 : 0;
        if (start < field->count())
            field->setCurrentIndex(start);  // runs the field change
        else
            fieldChanged(i);
    }
}

FieldKind SearchBuilder::conditionKind(qint64 code, const QString&) const { return editorKind(code); }

// An empty list leaves no current entry, so the row's value stays null and it yields no condition.
void SearchBuilder::fillPickList(int, qint64, QComboBox* list) { list->clear(); }

void SearchBuilder::setOperators(int i, const QStringList& ops)
{
    QComboBox* op = m_rows.at(i).op;
    op->clear();
    op->addItems(ops);
    op->setCurrentIndex(ops.isEmpty() ? -1 : 0);
}

// Typed text survives a change between text, number and money fields; a field of kind None clears
// it. With no field chosen the item data is invalid, which counts as None.
void SearchBuilder::fieldChanged(int i)
{
    const Row& r = m_rows.at(i);
    const QVariant data = r.field->currentData();
    const FieldKind kind = data.isValid() ? editorKind(data.toLongLong()) : FieldKind::None;
    r.text->setVisible(kind == FieldKind::None || kind == FieldKind::Text || kind == FieldKind::Number ||
                       kind == FieldKind::Money || (kind == FieldKind::Date && !r.date));
    r.pick->setVisible(kind == FieldKind::PickList);
    if (r.date)
        r.date->setVisible(kind == FieldKind::Date);
    switch (kind) {
    case FieldKind::None:
        r.text->clear();
        r.op->clear();
        return;
    case FieldKind::PickList:
        guarded(this, [&] { fillPickList(i, data.toLongLong(), r.pick); });
        setOperators(i, {QStringLiteral("等于")});
        return;
    case FieldKind::Number:
    case FieldKind::Money:
    case FieldKind::Date:
        setOperators(i, kOrderOps);
        return;
    case FieldKind::Text:
        setOperators(i, kTextOps);
        return;
    }
}

// Finds the column behind the row's field by its code. The name comes from table data and ends up
// in SQL text, so it is returned, quoted, only if the view has such a column; otherwise the result
// is empty and found is false.
QString SearchBuilder::getCombo1ZDM(int i, bool* found)
{
    if (found)
        *found = false;
    const QVariant data = m_rows.at(i).field->currentData();
    if (!data.isValid())
        return {};
    const QString& table = m_setup.columnTable.isEmpty() ? m_setup.fieldTable : m_setup.columnTable;
    db::Query q = m_db.query(QStringLiteral("SELECT zdm FROM %1 WHERE BH = ?")
                                 .arg(db::Database::quoteIdentifier(table)),
                             {data});
    if (!q.next())
        return {};
    const QString zdm = q.text(QStringLiteral("zdm"));
    // Read at the first lookup and then kept, in lower case so that the match ignores case.
    if (m_viewColumns.isEmpty()) {
        for (const QString& c : m_db.columns(m_setup.view))
            m_viewColumns << c.toLower();
    }
    if (!m_viewColumns.contains(zdm.toLower()))
        return {};
    if (found)
        *found = true;
    return db::Database::quoteIdentifier(zdm);
}

QString SearchBuilder::getcombo3sqlM(int i) const { return comparisonOf(m_rows.at(i).op->currentText()); }

// Here i counts join boxes, not rows: row 1 asks with 0.
QString SearchBuilder::getcombo2sqlM(int i) const
{
    return m_joins.at(i)->currentData().toInt() == 1 ? QStringLiteral("or") : QStringLiteral("and");
}

// A skipped row takes its join word with it: if row 0 has no field, row 1 opens the condition and
// its own word goes unused.
SearchCondition SearchBuilder::MakeSearchString()
{
    QList<RowValue> rows;
    for (int i = 0; i < kRows; ++i) {
        const Row& r = m_rows.at(i);
        const QVariant data = r.field->currentData();
        if (!data.isValid())
            continue;
        RowValue v;
        v.kind = conditionKind(data.toLongLong(), r.field->currentText());
        if (v.kind == FieldKind::None)
            continue;
        bool found = false;
        v.column = getCombo1ZDM(i, &found);
        if (!found) {
            // The field is no longer in the field table, or names no column
            // of the saved query: the row yields nothing.
            ui::error(this, QStringLiteral("严重错误！"));
            continue;
        }
        v.comparison = getcombo3sqlM(i);
        switch (v.kind) {
        case FieldKind::PickList:
            if (r.pick->currentIndex() >= 0)
                v.value = r.pick->currentData();
            break;
        case FieldKind::Date:
            // Without a date box the day is typed as yyyy-MM-dd; text that is no date gives an
            // invalid QDate, and the row yields nothing.
            v.value = r.date ? QVariant(r.date->date()) : QVariant(QDate::fromString(r.text->text(), Qt::ISODate));
            break;
        default:
            v.value = r.text->text();
            break;
        }
        v.join = i > 0 ? getcombo2sqlM(i - 1) : QStringLiteral("and");
        rows << v;
    }
    db::Params restrictionParams;
    // The text and the values it puts in restrictionParams belong together: buildCondition appends
    // both after those of the rows, so each '?' meets its value.
    const QString extra = restriction(restrictionParams);
    return buildCondition(rows, extra, restrictionParams);
}

// Must pass before MakeSearchString, because rowCondition throws on the same amounts. For a money
// field 922337203685478 is refused: counted in 1/10000 yuan it exceeds the 64-bit maximum, which
// is 922337203685477.5807 yuan.
bool SearchBuilder::valuesInRange()
{
    for (int i = 0; i < kRows; ++i) {
        const Row& r = m_rows.at(i);
        const QVariant data = r.field->currentData();
        // A hidden text box can still hold text from an earlier field, which must not block the
        // query.
        if (!data.isValid() || r.text->isHidden())
            continue;
        if (!inRange(conditionKind(data.toLongLong(), r.field->currentText()), r.text->text())) {
            ui::error(this, QStringLiteral("'%1'的数值超出范围！").arg(r.field->currentText()));
            r.text->setFocus();
            r.text->selectAll();
            return false;
        }
    }
    return true;
}

void SearchBuilder::query()
{
    if (!valuesInRange())
        return;
    // Set once the condition has been built, so that a failure leaves the window open with its
    // rows as typed.
    bool ok = false;
    guarded(this, [&] {
        m_label1->setText(MakeSearchString().where);
        ok = true;
    });
    if (!ok)
        return;
    showResult();
    accept();
}

void SearchBuilder::mouseDoubleClickEvent(QMouseEvent* e)
{
    // childAt is null on bare background. A visible label counts as a child, so hiding it again
    // takes a double click beside it.
    if (e->button() == Qt::LeftButton && !childAt(e->position().toPoint())) {
        m_label1->setVisible(!m_label1->isVisible());
        return;
    }
    BorderlessDialog::mouseDoubleClickEvent(e);
}

}  // namespace his::search
