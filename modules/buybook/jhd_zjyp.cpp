/*
 * Builds the entry window for drug lines of the current receipt and adds them one at a time.
 * Editing the quantity or price runs amountChanged, which keeps the shown amount in step. The add
 * button runs examJHYP, then AddToJHD, then empties the boxes, searches again and calls the
 * refresh callback. That order matters: AddToJHD dereferences the parsed numbers without a test of
 * its own. m_state carries the receipt's key, the stock changes still to be made and the flag for
 * a vanished receipt.
 */
#include "jhd_zjyp.h"

#include "receipt.h"

#include "callmodule.h"
#include "clock.h"
#include "condition.h"
#include "datebox.h"
#include "messagebox.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>

namespace his::buybook {

namespace {

QLineEdit* entryBox(QWidget* parent, const QString& name, int maxLength, const QRect& r)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(maxLength);
    box->setGeometry(r);
    return box;
}

QFrame* blueFrame(QWidget* parent, const QString& name, const QRect& r)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector uses the object name, so the border applies to this frame alone.
    frame->setStyleSheet(QStringLiteral("#%1 { border: 1px solid blue; border-radius: 8px; }").arg(name));
    frame->setGeometry(r);
    // Puts the frame beneath its siblings, so that boxes created earlier are not covered by it.
    frame->lower();
    return frame;
}

QDateEdit* datePicker(QWidget* parent, const QString& name, const QRect& r)
{
    auto* d = new ui::DateBox(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setGeometry(r);
    return d;
}

// In twips: the boxes start at 4200 + 1100 + 40 = 5340 and the widest end at 8940, inside the blue
// frames, which end at 4140 + 5100 = 9240.
constexpr int CaptionX = 4200, CaptionWidth = 1100, BoxX = CaptionX + CaptionWidth + 40, BoxWidth = 3600;

drugpicker::DrugPickerSetup pickerSetup()
{
    drugpicker::DrugPickerSetup s;
    s.name = QStringLiteral("jhd_zjyp");
    s.title = QStringLiteral("进货单-增加药品");
    s.size = QSize(9360, 5340);
    s.list = QRect(120, 420, 3900, 4700);
    s.match = drugpicker::CodeMatch::BeginsWith;
    s.searchOnEveryFocus = true;
    s.shade = QStringLiteral("#ffffe1");
    s.framed = false;
    s.captionX = CaptionX;
    s.captionWidth = CaptionWidth;
    s.boxX = BoxX;
    s.boxWidth = BoxWidth;
    s.firstY = 440;
    s.step = 360;
    return s;
}

}  // namespace

