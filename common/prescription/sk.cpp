/*
 * Takes the payment of the prescription in m_state.CFnbbh, either in cash or on account. load()
 * shows a Payment and keeps it in m_seen; edits of the two amount boxes run amountsChanged, which
 * works out the change due. Confirming checks the amounts and passes m_seen to pay(), which can
 * report that the prescription has changed since. In that case the new state is loaded and the
 * clerk confirms again, so load() has to run before the first confirmation.
 */
#include "sk.h"

#include "callmodule.h"
#include "cf.h"
#include "messagebox.h"
#include "pictures.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace his::prescription {

namespace {

// Empty both for text that is not a number and for a number CCur cannot hold; the callers refuse
// the two alike.
std::optional<Money> amountOf(const QLineEdit* box)
{
    if (!vb::IsNumeric(box->text()))
        return std::nullopt;
    return vb::CCur(box->text());
}

}  // namespace

sk::sk(CfState& state, QWidget* owner) : BorderlessDialog(owner), m_state(state)
{
    setObjectName(QStringLiteral("sk"));
    setWindowTitle(QStringLiteral("收款"));
    setFixedSize(ui::twipsSize(3330, 3360));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    const char* captions[] = {"付款方式：", "应收金额：", "实收金额：", "支付金额：", "找零："};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(ui::twipsRect(60, 480 + i * 420, 1140, 330));
    }
    m_cash = new QRadioButton(QStringLiteral("现金"), this);
    m_cash->setObjectName(QStringLiteral("Option1_0"));
    m_cash->setGeometry(ui::twipsRect(1260, 480, 900, 330));
    m_account = new QRadioButton(QStringLiteral("欠费"), this);
    m_account->setObjectName(QStringLiteral("Option1_1"));
    m_account->setGeometry(ui::twipsRect(2160, 480, 900, 330));
    auto* group = new QButtonGroup(this);
    group->addButton(m_cash);
    group->addButton(m_account);
    m_cash->setChecked(true);
    // The order ties each box to its caption: the first caption belongs to the radio buttons, so
    // box 0 at 900 stands beside caption 1 at 480 + 420.
    QLineEdit** boxes[] = {&m_due, &m_received, &m_handed, &m_change};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QLineEdit(QStringLiteral("0"), this);
        box->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        box->setGeometry(ui::twipsRect(1260, 900 + i * 420, 1850, 330));
        *boxes[i] = box;
    }
    m_due->setReadOnly(true);
    m_change->setReadOnly(true);
    // Shown, never typed in: Tab passes them by.
    m_due->setFocusPolicy(Qt::ClickFocus);
    m_change->setFocusPolicy(Qt::ClickFocus);
    auto* ok = ui::makeButton(QStringLiteral("确定(A)"), this, QStringLiteral("CommandButton1"));
    ok->setGeometry(ui::twipsRect(300, 2700, 1170, 435));
    // Enter in a box confirms.
    ok->setDefault(true);
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(1800, 2700, 1170, 435));
    connect(ok, &QPushButton::clicked, this, [this] { CommandButton1_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The group is exclusive, so choosing either button toggles the cash button, and one
    // connection serves both.
    connect(m_cash, &QRadioButton::toggled, this, [this] { optionChosen(); });
    connect(m_received, &QLineEdit::textChanged, this, [this] { amountsChanged(m_received); });
    connect(m_handed, &QLineEdit::textChanged, this, [this] { amountsChanged(m_handed); });
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void sk::load(const Payment& payment)
{
    m_seen = payment;
    if (payment.SKFS == 2) {
        m_account->setChecked(true);
        for (QLineEdit* box : {m_due, m_received, m_handed})
            box->setText(QStringLiteral("0"));
        return;
    }
    m_cash->setChecked(true);
    // A prescription already paid in cash shows the amount received then, another one its total.
    // Writing this box runs amountsChanged while the handed box is still old: with 30 over 0 the
    // change briefly reads -30, and it becomes 0 once the handed box is filled too.
    m_received->setText((payment.SKFS == 1 ? payment.SFJE : payment.total).toString());
    m_due->setText(payment.total.toString());
    m_handed->setText(m_received->text());
    // The clerk's first keys are the cash handed over.
    m_handed->setFocus();
    m_handed->selectAll();
}

void sk::optionChosen()
{
    const bool cash = m_cash->isChecked();
    m_received->setEnabled(cash);
    m_handed->setEnabled(cash);
}

void sk::refuse(const QString& text, QLineEdit* box)
{
    ui::error(this, text);
    box->setFocus();
    box->selectAll();
}

// Both boxes are read whichever one changed, since the change depends on both: 50 handed over for
// 30 received gives 20. It is negative while too little is entered, which only the confirmation
// refuses.
void sk::amountsChanged(QLineEdit*)
{
    const std::optional<Money> received = amountOf(m_received);
    if (!received) {
        refuse(QStringLiteral("实付金额请输入数字！"), m_received);
        return;
    }
    const std::optional<Money> handed = amountOf(m_handed);
    if (!handed) {
        refuse(QStringLiteral("支付金额请输入数字！"), m_handed);
        return;
    }
    m_change->setText((*handed - *received).toString());
}

void sk::CommandButton1_Click()
{
    // These values stand for payment on account; the amount boxes are neither read nor checked
    // unless cash is chosen.
    qint64 skfs = 2;
    Money sfje;
    if (m_cash->isChecked()) {
        const std::optional<Money> handed = amountOf(m_handed);
        if (!handed) {
            refuse(QStringLiteral("支付金额请输入数字！"), m_handed);
            return;
        }
        const std::optional<Money> received = amountOf(m_received);
        if (!received) {
            refuse(QStringLiteral("实收金额请输入数字！"), m_received);
            return;
        }
        if (received->isZero()
            && !ui::askYesNo(this, QStringLiteral("实收金额为零，是否继续！"), QStringLiteral("提示"), ui::Icon::Error,
                             true)) {
            m_received->setFocus();
            m_received->selectAll();
            return;
        }
        // Equal amounts pass and mean that no change is given.
        if (*received > *handed) {
            refuse(QStringLiteral("'支付金额'应大于或等于'实收金额'！"), m_handed);
            return;
        }
        skfs = 1;
        sfje = *received;
    }
    // A failed update keeps the window open: nothing is reported as paid.
    PaymentChange change = PaymentChange::Done;
    // Read in the same guarded work as the payment, so a failure of either leaves through the
    // return below.
    std::optional<Payment> now;
    if (!guarded(this, [&] {
            db::Database& db = m_state.db();
            change = pay(db, m_state.CFnbbh, m_seen, skfs, sfje);
            if (change == PaymentChange::Changed)
                now = paymentOf(db, m_state.CFnbbh);
        }))
        return;
    // Without a new state to show, a changed prescription falls through to the test below and is
    // treated as gone.
    if (change == PaymentChange::Changed && now) {
        // Another desk changed the lines or took the payment meanwhile: the
        // clerk sees the prescription as it now stands and pays again.
        ui::error(this, QStringLiteral("该处方已被另一个工作台修改！请重新收款。"));
        // Nothing is left to collect when the total is now zero or less, so the window closes
        // without a payment.
        if (now->total <= Money()) {
            reject();
            return;
        }
        // This also replaces m_seen; with the old one the next confirmation would be compared with
        // the outdated state again.
        load(*now);
        return;
    }
    if (change != PaymentChange::Done) {
        tellGone(this, m_state);
        reject();
        return;
    }
    // Reached only after pay() has reported Done, so an accepted dialog tells the caller that the
    // payment was recorded.
    accept();
}

}  // namespace his::prescription
