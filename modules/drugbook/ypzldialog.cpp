/*
 * Builds and runs the window that adds drugs or changes one. load() fills the two lists and, for a
 * change, the boxes; save() then looks up the approval number, checks the entry and writes it in a
 * transaction that repeats the lookup, because other desks work on the same tables. The outcome
 * travels back as a Written value, which save() turns into a message or into the end of the
 * dialog. The Box values index the text boxes, their plans and the database columns alike, and
 * m_enterOrder drives the Enter key.
 */
#include "ypzldialog.h"

#include "callmodule.h"
#include "catalogue.h"
#include "examisrepeat.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "picklist.h"
#include "refusal.h"
#include "statements.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::drugbook {

namespace {
using reference::BoxPlan;
// Positions are in twips, 1440 to the inch; at 96 dpi 15 twips make a pixel, so 2100 is 140
// pixels.
constexpr int kLeft = 2100;   // the boxes of the left column
constexpr int kRight = 5500;  // the boxes of the right column
constexpr int kWide = 5700;
constexpr int kCategoryTop = 1860;
constexpr int kUnitTop = 3120;
constexpr int kBoxHeight = 330;
constexpr int kNotesHeight = 800;

// The label's place for a box at (boxLeft, top): to its left.
QRect labelPlace(int boxLeft, int top)
{
    // Labels end 60 twips before their box. A left label runs from 2100 - 2000 - 60 = 40 to 2040,
    // a right one from 4240 to 5440; the right column gets the narrower label because the left
    // column's boxes reach past 4000.
    const int width = boxLeft == kRight ? 1200 : 2000;
    return QRect(boxLeft - width - 60, top, width, kBoxHeight);
}

// A box at (left, top) of `width` twips with at most `limit` characters (0:
// no limit).
BoxPlan box(const char* column, const char* label, int limit, int left, int top, int width, bool notes = false)
{
    return reference::placedBox(column, label, limit, labelPlace(left, top),
                                QRect(left, top, width, notes ? kNotesHeight : kBoxHeight), notes);
}

// In the order of the text boxes Text1..Text13 (YpzlDialog::Box).
const QList<BoxPlan>& drugBoxes()
{
    // The position in this list is the Box value, so XSJG (6) must stay the seventh entry. The
    // first argument is also the column that load() reads and drugFields() writes.
    static const QList<BoxPlan> boxes = {
        box("PYM", "拼音码：*", 50, kLeft, 600, 2200),
        box("YPMC", "药品名称：*", 100, kLeft, 1020, kWide),
        box("PZWH", "批准文号：*", 100, kLeft, 1440, kWide),
        box("GG", "规格：", 0, kRight, 1860, 2300),
        box("BZ", "包装：", 50, kLeft, 2280, 2200),
        box("YXQ", "有效期：*", 0, kRight, 2280, 900),
        box("XSJG", "销售价格：*", 0, kLeft, 2700, 1400),
        box("SCDW", "生产单位：*", 70, kLeft, 3540, kWide),
        box("DZ", "地址：", 100, kLeft, 3960, kWide),
        box("DH", "电话：", 50, kLeft, 4380, 2200),
        box("CZ", "传真：", 50, kRight, 4380, 2300),
        box("YB", "邮编：", 50, kLeft, 4800, 2200),
        box("SM", "说明：", 100, kLeft, 5220, kWide, true),
    };
    return boxes;
}

// The line break that the approval-number messages put before "请重新输入".
QString approvalBreak() { return QStringLiteral("\r\n"); }

QLabel* label(QWidget* parent, const QString& text, int boxLeft, int top, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QRect r = labelPlace(boxLeft, top);
    l->setGeometry(ui::twipsRect(r.x(), r.y(), r.width(), r.height()));
    return l;
}
}  // namespace

