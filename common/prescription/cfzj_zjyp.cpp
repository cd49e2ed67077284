/*
 * Lets the clerk choose a drug and type a quantity, shows price times quantity at once, and writes
 * the line to the prescription in m_state.CFnbbh. Choosing a drug runs drugDetails, which sets
 * stock and price; a change of the quantity or price box runs quantityCheck, which works out
 * m_amount. The add button runs examSFHF and, only when that passes, AddToCF, which relies on the
 * quantity text examSFHF has rewritten. With m_state.transaction set, the stock change is only
 * noted there; without it, the stock is taken together with the line.
 */
#include "cfzj_zjyp.h"

#include "callmodule.h"
#include "cf.h"
#include "keptpaints.h"
#include "modaltransaction.h"
#include "messagebox.h"
#include "statements.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace his::prescription {

namespace {

// The frame ends at 360 + 1700 = 2060 and the constructor places its quantity row at 2160, so a
// change of the frame's height here has to be matched there.
drugpicker::DrugPickerSetup pickerSetup()
{
    drugpicker::DrugPickerSetup s;
    s.name = QStringLiteral("cfzj_zjyp");
    s.title = QStringLiteral("处方_增加药品");
    s.size = QSize(8505, 4620);
    s.list = QRect(120, 420, 3900, 2600);
    s.match = drugpicker::CodeMatch::Contains;
    s.searchOnEveryFocus = false;
    s.shade = QStringLiteral("#e0e0e0");
    s.framed = true;
    s.frame = QRect(4140, 360, 3640, 1700);
    s.captionX = 20;
    s.captionWidth = 1100;
    s.boxX = 1140;
    s.boxWidth = 2400;
    s.firstY = 180;
    s.step = 380;
    return s;
}

}  // namespace

cfzj_zjyp::cfzj_zjyp(CfState& state, std::function<void()> refresh, QWidget* owner)
    : DrugPicker(state.db(), pickerSetup(), owner), m_state(state), m_refresh(std::move(refresh))
{
    caption(this, QStringLiteral("数量："), ui::twipsRect(4140, 2160, 800, 300));
    m_quantity = new QLineEdit(QStringLiteral("0"), this);
    m_quantity->setObjectName(QStringLiteral("Text5"));
    m_quantity->setGeometry(ui::twipsRect(4960, 2160, 900, 300));
    ui::keepPaints(m_quantity);
    m_unit = shadedBox(this, QStringLiteral("Text6"), ui::twipsRect(5900, 2160, 500, 300));
    m_stockCaption = new QLabel(this);
    m_stockCaption->setObjectName(QStringLiteral("Label_KC"));
    m_stockCaption->setGeometry(ui::twipsRect(6440, 2160, 2000, 300));
    caption(this, QStringLiteral("单价："), ui::twipsRect(4140, 2540, 800, 300));
    m_priceBox = shadedBox(this, QStringLiteral("Text7"), ui::twipsRect(4960, 2540, 900, 300));
    m_perUnit = shadedBox(this, QStringLiteral("Text8"), ui::twipsRect(5900, 2540, 900, 300));
    caption(this, QStringLiteral("金额："), ui::twipsRect(4140, 2920, 800, 300));
    m_amountBox = shadedBox(this, QStringLiteral("Text9"), ui::twipsRect(4960, 2920, 900, 300));
    m_amountBox->setText(QStringLiteral("0"));

    m_add = ui::makeButton(QStringLiteral("增加(A)"), this, QStringLiteral("CommandButton1"));
    m_add->setGeometry(ui::twipsRect(4960, 3800, 1170, 435));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(6400, 3800, 1170, 435));

    setTabOrder(m_search, m_quantity);
    setTabOrder(m_quantity, m_add);
    setTabOrder(m_add, cancel);
    setTabOrder(cancel, m_list);

    // Both boxes lead to the same check, because a typed quantity and the price of a newly chosen
    // drug each change the amount.
    connect(m_quantity, &QLineEdit::textChanged, this, [this] { quantityCheck(); });
    connect(m_priceBox, &QLineEdit::textChanged, this, [this] { quantityCheck(); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (examSFHF())
            AddToCF();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_quantity->installEventFilter(this);
}

// Returning true keeps the point out of the box. Only a typed point is caught: pasted text such as
// 2.7 does not come as that key, so examSFHF still has to deal with fractions.
bool cfzj_zjyp::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_quantity && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->text() == QStringLiteral(".")) {
        ui::error(this, QStringLiteral("药品数量只能输入整数！"));
        m_quantity->setFocus();
        m_quantity->selectAll();
        return true;
    }
    return DrugPicker::eventFilter(watched, e);
}

