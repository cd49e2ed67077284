#include "jhd_jhdxx_first.h"

#include "callmodule.h"
#include "clock.h"
#include "messagebox.h"
#include "jhd.h"
#include "receipt.h"
#include "users.h"
#include "refusal.h"
#include "vb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

namespace his::buybook {

jhd_jhdxx_first::jhd_jhdxx_first(BuyState& state, QWidget* owner)
    : jhdxxForm(state, QStringLiteral("jhd_jhdxx_first"), QStringLiteral("进货单信息"), owner)
{
}

bool jhd_jhdxx_first::load()
{
    if (!requireRight(nullptr, m_state.module, Right::WriteReceipt))
        return false;
    return guarded(nullptr, [&] {
        db::Database& db = m_state.db();
        db::ReadTransaction read(db);
        m_number->clear();
        m_date->setDate(clock::today());
        m_number->setToolTip(QStringLiteral("最近的进货单编号为:") + GetLastJHBH(db));
        m_ok->setEnabled(AddToCombo1());
    });
}

bool jhd_jhdxx_first::AddToJHD(qint64 NBBH)
{
    receipt::Header h;
    h.NBBH = NBBH;
    h.JHBH = m_number->text();
    h.JHRQ = m_date->date().toString(Qt::ISODate);
    h.GHS_NBBH = chosenSupplier();
    h.user = m_state.user();
    m_added = receipt::addHeader(m_state.db(), h);
    if (m_added != receipt::Added::Done)
        return false;
    m_state.CurrentJHJL_NBBH = NBBH;
    return true;
}

void jhd_jhdxx_first::okClicked()
{
    if (m_supplier->count() == 0)
        return;
    m_number->setText(vb::Trim(m_number->text()));
    const QString number = m_number->text();
    if (number.isEmpty()) {
        refuse(QStringLiteral("请输入进货单编号！"));
        return;
    }
    bool repeated = false;
    if (!guarded(this, [&] { repeated = ExistJHBH(m_state.db(), number); }))
        return;
    if (repeated) {
        refuse(QStringLiteral("进货单编号重复！请重新输入！"));
        return;
    }
    bool shown = false;
    bool supplierGone = false;
    guarded(this, [&] {
        db::Database& db = m_state.db();
        m_state.SavedFlag = false;
        // Taken before the transaction: an abandoned receipt never gives its
        // number back.
        const qint64 receipt = db.takeNumber(QStringLiteral("K_JHJLB"));
        db::Transaction outer(db);
        struct OuterScope {
            BuyState& s;
            ~OuterScope() { s.outer = nullptr; }
        } scope{m_state};
        m_state.outer = &outer;
        users::hold(db, m_state.user());
        // Another desk may have saved this number since the test above: the
        // header is added only with a number no other receipt has.
        if (!AddToJHD(receipt)) {
            repeated = m_added == receipt::Added::NumberTaken;
            supplierGone = m_added == receipt::Added::SupplierGone;
            return;
        }
        // Noted as the number saved last once the sheet's save committed.
        m_state.numberHint = number;
        shown = true;
        jhd sheet(m_state, this);
        if (sheet.load())
            sheet.exec();
        // The sheet's save has committed both; anything else rolls back here.
    });
    if (repeated) {
        refuse(QStringLiteral("进货单编号重复！请重新输入！"));
        return;
    }
    if (supplierGone) {
        // Deleted at another desk since the list was filled: nothing is
        // kept, and the list shows the suppliers there now.
        ui::error(this, receipt::supplierGoneText());
        guarded(this, [&] { m_ok->setEnabled(AddToCombo1()); });
        m_supplier->setFocus();
        return;
    }
    // A transaction that could not begin leaves the dialog open to try again.
    if (shown)
        accept();
}

}  // namespace his::buybook
