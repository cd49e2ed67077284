#include "zycf.h"

#include "callmodule.h"
#include "clock.h"
#include "messagebox.h"
#include "modaltransaction.h"
#include "period.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::wardorders {

using prescription::periodText;

// ---- 对话框标题 ----

zycf_cfxx_first::zycf_cfxx_first(WardState& state, QWidget* owner)
    : cfxxForm(state.cf, QStringLiteral("cf_cfxx_first"), QStringLiteral("对话框标题"), 3555, owner), m_ward(state)
{
    withoutPatient();
    findChild<QLabel*>(QStringLiteral("Label5"))->setText(QStringLiteral("处方日期："));
    if (!owner)
        setWindowFlag(Qt::Tool);
    connect(m_ok, &QPushButton::clicked, this, [this] { CommandButton1_Click(); });
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool zycf_cfxx_first::load()
{
    if (!requireRight(nullptr, m_ward.module(), Right::WardPrescribe))
        return false;
    return guarded(nullptr, [&] {
        m_date->setDate(clock::today());
        showNew();
    });
}

void zycf_cfxx_first::doctorsFilled(bool any) { m_ok->setEnabled(any); }

qint64 zycf_cfxx_first::AddToCF(qint64 NBBH)
{
    db::Database& db = m_ward.db();
    const period::Period now = period::read(db);
    // Written in the same statement as the doctor is found and held against
    // his deletion: 0 when he is gone.
    const std::optional<qint64> added = db.insertHeld(QStringLiteral("M_CF"), {
        {QStringLiteral("NBBH"), NBBH},
        {QStringLiteral("BY_NBBH"), m_ward.BYnbbh},
        {QStringLiteral("KSXX_NBBH"), chosenDepartment()},
        {QStringLiteral("YSXX_NBBH"), chosenDoctor()},
        {QStringLiteral("RQ"), chosenDate()},
        {QStringLiteral("SKFS"), 0},
        {QStringLiteral("NF"), now.nf},
        {QStringLiteral("YF"), now.yf},
        {QStringLiteral("RF"), now.rf},
        {QStringLiteral("YH_NBBH"), m_ward.user()},
    }, QStringLiteral("M_YSXXB"), chosenDoctor());
    return added ? NBBH : 0;
}

void zycf_cfxx_first::CommandButton1_Click()
{
    if (!examDoctor())
        return;
    bool shown = false;
    bool doctorGone = false;
    bool settled = false;
    guarded(this, [&] {
        // Settled at another desk since he was listed: no prescription of his
        // is begun (his save would be refused anyway, under the lock of his
        // row), and no number is taken for it.
        settled = m_ward.db().scalar(QStringLiteral("SELECT SFJZ FROM M_BYB WHERE NBBH = ?"), {m_ward.BYnbbh})
                      .toLongLong() != 0;
        if (settled)
            return;
        // Taken before the transaction: an abandoned prescription never gives
        // its number back.
        const qint64 number = m_ward.db().takeNumber(QStringLiteral("M_CF"));
        prescription::ModalTransaction transaction(m_ward.cf);
        m_ward.cf.CFnbbh = AddToCF(number);
        if (m_ward.cf.CFnbbh == 0) {
            // The doctor was deleted at another desk since the list was
            // filled: nothing is kept.
            doctorGone = true;
            return;
        }
        transaction.created = true;
        shown = true;
        zycf sheet(m_ward);
        if (sheet.load())
            sheet.exec();
    });
    if (settled) {
        ui::error(this, QStringLiteral("该病人已结账！不能增加处方！"));
        reject();
        return;
    }
    if (doctorGone) {
        tellDoctorGone();
        return;
    }
    // A transaction that could not begin leaves the dialog open to try again.
    if (shown)
        accept();
}

// ---- 处方_处方信息 ----

zycf_cfxx::zycf_cfxx(WardState& state, QWidget* owner)
    : cfxxForm(state.cf, QStringLiteral("cf_cfxx"), QStringLiteral("处方_处方信息"), 3450, owner)
{
    withoutPatient();
    findChild<QLabel*>(QStringLiteral("Label5"))->setText(QStringLiteral("处方日期："));
    connect(m_ok, &QPushButton::clicked, this, [this] { examCFXX(); });
    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool zycf_cfxx::load()
{
    if (!requireRight(parentWidget(), *m_state.module, Right::QueryWardPrescriptions))
        return false;
    return guarded(parentWidget(), [&] {
        db::Database& db = m_state.db();
        db::ReadTransaction read(db);
        db::Query q = db.query(QStringLiteral("SELECT NF, YF, RF, RQ, KSXX_NBBH, YSXX_NBBH FROM M_CF_CX WHERE NBBH = ?"),
                               {m_state.CFnbbh});
        if (!q.next())
            return;
        showRecorded(q);
    });
}

void zycf_cfxx::examCFXX()
{
    if (!examDoctor())
        return;
    prescription::HeaderChange change = prescription::HeaderChange::Done;
    if (!guarded(this, [&] {
            change = prescription::changeHeader(m_state.db(), m_state.CFnbbh, chosenDate(), chosenDepartment(),
                                                chosenDoctor());
        }))
        return;
    if (change == prescription::HeaderChange::PrescriptionGone) {
        prescription::tellGone(this, m_state);
        reject();
        return;
    }
    if (change == prescription::HeaderChange::DoctorGone) {
        tellDoctorGone();
        return;
    }
    accept();
}

// ---- 处方 ----

zycf::zycf(WardState& state, QWidget* owner) : cf(state.cf, owner), m_ward(state)
{
    // No payment: neither the payment button nor the payment state and amount.
    m_pay->hide();
    for (const char* field : {"SKZT", "SFJE"}) {
        m_values.value(QLatin1String(field))->hide();
        if (auto* caption = findChild<QLabel*>(QStringLiteral("Caption_") + QLatin1String(field)))
            caption->hide();
    }
    ui::setButtonCaption(m_addFee, QStringLiteral("增加交费(Z)"));
    ui::setButtonCaption(m_removeFee, QStringLiteral("减少交费(D)"));
}

// The row closes up where the payment button was.
void zycf::placeTopButtons() { placeTopRow({m_details, m_save, m_layout, m_close}); }

bool zycf::load() { return requireRight(nullptr, m_ward.module(), Right::WardPrescribe); }

void zycf::headerLoaded()
{
    const bool settled = GetCF_SFJZ(m_ward.db(), m_ward.cf.CFnbbh);
    if (settled)
        m_locked = true;  // never lifted while the sheet is open
    if (m_locked) {
        for (QPushButton* b : {m_details, m_save, m_addDrug, m_removeDrug, m_addFee, m_removeFee})
            b->setEnabled(false);
    }
}

void zycf::saveClicked()
{
    if (m_locked)
        return;
    if (m_drugs->RowCount() < 3 && m_fees->RowCount() < 3)
        return;
    // On account, written with the stock under the lock of the inpatient's
    // row: a settlement waits for this save, or this save is refused.
    if (commitSheet([&](db::Database& db) {
            db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 2, SFJE = 0 WHERE NBBH = ?"), {m_ward.cf.CFnbbh});
        }))
        accept();
}

void zycf::showDetails()
{
    if (m_locked)
        return;
    zycf_cfxx details(m_ward, this);
    if (details.load())
        execChild(details);
}

void zycf::showLayout()
{
    zycf_zldy layout(*this);
    execChild(layout);
}

// ---- 处方_整理打印 ----

zycf_zldy::zycf_zldy(zycf& sheet) : cf_zldy(sheet) {}

void zycf_zldy::AddToCFXX()
{
    SheetGrid& g = *sheet();
    qint64 patient = 0;
    guarded(this, [&] {
        patient = m_cf.state()
                      .db()
                      .scalar(QStringLiteral("SELECT BY_NBBH FROM M_CF WHERE NBBH = ?"), {m_cf.state().CFnbbh})
                      .toLongLong();
    });
    g.setCellText(2, 2, QString::number(m_cf.state().CFnbbh));
    g.setCellText(3, 2, QString::number(patient));
    g.setCellText(4, 2, m_cf.caption(QStringLiteral("BYNL")));
    g.setCellText(5, 2, m_cf.caption(QStringLiteral("KSMC")));
    g.setCellText(6, 2, m_cf.caption(QStringLiteral("YSXM")));
    g.setCellText(2, 4, m_cf.caption(QStringLiteral("RQ")));
    g.setCellText(3, 4, m_cf.caption(QStringLiteral("BYXM")));
    g.setCellText(4, 4, m_cf.caption(QStringLiteral("BYXB")));
    g.setCellMoney(6, 4, vb::CCur(m_cf.caption(QStringLiteral("YSJE"))).value_or(Money()));
}

}  // namespace his::wardorders
