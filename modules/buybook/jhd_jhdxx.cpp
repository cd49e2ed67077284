/*
 * Fills a dialog with the current receipt's number, date and supplier and writes the edited values
 * back. load() reads the header of the receipt named by m_state.CurrentJHJL_NBBH, which must be
 * set before, and remembers its number. okClicked() tests the entries, hands them to
 * receipt::changeHeader and turns the outcome into a message, another try or a closed dialog.
 */
#include "jhd_jhdxx.h"

#include "callmodule.h"
#include "messagebox.h"
#include "receipt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace his::buybook {

jhd_jhdxx::jhd_jhdxx(BuyState& state, QWidget* owner)
    : jhdxxForm(state, QStringLiteral("jhd_jhdxx"), QStringLiteral("进货单_进货单信息"), owner)
{
}

bool jhd_jhdxx::load()
{
    return guarded(parentWidget(), [&] {
        db::Database& db = m_state.db();
        db::ReadTransaction read(db);
        AddToCombo1();
        db::Query q = db.query(QStringLiteral("SELECT JHBH, JHRQ, GHS_NBBH FROM K_JHJLB WHERE NBBH = ?"),
                               {m_state.CurrentJHJL_NBBH});
        if (!q.next())
            return;
        m_ownNumber = q.text(QStringLiteral("JHBH"));
        m_number->setText(m_ownNumber);
        m_date->setDate(QDate::fromString(q.text(QStringLiteral("JHRQ")).left(10), Qt::ISODate));
        // Needs the list AddToCombo1 filled above. findData gives -1 for a supplier not in it, and
        // the selection then stays as it was.
        const int at = m_supplier->findData(q.integer(QStringLiteral("GHS_NBBH")));
        if (at >= 0)
            m_supplier->setCurrentIndex(at);
    });
}

void jhd_jhdxx::okClicked()
{
    const QString number = m_number->text();
    if (number.isEmpty()) {
        refuse(QStringLiteral("请输入进货单编号！"));
        return;
    }
    bool taken = false;
    // The receipt's own number skips the lookup, which would find this very receipt: with A7
    // loaded, typing A7 again is no clash.
    if (number != m_ownNumber && !guarded(this, [&] { taken = ExistJHBH(m_state.db(), number); }))
        return;
    if (taken) {
        refuse(QStringLiteral("此进货编号已存在！"));
        return;
    }
    if (m_supplier->count() == 0) {
        ui::error(this, QStringLiteral("没有供货商，请先添加供货商在进行此操作！"));
        return;
    }
    receipt::Renumbered outcome = receipt::Renumbered::Done;
    const bool written = guarded(this, [&] {
        outcome = receipt::changeHeader(m_state.db(), m_state.CurrentJHJL_NBBH, number,
                                        m_date->date().toString(Qt::ISODate), chosenSupplier());
    });
    // outcome starts as Done, so it means something only together with written.
    if (written && outcome == receipt::Renumbered::Gone) {
        m_state.gone = true;
        ui::error(this, QString::fromUtf8(kReceiptGone));
        reject();
        return;
    }
    if (written && outcome == receipt::Renumbered::SupplierGone) {
        ui::error(this, receipt::supplierGoneText());
        // Read before the list is filled again. If this supplier is no longer listed, findData
        // gives -1 and the box shows no choice.
        const qint64 chosen = chosenSupplier();
        guarded(this, [&] {
            AddToCombo1();
            m_supplier->setCurrentIndex(m_supplier->findData(chosen));
        });
        m_supplier->setFocus();
        return;
    }
    taken = outcome == receipt::Renumbered::NumberTaken;
    // Noted as the number saved last once the sheet's save committed.
    if (written && outcome == receipt::Renumbered::Done)
        m_state.numberHint = number;
    if (taken) {
        refuse(QStringLiteral("此进货编号已存在！"));
        return;
    }
    if (written)
        accept();
}

}  // namespace his::buybook