YpzlDialog::YpzlDialog(Mode mode, QWidget* owner)
    : BorderlessDialog(owner), m_mode(mode), m_boxes(this, drugBoxes(), this)
{
    const bool adding = mode == Mode::Add;
    reference::frameEntryDialog(*this, adding ? QStringLiteral("ypzlzj") : QStringLiteral("ypzlxg"),
                                adding ? QStringLiteral("药品种类增加") : QStringLiteral("药品种类修改"), 8200, 6900);
    // With no owner window to block, the dialog blocks the whole application.
    if (!owner)
        setWindowModality(Qt::ApplicationModal);

    // BoxCount is 13, so these names start at Label14: years 14, yuan 15, category 16, unit 17 and
    // the required-field note 18. The order of creation fixes the numbers.
    int labelNo = BoxCount + 1;
    auto* years = new QLabel(QStringLiteral("年"), this);
    years->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
    // The validity box is 900 twips wide, so 950 puts the unit 50 twips behind it; the yuan sign
    // does the same behind the 1400 wide price box.
    years->setGeometry(ui::twipsRect(kRight + 950, 2280, 300, kBoxHeight));
    auto* yuan = new QLabel(QStringLiteral("元"), this);
    yuan->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
    yuan->setGeometry(ui::twipsRect(kLeft + 1450, 2700, 300, kBoxHeight));

    auto makeList = [&](const QString& caption, int top, const QString& listName, const QString& buttonName,
                        QPushButton** button) {
        label(this, caption, kLeft, top, QStringLiteral("Label%1").arg(labelNo++));
        auto* list = new QComboBox(this);
        list->setObjectName(listName);
        list->setEditable(false);
        list->setGeometry(ui::twipsRect(kLeft, top, 1900, kBoxHeight));
        // Sends the list's key presses through eventFilter, so that Enter moves on from a list as
        // it does from a text box.
        list->installEventFilter(this);
        // A button as the window's others: Enter or Space presses it.
        QPushButton* b = ui::makeButton(QStringLiteral("…"), this, buttonName);
        b->setGeometry(ui::twipsRect(kLeft + 1920, top, 300, kBoxHeight));
        *button = b;
        return list;
    };
    m_category = makeList(QStringLiteral("药品类别：*"), kCategoryTop, QStringLiteral("Combo1"),
                          QStringLiteral("Command3"), &m_categoryButton);
    m_unit = makeList(adding ? QStringLiteral("单位：*") : QStringLiteral("最少销售量单位：*"), kUnitTop,
                      QStringLiteral("Combo2"), QStringLiteral("Command4"), &m_unitButton);
    connect(m_categoryButton, &QPushButton::clicked, this, [this] { editList(false); });
    connect(m_unitButton, &QPushButton::clicked, this, [this] { editList(true); });

    reference::requiredNote(this, QStringLiteral("Label%1").arg(labelNo++), QRect(5900, 300, 1700, kBoxHeight));
    const auto buttons = reference::entryButtons(this, adding, QRect(5000, 6250, 1250, 400),
                                                 QRect(6450, 6250, 1250, 400));
    m_save = buttons.save;
    m_cancel = buttons.cancel;
    connect(m_save, &QPushButton::clicked, this, &YpzlDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto at = [this](Box b) { return m_boxes.box(b); };
    // m_save must stay last: eventFilter takes the entry after the current one and treats m_save
    // separately, so the index never runs past the end.
    m_enterOrder = {at(PYM), at(YPMC), at(PZWH), m_category, at(GG), at(BZ), at(YXQ), at(XSJG),
                    m_unit, at(SCDW), at(DZ), at(DH), at(CZ), at(YB), at(SM), m_save};
    // Tab stops at each list's button after the list; Enter passes it by.
    QList<QWidget*> tabOrder = QList<QWidget*>(m_enterOrder) << m_cancel;
    tabOrder.insert(tabOrder.indexOf(m_category) + 1, m_categoryButton);
    // The position is looked up afresh because the first insertion moved the unit list from 8 to
    // 9; its button therefore goes in at 10.
    tabOrder.insert(tabOrder.indexOf(m_unit) + 1, m_unitButton);
    reference::chainTabs(tabOrder);

    // textChanged also fires for text set by code, so trimming in examIsNull can mark the number
    // as changed too.
    if (adding)
        connect(line(PZWH), &QLineEdit::textChanged, this, [this] { m_approvalChanged = true; });
    line(PYM)->setFocus();
    if (owner)
        move(owner->geometry().center() - rect().center());
}

// The cast is unchecked and holds for the single-line boxes only. SM, the notes box, takes line
// breaks and must be reached through m_boxes instead.
QLineEdit* YpzlDialog::line(Box b) const { return static_cast<QLineEdit*>(m_boxes.box(b)); }

void YpzlDialog::fillList(QComboBox* list, const QString& table)
{
    list->clear();
    // A table name cannot be bound as a parameter, so it is quoted into the statement. Each entry
    // carries its NBBH as item data, which currentData and findData rely on elsewhere.
    db::Query q = state().database().query(
        QStringLiteral("SELECT NBBH, MC FROM %1 ORDER BY NBBH").arg(db::Database::quoteIdentifier(table)));
    while (q.next())
        list->addItem(q.text(QStringLiteral("MC")), q.integer(QStringLiteral("NBBH")));
    // Adding starts on the first entry; a change starts with no choice, so that an entry the drug
    // does not have is never picked on its behalf. An empty list gives -1 in both modes.
    list->setCurrentIndex(m_mode == Mode::Add && list->count() > 0 ? 0 : -1);
}

bool YpzlDialog::load()
{
    // Stays false on every early return, so a missing right or a missing drug keeps the window
    // from showing.
    bool admitted = false;
    QWidget* parent = parentWidget();
    guarded(parent, [&] {
        db::Database& db = state().database();
        // Spans both lists and the drug's row, since the drug's category and unit are then
        // searched for in those lists.
        db::ReadTransaction read(db);
        if (m_mode == Mode::Add) {
            fillList(m_category, QStringLiteral("K_YPLBB"));
            fillList(m_unit, QStringLiteral("K_ZSXSLDWB"));
            admitted = requireRight(parent, state(), Right::EditDrug);
            return;
        }
        if (!requireRight(parent, state(), Right::EditDrug))
            return;
        fillList(m_category, QStringLiteral("K_YPLBB"));
        fillList(m_unit, QStringLiteral("K_ZSXSLDWB"));
        m_row = CurrentYPZL_NBBH();
        db::Query q = db.query(QStringLiteral("SELECT * FROM K_YPZLB WHERE NBBH = ?"), {m_row});
        if (!q.next()) {
            ui::error(parent, QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
            return;
        }
        for (int i = 0; i < BoxCount; ++i) {
            const QString& column = m_boxes.plan(i).column;
            // The price column is read as money and shown as an amount; drugFields() turns the
            // amount back into the raw value that is stored.
            m_boxes.setText(i, i == XSJG ? q.money(column).toString() : q.text(column));
        }
        // findData returns -1 for a key that is not in the list. The list then has no choice, and
        // examIsNull asks for one before saving.
        m_category->setCurrentIndex(m_category->findData(q.integer(QStringLiteral("YPLB_NBBH"))));
        m_unit->setCurrentIndex(m_unit->findData(q.integer(QStringLiteral("ZSXSLDW_NBBH"))));
        // Taken from the box and not from the query, because saving compares it with the box's
        // text; anything the box itself did to the text does not count as an edit.
        m_loadedApproval = line(PZWH)->text();
        admitted = true;
    });
    return admitted;
}

QString YpzlDialog::approvalTaken(const QString& text)
{
    // A change never counts its own drug against it. The text is stored
    // trimmed, so the trimmed text is looked up as well as the typed one.
    db::Database& db = state().database();
    // When adding, m_row is still 0, so the second condition leaves out no drug with a nonzero
    // key. For a typed " A1 " the lookup tries " A1 " first and then "A1", and returns the form
    // that matched for use in the message.
    const QString sql = QStringLiteral("SELECT 1 FROM K_YPZLB WHERE PZWH = ? AND NBBH <> ?");
    if (db.exists(sql, {text, m_row}))
        return text;
    const QString trimmed = vb::Trim(text);
    if (trimmed != text && db.exists(sql, {trimmed, m_row}))
        return trimmed;
    return {};
}

void YpzlDialog::checkApproval()
{
    if (!m_approvalChanged)
        return;
    // The flag is cleared only when the number is free. A taken number is therefore reported again
    // each time the box is left, while the user may still go on to other boxes.
    guarded(this, [&] {
        const QString taken = approvalTaken(line(PZWH)->text());
        if (!taken.isEmpty())
            ui::error(this, QStringLiteral("批准文号为：") + taken + QStringLiteral("的药品已存在!") + approvalBreak() +
                                QStringLiteral("请重新输入"),
                      QStringLiteral("错误"));
        else
            m_approvalChanged = false;
    });
}

void YpzlDialog::refuseApproval(const QString& taken)
{
    ui::error(this, QStringLiteral("已存在'批准文号'为") + taken + QStringLiteral("的药品") + approvalBreak() +
                        QStringLiteral("请重新输入"));
}

void YpzlDialog::refuse(QWidget* field, const QString& message, bool select)
{
    ui::error(this, message);
    field->setFocus();
    // For a list the cast gives null, so it only receives the focus, whatever `select` says.
    if (auto* line = qobject_cast<QLineEdit*>(field); line && select)
        line->selectAll();
}

void YpzlDialog::refuseGone(Written w)
{
    const bool unit = w == Written::UnitGone;
    ui::error(this, catalogue::refusal(unit ? catalogue::DrugWrite::UnitGone : catalogue::DrugWrite::CategoryGone));
    // The entry gone leaves its list without a choice, so that the next save
    // asks for one; the other list keeps its choice where it is still there.
    for (QComboBox* list : {m_category, m_unit}) {
        // Must be read before fillList, which clears the list and its item data.
        const QVariant chosen = list->currentData();
        fillList(list, list == m_unit ? QStringLiteral("K_ZSXSLDWB") : QStringLiteral("K_YPLBB"));
        // Also undoes the first entry that fillList chooses when adding. If category 7 was
        // deleted, findData(7) gives -1 and the list stays empty of choice; without this line the
        // next save would take a category that nobody picked.
        list->setCurrentIndex(chosen.isValid() ? list->findData(chosen) : -1);
    }
    (unit ? m_unit : m_category)->setFocus();
}

bool YpzlDialog::examIsNull()
{
    // Trimming comes before the checks, so a box holding only blanks counts as empty, and the
    // trimmed text is what gets stored.
    for (int i = 0; i < BoxCount; ++i)
        m_boxes.setText(i, vb::Trim(m_boxes.text(i)));
    const bool change = m_mode == Mode::Change;
    struct Check {
        bool refused;
        QWidget* field;
        const char* message;
        bool select;  // the change window selects the refused text
    };
    // The optional is empty when the text does not convert, which is why priceNumeric also tests
    // has_value().
    const auto price = vb::CCur(line(XSJG)->text());
    const bool yearsNumeric = vb::IsNumeric(line(YXQ)->text());
    const bool priceNumeric = vb::IsNumeric(line(XSJG)->text()) && price.has_value();
    // All rows are evaluated before the first is looked at, so each must be valid for any input;
    // the last one tests priceNumeric before it reads the price. Tests for empty boxes stand
    // before the numeric ones, so an empty validity box asks for an entry and does not complain
    // about a number.
    const Check checks[] = {
        {line(PYM)->text().isEmpty(), line(PYM), "请输入'拼音码'", true},
        {line(YPMC)->text().isEmpty(), line(YPMC), "请输入'药品名称'", true},
        {line(PZWH)->text().isEmpty(), line(PZWH), "请输入'批准文号'", true},
        {line(XSJG)->text().isEmpty(), line(XSJG), "请输入'销售价格'", false},
        {line(SCDW)->text().isEmpty(), line(SCDW), "请输入'生产单位'", false},
        {line(YXQ)->text().isEmpty(), line(YXQ), "请输入'有效期'", false},
        {m_category->currentIndex() < 0, m_category, "请选择'药品类别'", false},
        {m_unit->currentIndex() < 0, m_unit, "请选择'最少销售量单位'", false},
        {!yearsNumeric, line(YXQ), "'有效期'应是数字", true},
        {!priceNumeric, line(XSJG), "'销售价格'应是数字", true},
        {priceNumeric && price->raw() <= 0, line(XSJG), "'销售价格'应大于零！", false},
    };
    // The first refused row in table order ends the check, so one message appears per attempt:
    // with an empty name and a price of 0, only the name is reported.
    for (const Check& c : checks) {
        if (c.refused) {
            refuse(c.field, QString::fromUtf8(c.message), change && c.select);
            return true;
        }
    }
    return false;
}

db::Fields YpzlDialog::drugFields() const
{
    db::Fields fields;
    for (int i = 0; i < BoxCount; ++i) {
        const QString& column = m_boxes.plan(i).column;
        // The price is stored as its raw integer, all other boxes as text. The zero of value_or is
        // not reached through save(), because examIsNull has refused a price that does not
        // convert.
        if (i == XSJG)
            fields.append({column, qlonglong(vb::CCur(m_boxes.text(i)).value_or(Money()).raw())});
        else
            fields.append({column, m_boxes.text(i)});
    }
    return fields;
}

namespace {
YpzlDialog::Written written(catalogue::DrugWrite w)
{
    // Without a default branch a compiler can warn when DrugWrite gains a value that is not
    // handled here. DrugGone leaves the switch and becomes Vanished.
    switch (w) {
    case catalogue::DrugWrite::Done: return YpzlDialog::Written::Done;
    case catalogue::DrugWrite::CategoryGone: return YpzlDialog::Written::CategoryGone;
    case catalogue::DrugWrite::UnitGone: return YpzlDialog::Written::UnitGone;
    case catalogue::DrugWrite::DrugGone: break;
    }
    return YpzlDialog::Written::Vanished;
}
}  // namespace

YpzlDialog::Written YpzlDialog::AddToK_YPZLB()
{
    db::Database& db = state().database();
    // The drug and its two stock rows are one change: all three or none.
    db::Transaction t(db);
    // Another desk may have added the number since it was looked up.
    if (!approvalTaken(line(PZWH)->text()).isEmpty())
        return Written::Refused;
    // Another desk may have deleted the category or the unit since the
    // lists were filled; the drug holds both until it is saved.
    qint64 drug = 0;
    // Carries the callback's own result out of writeUnlessRepeat. The return value below only
    // tells of a repeated number; a deleted category or unit shows up in w.
    auto w = catalogue::DrugWrite::Done;
    // On a server another desk can still save the number between the test
    // and the write; the number's unique index refuses the write then.
    if (!writeUnlessRepeat(db, QStringLiteral("K_YPZLB"), QStringLiteral("PZWH"), m_boxes.text(PZWH), 0, [&] {
            w = catalogue::addDrug(db, drugFields(), m_category->currentData().toLongLong(),
                                   m_unit->currentData().toLongLong(), &drug);
        }))
        return Written::Refused;
    if (w != catalogue::DrugWrite::Done)
        return written(w);
    // Needs the key that addDrug put into `drug`, and runs before the commit so that no drug is
    // saved without its stock rows.
    AddToK_KCB(drug);
    t.commit();
    return Written::Done;
}

void YpzlDialog::AddToK_KCB(qint64 drug)
{
    // Opens no transaction of its own and relies on the caller's. Both rows start with a quantity
    // of 0.
    db::Database& db = state().database();
    db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 0)"), {drug});
    db.execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)"), {drug});
}

