/*
 * Shows one prescription in a modal sheet and lets the clerk change, pay and save it. The button
 * handlers check that the prescription still exists, do their work under guard() and end in
 * Form_Activate, which reads the header and lines with one query and refills the labels, grids and
 * totals. The handlers share m_state, whose CFnbbh names the prescription and whose transaction,
 * when there is one, holds the unsaved work. Saving goes through commitSheet, and the sheet closes
 * with accept() only when that succeeds. A prescription found deleted leads to closeGone instead,
 * which tells the clerk and queues the close.
 */
#include "cf.h"

#include "callmodule.h"
#include "cf_cfxx.h"
#include "cf_zldy.h"
#include "cfgrids.h"
#include "cfzj_zjyp.h"
#include "messagebox.h"
#include "modaltransaction.h"
#include "mzjfd_zjjf.h"
#include "pictures.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "sk.h"
#include "twips.h"
#include "widgets.h"

#include <QDate>
#include <QMetaObject>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <optional>

namespace his::prescription {

const QString kPrescriptionGone = QStringLiteral("该处方已被另一个工作台删除！\n所做的修改没有保存。");

void tellGone(QWidget* window, CfState& state)
{
    // The flag lives in the transaction, so the sheet and its child dialogs share it: whichever
    // finds the deletion first tells the clerk, and later finds are silent. Without a transaction
    // there is nowhere to remember it, and the message shows each time.
    if (state.transaction && state.transaction->goneTold)
        return;
    if (state.transaction)
        state.transaction->goneTold = true;
    ui::error(window, kPrescriptionGone);
}

namespace {

// The key serves as the value label's object name, as its key in m_values and as the argument of
// caption(), so renaming one means changing those lookups too.
struct HeaderField {
    const char* key;
    const char* caption;
};
// Three rows of four, in reading order.
const HeaderField kHeader[] = {
    {"CFBH", "处方编号："}, {"KJQ", "所属会计期："}, {"RQ", "处方日期："},   {"BYXM", "病员姓名："},
    {"BYXB", "病员性别："}, {"BYNL", "病员年龄："},  {"YSJE", "应收金额："}, {"KSMC", "科室名称："},
    {"YSXM", "医生姓名："}, {"SKZT", "收款状态："},  {"SFJE", "实收金额："},
};
// Twips per column, caption then value. From a left edge of 120 the four columns start at 120,
// 2120, 4620 and 6970, and the last ends at 9000, which leaves a margin of 120 in the 9120 wide
// sheet.
const int kCaptionWidth[] = {950, 1100, 950, 950};
const int kValueWidth[] = {1050, 1400, 1400, 1080};

QLabel* blockTitle(QWidget* parent, const QString& text, const QString& name, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(ui::systemFont(10.5));
    label->setGeometry(ui::twipsRect(left, top, 1400, 330));
    return label;
}

// A label's text in `colour`. Through its palette rather than a style
// sheet, which looks the same but costs a style of its own per label: the
// sheet has two dozen of them.
void colourText(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// The zero is a placeholder until the first Form_Activate writes the real subtotal.
QLabel* subtotal(QWidget* parent, const QString& name, int left, int top)
{
    auto* label = new QLabel(QStringLiteral("￥0"), parent);
    label->setObjectName(name);
    QFont f = ui::systemFont(10.5);
    f.setUnderline(true);
    label->setFont(f);
    colourText(label, Qt::red);
    label->setGeometry(ui::twipsRect(left, top, 2000, 330));
    return label;
}

}  // namespace

cf::cf(CfState& state, QWidget* owner) : BorderlessDialog(owner), m_state(state)
{
    setObjectName(QStringLiteral("cf"));
    setWindowTitle(QStringLiteral("处方"));
    if (!owner)
        setWindowFlag(Qt::Tool);
    setFixedSize(ui::twipsSize(9120, 8100));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    // The seventh field, YSJE, has i = 6: row 1, column 2, so its caption starts at left 4620 and
    // top 750, and its value 950 further right.
    for (int i = 0; i < int(std::size(kHeader)); ++i) {
        const int row = i / 4, col = i % 4;
        int left = 120;
        for (int c = 0; c < col; ++c)
            left += kCaptionWidth[c] + kValueWidth[c];
        const int top = 420 + row * 330;
        auto* caption = new QLabel(QString::fromUtf8(kHeader[i].caption), this);
        caption->setObjectName(QStringLiteral("Caption_") + QLatin1String(kHeader[i].key));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        colourText(caption, Qt::blue);
        caption->setGeometry(ui::twipsRect(left, top, kCaptionWidth[col], 330));
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(kHeader[i].key));
        colourText(value, Qt::blue);
        value->setGeometry(ui::twipsRect(left + kCaptionWidth[col], top, kValueWidth[col], 330));
        // Form_Activate and AddToCFXX call setText on what they look up here, and a key that is
        // not in the hash gives a null pointer, so the keys they name must stay in kHeader.
        m_values.insert(QLatin1String(kHeader[i].key), value);
    }

