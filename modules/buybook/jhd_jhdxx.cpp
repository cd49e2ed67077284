#include "jhd_jhdxx.h"

#include "callmodule.h"
#include "messagebox.h"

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
    const bool written = guarded(this, [&] {
        db::Database& db = m_state.db();
        db::Transaction step(db);
        try {
            db.execute(QStringLiteral("UPDATE K_JHJLB SET JHBH = ?, JHRQ = ?, GHS_NBBH = ? WHERE NBBH = ?"),
                       {number, m_date->date().toString(Qt::ISODate), chosenSupplier(), m_state.CurrentJHJL_NBBH});
        } catch (const db::DbError&) {
            // The data file's unique index refuses another receipt's number.
            step.rollback();
            if (number == m_ownNumber || !ExistJHBH(db, number))
                throw;
            taken = true;
            return;
        }
        SetLastJHBH(db, number);
        step.commit();
    });
    if (taken) {
        refuse(QStringLiteral("此进货编号已存在！"));
        return;
    }
    if (written)
        accept();
}

}  // namespace his::buybook