void cfzj_zjyp::listed(int count)
{
    m_add->setEnabled(count > 0);
}

void cfzj_zjyp::clearDetails()
{
    m_stock = 0;
    m_price = Money();
    m_amount = Money();
    // Without the quantity check the boxes' changes would run.
    const QSignalBlocker quantity(m_quantity), price(m_priceBox);
    m_quantity->setText(QStringLiteral("0"));
    m_unit->setText(QString());
    m_stockCaption->setText(QString());
    // quantityCheck takes an empty price box as the sign that no drug is chosen.
    m_priceBox->setText(QString());
    m_perUnit->setText(QString());
    m_amountBox->setText(QStringLiteral("0"));
}

// m_stock and m_price are set before the price box, since writing the box runs quantityCheck at
// once and that reads both members. A QLineEdit sends no textChanged for an unchanged text, so for
// two drugs of equal price the check is called directly.
void cfzj_zjyp::drugDetails(const db::Query& q)
{
    // What this prescription's lines already take of the drug counts,
    // though it is written only at the save.
    m_stock = q.integer(QStringLiteral("K_KCB.YPSL"));
    // With 50 in stock and 8 units pending, 42 remain to be added. A removed saved line counts as
    // negative, so 5 units removed would give 55.
    if (m_state.transaction)
        m_stock -= m_state.transaction->pendingOf(m_drug);
    const QString unit = q.text(QStringLiteral("K_ZSXSLDWB.MC"));
    m_price = q.money(QStringLiteral("XSJG"));
    m_unit->setText(unit);
    m_perUnit->setText(QStringLiteral("元/") + unit);
    m_stockCaption->setText(QStringLiteral("库存数量为") + QString::number(m_stock) + unit);
    // Writing the price runs the quantity check.
    if (m_priceBox->text() == m_price.toString())
        quantityCheck();
    else
        m_priceBox->setText(m_price.toString());
}

void cfzj_zjyp::refuseQuantity(const QString& text)
{
    ui::error(this, text);
    m_quantity->setFocus();
    m_quantity->selectAll();
}

// The message boxes below run their own event loop, so a box may change while one is open;
// m_checking keeps a second check from starting inside the first.
void cfzj_zjyp::quantityCheck()
{
    if (m_checking)
        return;
    m_checking = true;
    const QString typed = m_quantity->text();
    if (!vb::IsNumeric(typed)) {
        refuseQuantity(QStringLiteral("药品数量请填入数字！"));
    } else if (m_priceBox->text().isEmpty()) {
        ui::error(this, QStringLiteral("请选择药品种类！"));
        m_search->setFocus();
        // A number that CLng cannot hold gives no value and ends in the same refusal as a quantity
        // above the stock.
        m_search->selectAll();
    } else if (const std::optional<qint32> whole = vb::CLng(typed); whole && *whole <= m_stock) {
        if (const std::optional<Money> amount = m_price.times(*whole)) {
            m_amount = *amount;
            m_amountBox->setText(m_amount.toString());
        } else {
            refuseQuantity(amountTooLarge());
        }
    } else {
        refuseQuantity(QStringLiteral("药品数量不足！"));
    }
    m_checking = false;
}

// On true the quantity box holds a plain whole number other than 0. For example 2.7 with a stock
// of 3 rounds to 3, passes the stock test, and is written back as 2.
bool cfzj_zjyp::examSFHF()
{
    m_quantity->setText(vb::Trim(m_quantity->text()));
    if (m_drug == 0) {
        ui::error(this, QStringLiteral("请选择药品种类！"));
        return false;
    }
    // An amount beyond what is stored is refused before anything else is
    // asked: the amount shown then is only the last one that could be worked
    // out (often 0), not this quantity's. The quantity's whole part, which
    // is stored, is never larger than its rounding.
    if (const std::optional<qint32> rounded = vb::CLng(m_quantity->text()); rounded && !m_price.times(*rounded)) {
        refuseQuantity(amountTooLarge());
        return false;
    }
    // The amount can be zero because of the price or because of the quantity. Going on here
    // accepts only a zero price, as a zero quantity is still refused below.
    if (m_amount.isZero()
        && !ui::askYesNo(this, QStringLiteral("金额为零！是否继续？"), QStringLiteral("提示"), ui::Icon::Error, false)) {
        m_quantity->setFocus();
        m_quantity->selectAll();
        return false;
    }
    const std::optional<Money> typed = vb::IsNumeric(m_quantity->text()) ? vb::CCur(m_quantity->text()) : std::nullopt;
    if (!typed) {
        refuseQuantity(QStringLiteral("药品数量请填入数字！"));
        return false;
    }
    if (typed->isZero()) {
        refuseQuantity(QStringLiteral("药品数量不能为零！"));
        return false;
    }
    // The stock is compared with the rounded quantity, not the whole part: 3.7 against a stock of
    // 3 counts as 4 and is refused.
    const std::optional<qint32> rounded = vb::CLng(m_quantity->text());
    if (!rounded || *rounded > m_stock) {
        refuseQuantity(QStringLiteral("药品数量不足！"));
        return false;
    }
    // The fraction is dropped; the amount follows through the quantity check.
    // A quantity is whole and never 0, also when only the fraction made it so.
    const qint64 whole = typed->raw() / Money::Scale;
    // Reached by a quantity such as 0.7, which is not zero above and rounds to 1 for the stock
    // test, but has the whole part 0.
    if (whole == 0) {
        refuseQuantity(QStringLiteral("药品数量不能为零！"));
        return false;
    }
    m_quantity->setText(QString::number(whole));
    return true;
}