    // The five top buttons get no place here: placeTopButtons is virtual, and a call from this
    // constructor would not reach a derived class's version. showEvent places them.
    m_details = ui::makeButton(QStringLiteral("处方信息"), this, QStringLiteral("Command1"));
    m_pay = ui::makeButton(QStringLiteral("收款(P)"), this, QStringLiteral("Command2"));
    m_save = ui::makeButton(QStringLiteral("保存(S)"), this, QStringLiteral("Command3"));
    m_layout = ui::makeButton(QStringLiteral("整理打印"), this, QStringLiteral("Command4"));
    m_close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("Command5"));

    blockTitle(this, QStringLiteral("药品"), QStringLiteral("Label_YP"), 120, 2040);
    m_drugTotal = subtotal(this, QStringLiteral("YPXJ"), 720, 2040);
    m_addDrug = ui::makeButton(QStringLiteral("增加药品(A)"), this, QStringLiteral("Command6"));
    m_removeDrug = ui::makeButton(QStringLiteral("减少药品(R)"), this, QStringLiteral("Command7"));
    m_drugs = new SheetGrid(this);
    m_drugs->setObjectName(QStringLiteral("F1Book1"));
    m_drugs->setGeometry(ui::twipsRect(120, 2460, 8880, 2400));

    blockTitle(this, QStringLiteral("其他收费项目"), QStringLiteral("Label_JF"), 120, 4980);
    m_feeTotal = subtotal(this, QStringLiteral("JFXJ"), 1560, 4980);
    m_addFee = ui::makeButton(QStringLiteral("增加收费(Z)"), this, QStringLiteral("Command8"));
    m_removeFee = ui::makeButton(QStringLiteral("减少收费(D)"), this, QStringLiteral("Command9"));
    m_fees = new SheetGrid(this);
    m_fees->setObjectName(QStringLiteral("F1Book2"));
    m_fees->setGeometry(ui::twipsRect(120, 5400, 8880, 2580));
    m_addDrug->setGeometry(ui::twipsRect(5400, 1990, 1500, 400));
    m_removeDrug->setGeometry(ui::twipsRect(7000, 1990, 1500, 400));
    m_addFee->setGeometry(ui::twipsRect(5400, 4930, 1500, 400));
    m_removeFee->setGeometry(ui::twipsRect(7000, 4930, 1500, 400));
    connectButtons();

    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

void cf::connectButtons()
{
    // The lambda calls showDetails through the virtual table, so a derived sheet can open its own
    // dialog behind the same existence check.
    connect(m_details, &QPushButton::clicked, this, [this] {
        if (stillThere())
            showDetails();
    });
    connect(m_pay, &QPushButton::clicked, this, [this] { payment(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(m_layout, &QPushButton::clicked, this, [this] {
        if (stillThere())
            showLayout();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addDrug, &QPushButton::clicked, this, [this] {
        // One drug dialog for the sheet's life, each opening started afresh:
        // made, laid out and shown the first time only.
        if (!m_drugLines) {
            if (!stillThere())
                return;
            // The sheet is the dialog's parent and so owns it. The callback refreshes the sheet
            // and thereby raises m_refreshes, which execLines compares.
            m_drugLines = new cfzj_zjyp(m_state, [this] { Form_Activate(); }, this);
        } else {
            m_drugLines->startAfresh();
            // Whether the prescription is still there, read with the list's
            // first screen before the dialog shows.
            QVariant there;
            // The existence count is handed to listFirst so that both come back from one read. A
            // failed read ends the click here, with the dialog left unshown.
            if (!guard([&] {
                    there = m_drugLines->listFirst(QStringLiteral("SELECT count(*) FROM M_CF WHERE NBBH = ?"),
                                                   {m_state.CFnbbh});
                }))
                return;
            if (there.isNull()) {
                // Not read with the list (every drug read at once, or no drug).
                if (!stillThere())
                    return;
            } else if (there.toLongLong() == 0) {
                closeGone();
                return;
            }
        }
        execLines(*m_drugLines);
    });
    connect(m_removeDrug, &QPushButton::clicked, this, [this] { removeDrugLine(); });
    connect(m_addFee, &QPushButton::clicked, this, [this] {
        // Unlike the drug dialog this one is built afresh for each click and destroyed when the
        // handler returns.
        mzjfd_zjjf lines(m_state, [this] { Form_Activate(); }, this);
        // Whether the prescription is still there, read with the fee items.
        bool there = true;
        if (!guard([&] { there = lines.listItems(m_state.CFnbbh); }))
            return;
        if (!there) {
            closeGone();
            return;
        }
        execLines(lines);
    });
    connect(m_removeFee, &QPushButton::clicked, this, [this] { removeFeeLine(); });
}

// Tests the right only. It is to be called before exec(), and the prescription itself is first
// read when the sheet shows.
bool cf::load() { return requireRight(nullptr, *m_state.module, Right::Prescribe); }

void cf::showDetails()
{
    // When the details cannot be loaded the dialog is not shown, and the sheet is not refreshed
    // either, as nothing has changed.
    cf_cfxx details(m_state, this);
    if (details.load())
        execChild(details);
}

void cf::showLayout()
{
    cf_zldy layout(*this);
    execChild(layout);
}

void cf::placeTopButtons() { placeTopRow({m_details, m_pay, m_save, m_layout, m_close}); }

void cf::placeTopRow(std::initializer_list<QPushButton*> buttons)
{
    // Buttons are 1200 wide on a step of 1320, which leaves gaps of 120: five of them start at
    // 120, 1440, 2760, 4080 and 5400.
    int left = 120;
    for (QPushButton* b : buttons) {
        b->setGeometry(ui::twipsRect(left, 1470, 1200, 435));
        left += 1320;
    }
}

void cf::showEvent(QShowEvent* e)
{
    // Done before the base class handles the event, so the buttons are in place when the sheet
    // appears.
    if (!m_shown)
        placeTopButtons();
    BorderlessDialog::showEvent(e);
    if (!m_shown) {
        // Set before the read, so that a further show event arriving while it runs does not start
        // a second one.
        m_shown = true;
        Form_Activate();
    }
}

void cf::execChild(QDialog& child)
{
    child.exec();
    Form_Activate();
}

void cf::execLines(QDialog& child)
{
    // If the count is 4 before and 6 after, the dialog has refreshed the sheet twice and no read
    // is needed. If it is still 4, the sheet is read once now.
    const int refreshed = m_refreshes;
    child.exec();
    if (m_refreshes == refreshed)
        Form_Activate();
}

// Returns before the sheet has closed, because the reject waits for the event loop. Callers must
// therefore return at once and not go on working with the prescription.
void cf::closeGone()
{
    tellGone(this, m_state);
    // Queued: the sheet may be showing or inside a handler of its own.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

bool cf::guard(const std::function<void()>& work)
{
    ModalTransaction* t = m_state.transaction;
    if (!t)
        return guarded(this, work);
    // The result says only whether the work ran through. Whether the transaction survived is a
    // separate question, asked after success and failure alike.
    const bool ran = t->guard(this, work);
    // Queued: the sheet may be showing or inside a handler of its own.
    if (t->ended())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return ran;
}

bool cf::stillThere()
{
    // A read that fails gives false without closeGone: failing to find out is not the same as
    // finding the prescription deleted.
    bool there = true;
    if (!guard([&] { there = prescriptionExists(m_state.db(), m_state.CFnbbh); }))
        return false;
    if (!there)
        closeGone();
    return there;
}

bool cf::commitSheet(const std::function<void(db::Database&)>& write)
{
    ModalTransaction* t = m_state.transaction;
    // Without an editing transaction there is nothing to commit: the flag is set, the save counts
    // as done, and `write` is not run.
    if (!t) {
        m_state.SavedFlag = true;
        return true;
    }
    Hold hold = Hold::Held;
    std::optional<stock::ShortStock> shortStock;
    const bool written = t->guard(this, [&] {
        // The shortage is caught inside the work, so guard() sees a normal return and `written` is
        // true. The shortage must then be tested before `hold`, which still has its initial Held.
        try {
            hold = writeSave(m_state.db(), m_state.CFnbbh, t->stockChanges(), write, t->created);
        } catch (const stock::ShortStock& e) {
            shortStock = e;
        }
    });
    // Asked before `written`, since a lost transaction must close the sheet, while other failures
    // leave it open for another try.
    if (t->ended()) {
        // The transaction is gone (the connection to the server was lost):
        // nothing of the sheet is left.
        reject();
        return false;
    }
    if (!written)
        return false;
    if (shortStock) {
        ui::error(this, shortStock->message());
        return false;
    }
    if (hold == Hold::Gone) {
        closeGone();
        return false;
    }
    if (hold == Hold::Settled) {
        ui::error(this, QStringLiteral("拥有该处方的病人已结账！不能保存！"));
        // Reads the sheet again so that it shows the prescription as it now stands beside the
        // refusal.
        Form_Activate();
        return false;
    }
    // Reached only after writeSave has run through with the prescription held; a shortage, a
    // deletion or a settled patient has returned above.
    t->stockWritten();
    if (t->save(this))
        return true;
    // The engine ended the transaction: nothing of the sheet is left. Else
    // the commit failed and the sheet stays open with its work.
    if (t->ended())
        reject();
    return false;
}

QString cf::caption(const QString& field) const
{
    // An unknown field gives a null label and so an empty string, not an error.
    const QLabel* label = m_values.value(field);
    return label ? label->text() : QString();
}

void cf::Form_Activate()
{
    // Counted before the read, so a refresh that fails counts too and execLines does not repeat
    // it.
    ++m_refreshes;
    bool gone = false;
    guard([&] {
        // The header and the lines in one read: on a server each read is a
        // round trip, and one statement sees them as of one moment.
        db::Query q = readSheet();
        // On false the labels, grids and totals keep their earlier values. The message waits until
        // guard() has returned, so no dialog opens in the middle of the read.
        if (!AddToCFXX(q)) {
            gone = true;
            return;
        }
        // Takes the query as AddToCFXX left it, on its first row. Another next() in between would
        // lose a line.
        const LineTotals totals = fillLineGrids(*m_drugs, *m_fees, q);
        m_drugTotal->setText(QStringLiteral("￥") + totals.drugs.toString());
        m_feeTotal->setText(QStringLiteral("￥") + totals.fees.toString());
        // The amount due is the sum of the two subtotals just shown, not a stored column: drugs of
        // 12.50 and fees of 5.00 give 17.50.
        m_values.value(QStringLiteral("YSJE"))->setText((totals.drugs + totals.fees).toString());
    });
    if (gone)
        closeGone();
}

// The outer joins keep the prescription's row when a joined record is missing, so an empty result
// can only mean that the prescription itself is gone. The number is bound three times: the last is
// for the WHERE here, the first two for placeholders inside the line grid pieces, so a change to
// those pieces must be matched in this list.
db::Query cf::readSheet()
{
    // The header with its patient, department and doctor, and a row per
    // line: the sheet refreshes after every line. A patient, department or
    // doctor no longer there shows as each read alone would: the patient's
    // fields as they were, the names empty.
    return m_state.db().query(
        QStringLiteral("SELECT c.RQ, c.NF, c.YF, c.RF, c.SKFS, c.SFJE, b.NBBH AS BY_NBBH, b.BYXM, b.BYXB, b.BYNL, "
                       "k.KSMC, y.YSXM, ") +
            lineGridsColumns() +
            QStringLiteral(" FROM M_CF AS c LEFT JOIN M_BYB AS b ON b.NBBH = c.BY_NBBH "
                           "LEFT JOIN M_KSXXB AS k ON k.NBBH = c.KSXX_NBBH LEFT JOIN M_YSXXB AS y ON y.NBBH = c.YSXX_NBBH ") +
            lineGridsJoin() + QStringLiteral(" WHERE c.NBBH = ? ") + lineGridsOrder(),
        {m_state.CFnbbh, m_state.CFnbbh, m_state.CFnbbh});
}

bool cf::AddToCFXX(db::Query& q)
{
    if (!q.next())
        return false;
    // Null here means that the join found no patient; the three patient labels then keep their
    // text.
    if (!q.value(QStringLiteral("BY_NBBH")).isNull()) {
        m_values.value(QStringLiteral("BYXM"))->setText(q.text(QStringLiteral("BYXM")));
        m_values.value(QStringLiteral("BYXB"))->setText(q.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男")
                                                                                               : QStringLiteral("女"));
        m_values.value(QStringLiteral("BYNL"))->setText(q.text(QStringLiteral("BYNL")));
    }
    m_values.value(QStringLiteral("KSMC"))->setText(q.text(QStringLiteral("KSMC")));
    m_values.value(QStringLiteral("YSXM"))->setText(q.text(QStringLiteral("YSXM")));
    const QString word = paymentWord(q.integer(QStringLiteral("SKFS")));
    // A payment state without a word leaves the label as it was.
    if (!word.isEmpty())
        m_values.value(QStringLiteral("SKZT"))->setText(word);
    m_values.value(QStringLiteral("SFJE"))->setText(q.money(QStringLiteral("SFJE")).toString());
    m_values.value(QStringLiteral("KJQ"))->setText(periodText(q.integer(QStringLiteral("NF")),
                                                              q.integer(QStringLiteral("YF")),
                                                              q.integer(QStringLiteral("RF"))));
    // Only the first ten characters are parsed, so a time after the date does no harm: 2024-03-05
    // 00:00:00 shows as 2024年03月05日. Text that is no ISO date gives an invalid date and an empty
    // label.
    const QDate date = QDate::fromString(q.text(QStringLiteral("RQ")).left(10), Qt::ISODate);
    m_values.value(QStringLiteral("RQ"))->setText(date.toString(QStringLiteral("yyyy年MM月dd日")));
    m_values.value(QStringLiteral("CFBH"))->setText(QString::number(m_state.CFnbbh));
    // Runs last, so an override finds the header labels already refreshed. It does not run when
    // the prescription is gone.
    headerLoaded();
    return true;
}

void cf::removeDrugLine()
{
    // Line rows run from 2 to RowCount - 1: with a RowCount of 5, rows 2, 3 and 4 can be removed.
    // Any other active row is ignored without a message.
    const int row = m_drugs->ActiveRow();
    if (row <= 1 || row >= m_drugs->RowCount())
        return;
    if (!ui::askYesNo(this, QStringLiteral("是否删除此药品？"), QStringLiteral("提示"), ui::Icon::Information, true))
        return;
    // Column 1 holds the line's own number, by which it is deleted; the row's position is not
    // used.
    const qint64 line = qint64(m_drugs->CellNumber(row, 1));
    // Stays Done if the work fails, so the code below then refreshes and shows the lines that are
    // really there.
    LineChange change = LineChange::Done;
    guard([&] {
        db::Database& db = m_state.db();
        stock::Line removed;
        // Puts the deletion and, when there is no editing transaction, the return to stock into
        // one step, so that neither is kept without the other.
        db::Transaction step(db);
        change = prescription::removeDrugLine(db, m_state.CFnbbh, line, &removed);
        // The line's quantity goes back to stock at the save.
        if (removed.drug != 0 && !m_state.transaction)
            stock::give(db, {removed});
        // The removal is reported to the editing transaction only after this commit. If the commit
        // throws, the quantities waiting for the save stay unchanged.
        step.commit();
        if (removed.drug != 0 && m_state.transaction)
            m_state.transaction->lineRemoved(removed.drug, removed.quantity);
    });
    if (change == LineChange::PrescriptionGone) {
        closeGone();
        return;
    }
    Form_Activate();
}

void cf::removeFeeLine()
{
    const int row = m_fees->ActiveRow();
    if (row <= 1 || row >= m_fees->RowCount())
        return;
    if (!ui::askYesNo(this, QStringLiteral("是否删除此项收费？"), QStringLiteral("提示"), ui::Icon::Information, true))
        return;
    const qint64 line = qint64(m_fees->CellNumber(row, 1));
    LineChange change = LineChange::Done;
    // A fee line touches no stock, so this one call needs no step around it.
    guard([&] { change = prescription::removeFeeLine(m_state.db(), m_state.CFnbbh, line); });
    if (change == LineChange::PrescriptionGone) {
        closeGone();
        return;
    }
    Form_Activate();
}

void cf::payment()
{
    // Whether the prescription is still there, its total and its payment,
    // which the payment window shows, in one read.
    std::optional<Payment> paid;
    if (!guard([&] { paid = paymentOf(m_state.db(), m_state.CFnbbh); }))
        return;
    if (!paid) {
        closeGone();
        return;
    }
    // With nothing to collect, the payment window does not open.
    if (paid->total <= Money())
        return;
    sk window(m_state, this);
    // The window is filled from the read just made; the refresh after it closes brings the new
    // payment state and amount into the header.
    window.load(*paid);
    execChild(window);
}

void cf::saveClicked()
{
    // A grid without lines has fewer than 3 rows. One line in either grid is enough to go on; with
    // none in both the click does nothing.
    if (m_drugs->RowCount() < 3 && m_fees->RowCount() < 3)
        return;
    // Whether the prescription is still there, and whether it is paid, in one read.
    std::optional<int> skfs;
    // Three outcomes: no value means the prescription is gone, 0 means unpaid, and any other
    // number lets the save proceed.
    if (!guard([&] { skfs = paymentState(m_state.db(), m_state.CFnbbh); }))
        return;
    if (!skfs) {
        closeGone();
        return;
    }
    if (*skfs == 0) {
        ui::error(this, QStringLiteral("请收款后再保存！"));
        return;
    }
    // On false commitSheet has already told the clerk or closed the sheet, so nothing more is done
    // here.
    if (commitSheet())
        accept();
}

}  // namespace his::prescription