// The window keeps a reference to state, which must outlive it. refresh may be empty and is tested
// before its call.
jhd_zjyp::jhd_zjyp(BuyState& state, std::function<void()> refresh, QWidget* owner)
    : DrugPicker(state.db(), pickerSetup(), owner), m_state(state), m_refresh(std::move(refresh))
{
    blueFrame(this, QStringLiteral("Shape1"), ui::twipsRect(4140, 360, 5100, 1600));
    blueFrame(this, QStringLiteral("Shape2"), ui::twipsRect(4140, 2060, 5100, 2580));
    placeLineBoxes();
    auto* add = ui::makeButton(QStringLiteral("增加(A)"), this, QStringLiteral("CommandButton1"));
    add->setGeometry(ui::twipsRect(5600, 4760, 1170, 435));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(7200, 4760, 1170, 435));

    // Set before the textChanged connections below. Otherwise the first setText would run
    // amountChanged while the price box is still empty and bring up a refusal.
    m_quantity->setText(QStringLiteral("0"));
    m_price->setText(QStringLiteral("0"));
    m_amount->setText(QStringLiteral("0"));
    m_made->setDate(clock::today());
    m_expires->setDate(clock::today());

    // Each call places its second widget directly after its first, so the chain has to be built
    // from front to back.
    setTabOrder(m_search, m_list);
    setTabOrder(m_list, m_quantity);
    setTabOrder(m_quantity, m_price);
    setTabOrder(m_price, m_made);
    setTabOrder(m_made, m_expires);
    setTabOrder(m_expires, m_batch);
    setTabOrder(m_batch, m_notes);
    setTabOrder(m_notes, add);
    setTabOrder(add, cancel);

    connect(m_quantity, &QLineEdit::textChanged, this, [this] { amountChanged(m_quantity); });
    connect(m_price, &QLineEdit::textChanged, this, [this] { amountChanged(m_price); });
    connect(add, &QPushButton::clicked, this, [this] {
        if (!examJHYP())
            return;
        // False keeps the entries for correction. True also covers lines that were not added, so
        // the gone flag is looked at separately.
        if (!AddToJHD())
            return;
        if (m_state.gone) {
            reject();
            return;
        }
        ClearAll();
        m_search->setFocus();
        // ClearAll empties the search box with its signals blocked, so the list is asked for here.
        search();
        if (m_refresh)
            m_refresh();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Creates the boxes the constructor fills and connects, so it must run before both. The rows are
// 360 twips apart, and the last ends at 4600, just inside the lower frame's end at 4640.
void jhd_zjyp::placeLineBoxes()
{
    const int x = CaptionX, cap = CaptionWidth, v = BoxX;
    caption(this, QStringLiteral("进货数量："), ui::twipsRect(x, 2140, cap, 300));
    m_quantity = entryBox(this, QStringLiteral("Text6"), 50, ui::twipsRect(v, 2140, 1500, 300));
    m_unit = shadedBox(this, QStringLiteral("Text10"), ui::twipsRect(v + 1560, 2140, 1000, 300));
    caption(this, QStringLiteral("进货单价："), ui::twipsRect(x, 2500, cap, 300));
    m_price = entryBox(this, QStringLiteral("Text8"), 50, ui::twipsRect(v, 2500, 1500, 300));
    m_perUnit = shadedBox(this, QStringLiteral("Text11"), ui::twipsRect(v + 1560, 2500, 1000, 300));
    caption(this, QStringLiteral("总金额："), ui::twipsRect(x, 2860, cap, 300));
    m_amount = shadedBox(this, QStringLiteral("Text7"), ui::twipsRect(v, 2860, 1500, 300));
    auto* yuan = new QLabel(QStringLiteral("元"), this);
    yuan->setGeometry(ui::twipsRect(v + 1560, 2860, 300, 300));
    caption(this, QStringLiteral("生产日期："), ui::twipsRect(x, 3220, cap, 300));
    m_made = datePicker(this, QStringLiteral("DTPicker2"), ui::twipsRect(v, 3220, 1500, 300));
    caption(this, QStringLiteral("有效期至："), ui::twipsRect(x, 3580, cap, 300));
    m_expires = datePicker(this, QStringLiteral("DTPicker3"), ui::twipsRect(v, 3580, 1500, 300));
    caption(this, QStringLiteral("生产批号："), ui::twipsRect(x, 3940, cap, 300));
    m_batch = entryBox(this, QStringLiteral("Text9"), 50, ui::twipsRect(v, 3940, BoxWidth, 300));
    caption(this, QStringLiteral("说明："), ui::twipsRect(x, 4300, cap, 300));
    m_notes = entryBox(this, QStringLiteral("Text12"), 100, ui::twipsRect(v, 4300, BoxWidth, 300));
}

// The unit goes into two boxes, since quantity and price both refer to it: a drug sold by 盒 shows
// 盒 beside the quantity and 元/盒 beside the price.
void jhd_zjyp::drugDetails(const db::Query& q)
{
    const QString unit = q.text(QStringLiteral("K_ZSXSLDWB.MC"));
    m_unit->setText(unit);
    m_perUnit->setText(QStringLiteral("元/") + unit);
}

QString jhd_zjyp::quantityTooLarge() { return QStringLiteral("进货数量超出范围！进货数量最大为2147483647。"); }

QString jhd_zjyp::priceTooLarge() { return QStringLiteral("进货单价超出范围！金额最大为922337203685477.5807元。"); }

QString jhd_zjyp::amountTooLarge()
{
    return QStringLiteral("总金额超出范围！总金额（进货单价乘以进货数量）最大为922337203685477.5807元。");
}

// The message comes first and the focus after it, so the clerk lands in the box at fault. Selected
// text is replaced by the next key typed; callers pass false for an empty box, where there is
// nothing to select.
void jhd_zjyp::refuse(const QString& text, QLineEdit* box, bool select)
{
    ui::error(this, text);
    box->setFocus();
    if (select)
        box->selectAll();
}

// Each parsed value is empty for one of two reasons, not a number or out of range, and IsNumeric
// is asked again to choose the message. When both boxes are wrong only the quantity is reported. A
// quantity of 3 at 2.5 shows 7.5.
void jhd_zjyp::amountChanged(QLineEdit* edited)
{
    if (m_checking)
        return;
    // Held while a message is shown, so that a change of text arriving meanwhile does not start a
    // second check.
    m_checking = true;
    const QString quantity = m_quantity->text();
    const QString price = m_price->text();
    const std::optional<qint32> whole = vb::IsNumeric(quantity) ? vb::CLng(quantity) : std::nullopt;
    const std::optional<Money> unitPrice = vb::IsNumeric(price) ? vb::CCur(price) : std::nullopt;
    if (whole && unitPrice) {
        // times is empty when the product leaves the range of Money, as 922337203685477.5807 times
        // 2 does.
        if (const std::optional<Money> amount = unitPrice->times(*whole)) {
            m_amount->setText(amount->toString());
        } else {
            m_amount->clear();
            refuse(amountTooLarge(), edited);
        }
    } else if (!whole) {
        refuse(vb::IsNumeric(quantity) ? quantityTooLarge() : QStringLiteral("进货数量应为数字！"), m_quantity);
    } else {
        refuse(vb::IsNumeric(price) ? priceTooLarge() : QStringLiteral("进货单价应为数字！"), m_price);
    }
    m_checking = false;
}

// Stops at the first failed test. Empty and unreadable values come first, because the later tests
// dereference whole and price; the questions about zero follow, then sign, whole number and range
// of the product.
bool jhd_zjyp::examJHYP()
{
    // The name box is tested, but the focus goes to the search box, where a drug is looked up.
    if (m_name->text().isEmpty()) {
        refuse(QStringLiteral("请输入'药品种类'"), m_search);
        return false;
    }
    if (m_quantity->text().isEmpty()) {
        refuse(QStringLiteral("请输入'进货数量'"), m_quantity, false);
        return false;
    }
    if (m_price->text().isEmpty()) {
        refuse(QStringLiteral("请输入'进货单价'"), m_price, false);
        return false;
    }
    const std::optional<qint32> whole = vb::IsNumeric(m_quantity->text()) ? vb::CLng(m_quantity->text()) : std::nullopt;
    if (!whole) {
        refuse(vb::IsNumeric(m_quantity->text()) ? quantityTooLarge() : QStringLiteral("'进货数量'应为数字"), m_quantity);
        return false;
    }
    const std::optional<Money> price = vb::IsNumeric(m_price->text()) ? vb::CCur(m_price->text()) : std::nullopt;
    if (!price) {
        refuse(vb::IsNumeric(m_price->text()) ? priceTooLarge() : QStringLiteral("'进货单价'应为数字"), m_price);
        return false;
    }
    // The boxes start at 0, so one left untouched is asked about here. A zero the clerk confirms
    // goes on as a valid value.
    if (m_quantity->text() == QStringLiteral("0")
        && !ui::askYesNo(this, QStringLiteral("'进货数量'为零！是否继续？"), QStringLiteral("提示"), ui::Icon::Error, true)) {
        m_quantity->setFocus();
        m_quantity->selectAll();
        return false;
    }
    if (m_price->text() == QStringLiteral("0")
        && !ui::askYesNo(this, QStringLiteral("'进货单价'为零！是否继续？"), QStringLiteral("提示"), ui::Icon::Error, true)) {
        m_price->setFocus();
        m_price->selectAll();
        return false;
    }
    // Read again as Money, which keeps the fraction that whole has lost: -0.4 as a whole number is
    // 0 and would hide its sign.
    const std::optional<Money> quantity = vb::CCur(m_quantity->text());
    if (!quantity || *quantity < Money()) {
        refuse(QStringLiteral("进货数量应为正数！"), m_quantity);
        return false;
    }
    if (*price < Money()) {
        refuse(QStringLiteral("进货单价应为正数！"), m_price);
        return false;
    }
    // Stock is kept in whole smallest sales units.
    if (*quantity != Money::fromRaw(qint64(*whole) * 10000)) {
        // Raw Money counts ten-thousandths, so 12 is 120000 and matches. 2.5 is 25000, which is
        // neither 20000 nor 30000, and ends here whichever way it was rounded.
        refuse(QStringLiteral("进货数量应为整数！"), m_quantity);
        return false;
    }
    // The line amount must be one the data file can hold.
    if (!price->times(*whole)) {
        // With this case refused, AddToJHD can multiply price and quantity without testing the
        // range again.
        refuse(amountTooLarge(), m_price);
        return false;
    }
    return true;
}

// True tells the caller that the boxes may be emptied, not that a line was written. Only an amount
// beyond range returns false, since the clerk can mend that by another price or quantity.
bool jhd_zjyp::AddToJHD()
{
    receipt::LineChange change = receipt::LineChange::Done;
    receipt::Line line;
    const bool written = guarded(this, [&] {
        line.drug = m_drug;
        line.quantity = *vb::CLng(m_quantity->text());
        // Worked out from the price and quantity, not read from the amount box, which only
        // displays: 2.5 times 3 gives 7.5.
        line.amount = *vb::CCur(m_price->text()) * line.quantity;
        line.SCRQ = m_made->date().toString(Qt::ISODate);
        line.YXQZ = m_expires->date().toString(Qt::ISODate);
        line.SCPH = m_batch->text();
        line.SM = m_notes->text();
        change = receipt::addLine(m_state.db(), m_state.CurrentJHJL_NBBH, line);
    });
    if (!written)
        return true;
    switch (change) {
    case receipt::LineChange::Done:
        // The stock is raised at the sheet's save.
        m_state.stockChanges.append({line.drug, line.quantity});
        break;
    case receipt::LineChange::Duplicate:
        ui::error(this, QStringLiteral("该进货单已有此种药品！"), QStringLiteral("提示！"));
        break;
    case receipt::LineChange::DrugGone:
        ui::error(this, QStringLiteral("该药品已被另一个工作台删除！"));
        break;
    case receipt::LineChange::BeyondRange:
        refuse(receipt::beyondRangeMessage(), m_price);
        return false;
    case receipt::LineChange::ReceiptGone:
        // The add button's handler reads this flag after the return and closes the window.
        m_state.gone = true;
        ui::error(this, QString::fromUtf8(kReceiptGone));
        break;
    }
    return true;
}

void jhd_zjyp::ClearAll()
{
    const QSignalBlocker block(m_search);
    // Keeps the setText calls below from running amountChanged on boxes that are only half reset.
    m_checking = true;
    // The two date boxes are not reset, so the next line starts with the dates of the last one.
    for (QLineEdit* box : {m_search, m_name, m_approval, m_maker, m_batch, m_unit, m_perUnit, m_notes})
        box->clear();
    m_quantity->setText(QStringLiteral("0"));
    m_amount->setText(QStringLiteral("0"));
    m_price->setText(QStringLiteral("0"));
    m_checking = false;
    // Forgets the chosen drug together with its name, so the next line cannot carry the previous
    // key.
    m_drug = 0;
}

}  // namespace his::buybook
