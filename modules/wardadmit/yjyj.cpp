/*
 * Takes one deposit amount and books it for the patient in the active row of the register that
 * owns the dialog. The text passes three checks, for empty, not numeric and out of range, before
 * anything is written. The outcome of the write then decides whether the dialog closes as
 * accepted, closes as rejected or stays open for another amount.
 */
#include "yjyj.h"

#include "callmodule.h"
#include "clock.h"
#include "inpatient.h"
#include "inpatientlist.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace his::wardadmit {

// The register is kept by reference and read again on confirming, so it must outlive the dialog.
yjyj::yjyj(InpatientList& owner) : BorderlessDialog(&owner), m_register(owner)
{
    setObjectName(QStringLiteral("yjyj"));
    setWindowTitle(QStringLiteral("预交押金"));
    setFixedSize(ui::twipsSize(4500, 2200));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);
    auto* note = new QLabel(QStringLiteral("金额为负为预交押金减少"), this);
    note->setObjectName(QStringLiteral("Label2"));
    note->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    note->setGeometry(ui::twipsRect(360, 480, 3600, 300));
    auto* label = new QLabel(QStringLiteral("本次预交金额："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    label->setGeometry(ui::twipsRect(360, 900, 1400, 300));
    m_amount = new QLineEdit(QStringLiteral("0"), this);
    m_amount->setObjectName(QStringLiteral("Text1"));
    m_amount->setGeometry(ui::twipsRect(1760, 900, 2300, 300));
    m_amount->installEventFilter(this);
    QPushButton* ok = ui::makeButton(QStringLiteral("确定(S)"), this, QStringLiteral("Command1"));
    ok->setGeometry(ui::twipsRect(900, 1500, 1200, 435));
    QPushButton* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    cancel->setGeometry(ui::twipsRect(2400, 1500, 1200, 435));
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    move(owner.geometry().center() - rect().center());
}

bool yjyj::load()
{
    bool admitted = false;
    guarded(nullptr, [&] { admitted = requireRight(&m_register, state(), Right::TakeDeposit); });
    return admitted;
}

bool yjyj::eventFilter(QObject* watched, QEvent* e)
{
    // The selection waits for the event loop: when a click brings the focus, the mouse press that
    // follows would place the cursor and undo a selection made at once.
    if (watched == m_amount && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_amount, &QLineEdit::selectAll);
    return BorderlessDialog::eventFilter(watched, e);
}

void yjyj::ok()
{
    const QString text = vb::Trim(m_amount->text());
    auto refuse = [this](const QString& message) {
        ui::error(this, message);
        m_amount->setFocus();
        m_amount->selectAll();
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("请输入本次预交金额！"));
    if (!vb::IsNumeric(text))
        return refuse(QStringLiteral("本次预交金额请输入数字！"));
    // A text can be numeric and still not fit. The limit is the largest signed 64-bit integer read
    // with four decimals, so 1000000000000000 is refused here although it is a number.
    const std::optional<Money> amount = vb::CCur(text);
    if (!amount)
        return refuse(QStringLiteral("本次预交金额超出范围！金额最大为922337203685477.5807元。"));
    // The cell holds the patient number as a floating value; rounding keeps 41.9999999 from being
    // cut to 41.
    const qint64 patient = qint64(std::nearbyint(m_register.F1Book1->CellNumber(m_register.F1Book1->ActiveRow(), 1)));
    // This starting value already means success, so it says nothing until the write has run; a
    // failed write must leave through the test of `written` before the switch.
    inpatient::Deposit outcome = inpatient::Deposit::Added;
    const bool written = guarded(this, [&] {
        // The desk's own time: a server's clock may keep another zone.
        outcome = inpatient::addDeposit(state().database(), patient, *amount, state().yhnbbh,
                                        clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });
    if (!written)
        return;
    // A settled patient can take no amount, so the dialog closes. A total beyond the range depends
    // on the amount typed, so the dialog stays open with the text selected for a smaller one.
    switch (outcome) {
    case inpatient::Deposit::Added:
        accept();
        return;
    case inpatient::Deposit::Settled:
        ui::error(this, QStringLiteral("该病人已结账！不能预交押金！"));
        reject();
        return;
    case inpatient::Deposit::BeyondRange:
        return refuse(QStringLiteral("该病人的预交押金合计将超出范围！金额最大为922337203685477.5807元。"));
    }
}

}  // namespace his::wardadmit