// The limit in the text is the largest signed 64-bit integer, 9223372036854775807, counted in
// ten-thousandths.
QString cfzj_zjyp::amountTooLarge()
{
    return QStringLiteral("金额超出范围！金额（单价乘以药品数量）最大为922337203685477.5807元。");
}

// True when the open prescription already has a line of this drug. It gives AddToCF an early
// answer; addDrugLine can still report a duplicate.
bool cfzj_zjyp::GetSFCZ(qint64 YPZL_NBBH)
{
    return m_state.db().exists(QStringLiteral("SELECT 1 FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = ?"),
                               {m_state.CFnbbh, YPZL_NBBH});
}

// The database work only records its outcome in the locals, and the messages are shown after
// guarded has returned, so no transaction step stays open while the clerk reads.
void cfzj_zjyp::AddToCF()
{
    // toLongLong gives 0 for text that is not a plain integer, such as 2.7, so examSFHF must have
    // rewritten the box first.
    const qint64 quantity = m_quantity->text().toLongLong();
    const Money amount = m_price * quantity;
    bool duplicate = false;
    LineChange change = LineChange::Done;
    std::optional<stock::ShortStock> shortStock;
    const bool added = guarded(this, [&] {
        if (GetSFCZ(m_drug)) {
            duplicate = true;
            return;
        }
        db::Database& db = m_state.db();
        // Every return before step.commit() drops the step, so a line whose stock could not be
        // taken is not left behind.
        db::Transaction step(db);
        change = addDrugLine(db, m_state.CFnbbh, m_drug, quantity, amount);
        // Another desk may have added the drug to the prescription since.
        duplicate = change == LineChange::Duplicate;
        if (change != LineChange::Done)
            return;
        // Outside an editing transaction the stock is taken at once.
        if (!m_state.transaction) {
            try {
                // ShortStock is caught here so that it is told as a refused quantity, with the
                // dialog kept open for another number.
                stock::take(db, {{m_drug, quantity}});
            } catch (const stock::ShortStock& e) {
                shortStock = e;
                return;
            }
        }
        step.commit();
        // Noted only after the commit, so that the pending stock counts no line that was not
        // written.
        if (m_state.transaction)
            m_state.transaction->lineAdded(m_drug, quantity);
    });
    if (duplicate) {
        ui::error(this, QStringLiteral("该处方已有此种药品！"));
        m_search->setFocus();
        searchIfChanged();
        m_search->clear();
        return;
    }
    // After a failure change may still read Done, so this test has to come before change is relied
    // on.
    if (!added)
        return;
    if (change == LineChange::PrescriptionGone) {
        tellGone(this, m_state);
        reject();
        return;
    }
    if (change == LineChange::BeyondRange) {
        refuseQuantity(beyondRangeMessage());
        return;
    }
    if (change == LineChange::DrugGone) {
        ui::error(this, QStringLiteral("该药品已被另一个工作台删除！"));
        m_search->setFocus();
        // The text in the box may be the one the list was filled for, and searchIfChanged would
        // then keep the deleted drug listed; search reads the list again.
        search();
        m_search->clear();
        return;
    }
    if (shortStock) {
        refuseQuantity(shortStock->message());
        return;
    }
    m_search->setFocus();
    searchIfChanged();
    m_search->clear();
    m_quantity->setText(QStringLiteral("0"));
    // Calling an empty std::function throws, so a dialog built without a refresh skips it.
    if (m_refresh)
        m_refresh();
}

}  // namespace his::prescription