YpzlDialog::Written YpzlDialog::EditK_YPZLB()
{
    db::Database& db = state().database();
    db::Transaction t(db);
    // Another desk may have given the number to a drug since it was looked up.
    const QString approval = line(PZWH)->text();
    // An unchanged number skips the lookup. A number loaded with a trailing blank differs once it
    // is trimmed and is looked up, but the drug's own row is left out and does not refuse it.
    if (approval != m_loadedApproval && !approvalTaken(approval).isEmpty())
        return Written::Refused;
    auto w = catalogue::DrugWrite::Done;
    if (!writeUnlessRepeat(db, QStringLiteral("K_YPZLB"), QStringLiteral("PZWH"), m_boxes.text(PZWH), m_row, [&] {
            w = catalogue::changeDrug(db, m_row, drugFields(), m_category->currentData().toLongLong(),
                                      m_unit->currentData().toLongLong());
        }))
        return Written::Refused;
    // Any other result leaves the transaction uncommitted, so a refused change keeps the stored
    // drug as it was.
    if (w == catalogue::DrugWrite::Done)
        t.commit();
    return written(w);
}

void YpzlDialog::ClearValue()
{
    // Only the text boxes are emptied. The two lists keep their choice, which then stands for the
    // next drug.
    m_boxes.clear();
}

void YpzlDialog::save()
{
    // Kept until a write succeeds or the drug turns out to be gone, so each refusal below leads to
    // endSave with the entry still in the window.
    reference::Saved saved = reference::Saved::Kept;
    guarded(this, [&] {
        const QString approval = line(PZWH)->text();
        const bool lookUp = m_mode == Mode::Add || approval != m_loadedApproval;
        // Runs before examIsNull trims the boxes, hence on the text as typed. It gives an early
        // message only; the write repeats the lookup inside its transaction, where the answer
        // counts.
        if (const QString taken = lookUp ? approvalTaken(approval) : QString(); !taken.isEmpty()) {
            refuseApproval(taken);
            return;
        }
        if (examIsNull())
            return;
        const Written result = m_mode == Mode::Add ? AddToK_YPZLB() : EditK_YPZLB();
        // The box has been trimmed by now, so the message shows the number in the form that was to
        // be stored.
        if (result == Written::Refused)
            refuseApproval(line(PZWH)->text());
        if (result == Written::CategoryGone || result == Written::UnitGone)
            refuseGone(result);
        // Vanished: another desk deleted the drug meanwhile.
        if (result == Written::Vanished)
            saved = reference::Saved::Vanished;
        else if (result == Written::Done)
            saved = reference::Saved::Written;
    });
    reference::endSave(*this, saved, m_mode == Mode::Add, [this] { ClearValue(); });
}

void YpzlDialog::editList(bool units)
{
    QComboBox* list = units ? m_unit : m_category;
    // The key is remembered and not the position, because entries may be added, renamed or deleted
    // in the editor.
    const QVariant remembered = list->currentData();
    {
        PickListWindow editor(units ? PickListWindow::units() : PickListWindow::categories(), this);
        if (editor.load())
            editor.exec();
    }
    guarded(this, [&] {
        // The list is filled again even if the editor did not open. The inner block has ended by
        // then, so the editor window is already destroyed.
        fillList(list, units ? QStringLiteral("K_ZSXSLDWB") : QStringLiteral("K_YPLBB"));
        // If the remembered entry was deleted, the choice made by fillList stands: the first entry
        // when adding, none when changing. refuseGone differs and clears the choice in both modes.
        const int at = remembered.isValid() ? list->findData(remembered) : -1;
        if (at >= 0)
            list->setCurrentIndex(at);
    });
}

bool YpzlDialog::eventFilter(QObject* watched, QEvent* e)
{
    // The size is tested first because events can arrive while m_boxes is still being filled, when
    // the approval box may not exist yet.
    if (m_boxes.size() == BoxCount && watched == m_boxes.box(PZWH) && e->type() == QEvent::FocusOut && m_mode == Mode::Add) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Losing the focus to another window or to a popup such as the context menu is not leaving
        // the box. Without this test the error message's own window could set off the check again.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            checkApproval();
        // False passes the event on, so the box still handles its loss of focus itself.
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return BorderlessDialog::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return BorderlessDialog::eventFilter(watched, e);
    auto* widget = qobject_cast<QWidget*>(watched);
    const int at = m_enterOrder.indexOf(widget);
    // The list buttons and the cancel button are not in m_enterOrder, so Enter keeps its ordinary
    // effect on them.
    if (at < 0)
        return BorderlessDialog::eventFilter(watched, e);
    if (widget == m_boxes.box(SM) && (key->modifiers() & Qt::ControlModifier))
        return false;  // the notes box types Ctrl+Enter as a line break
    // Enter on the save button is left to the base class. It is also the last entry, so the step
    // to at + 1 below would have no target.
    if (widget == m_save)
        return BorderlessDialog::eventFilter(watched, e);
    // A line edit selects its text when it gets the focus by Tab, so this reason makes Enter
    // behave the same. Returning true then uses up the key, which would otherwise reach the box
    // and the dialog as well.
    m_enterOrder.at(at + 1)->setFocus(Qt::TabFocusReason);
    return true;
}

}  // namespace his::drugbook
