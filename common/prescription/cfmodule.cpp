#include "cfmodule.h"

#include "held.h"
#include "period.h"

namespace his::prescription {

stock::Lines drugLines(db::Database& db, qint64 CF_NBBH)
{
    stock::Lines lines;
    db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, YPSL FROM M_CF_YPZLB WHERE CF_NBBH = ? ORDER BY NBBH"),
                           {CF_NBBH});
    while (q.next())
        lines.append({q.integer(QStringLiteral("YPZL_NBBH")), q.integer(QStringLiteral("YPSL"))});
    return lines;
}

void RestoreKC_CF(db::Database& db, qint64 CF_NBBH) { stock::give(db, drugLines(db, CF_NBBH)); }

namespace {

// A new line's tests in one read: Duplicate when `lines` (a line table, with
// its column `keyColumn`) has a line of `key` in the prescription already,
// BeyondRange when a further `amount` takes a sum beyond the range of money
// (see lineWithinRange), else Done; a prescription gone is Done (the caller
// tells so). Without `lines` only the sums are tested.
LineChange examineLine(db::Database& db, qint64 CF_NBBH, const Money& amount, const QString& lines = {},
                       const QString& keyColumn = {}, qint64 key = 0)
{
    // The prescription's sums and everything charged to its patient, as the
    // inpatient lists and the settlement add it up (an outpatient's row has
    // this prescription alone).
    QString taken;
    db::Params params;
    if (!lines.isEmpty()) {
        taken = QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE CF_NBBH = c.NBBH AND %2 = ?) THEN 1 ELSE 0 END "
                               "AS taken, ")
                    .arg(lines, keyColumn);
        params << key;
    }
    params << CF_NBBH;
    db::Query q = db.query(
        QStringLiteral("SELECT %1c.BY_NBBH AS BY_NBBH, (SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = c.NBBH) AS drugs, "
                       "(SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = c.NBBH) AS fees, "
                       "(SELECT Sum(l.YPJE) FROM M_CF AS p JOIN M_CF_YPZLB AS l ON l.CF_NBBH = p.NBBH "
                       "WHERE p.BY_NBBH = c.BY_NBBH) AS PDRUGS, (SELECT Sum(l.JE) FROM M_CF AS p JOIN M_CF_JFXMB AS l "
                       "ON l.CF_NBBH = p.NBBH WHERE p.BY_NBBH = c.BY_NBBH) AS PFEES FROM M_CF AS c WHERE c.NBBH = ?")
            .arg(taken),
        params);
    if (!q.next())
        return LineChange::Done;
    if (!lines.isEmpty() && q.integer(QStringLiteral("taken")) != 0)
        return LineChange::Duplicate;
    const auto within = [&](const QString& drugColumn, const QString& feeColumn) {
        const auto drugs = Money::fromSum(q.value(drugColumn)), fees = Money::fromSum(q.value(feeColumn));
        return drugs && fees && drugs->plus(*fees) && drugs->plus(*fees)->plus(amount);
    };
    if (!within(QStringLiteral("drugs"), QStringLiteral("fees")))
        return LineChange::BeyondRange;
    if (q.integer(QStringLiteral("BY_NBBH")) == 0)
        return LineChange::Done;
    return within(QStringLiteral("PDRUGS"), QStringLiteral("PFEES")) ? LineChange::Done : LineChange::BeyondRange;
}

}  // namespace

bool lineWithinRange(db::Database& db, qint64 CF_NBBH, const Money& amount)
{
    return examineLine(db, CF_NBBH, amount) == LineChange::Done;
}

QString beyondRangeMessage()
{
    return QStringLiteral("金额超出范围！处方的金额合计和病人的费用合计最大为922337203685477.5807元。");
}

bool prescriptionExists(db::Database& db, qint64 CF_NBBH)
{
    return db.exists(QStringLiteral("SELECT 1 FROM M_CF WHERE NBBH = ?"), {CF_NBBH});
}

LineChange addDrugLine(db::Database& db, qint64 CF_NBBH, qint64 drug, qint64 quantity, const Money& amount)
{
    db::Transaction step(db);
    if (!resetPayment(db, CF_NBBH))
        return LineChange::PrescriptionGone;
    // The header is held from here: another desk's line of the drug is
    // either committed and found, or waits for this one.
    if (const LineChange c =
            examineLine(db, CF_NBBH, amount, QStringLiteral("M_CF_YPZLB"), QStringLiteral("YPZL_NBBH"), drug);
        c != LineChange::Done)
        return c;
    // The line is written in the same statement as the drug is found and
    // held against its deletion (stock::holdDrug's lock).
    if (!db.insertHeld(QStringLiteral("M_CF_YPZLB"),
                       {{QStringLiteral("CF_NBBH"), CF_NBBH},
                        {QStringLiteral("YPZL_NBBH"), drug},
                        {QStringLiteral("YPSL"), quantity},
                        {QStringLiteral("YPJE"), amount}},
                       QStringLiteral("K_YPZLB"), drug))
        return LineChange::DrugGone;
    step.commit();
    return LineChange::Done;
}

LineChange removeDrugLine(db::Database& db, qint64 CF_NBBH, qint64 line, stock::Line* removed)
{
    *removed = {};
    db::Transaction step(db);
    if (!resetPayment(db, CF_NBBH))
        return LineChange::PrescriptionGone;
    stock::Line found;
    {
        db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, YPSL FROM M_CF_YPZLB WHERE NBBH = ?"), {line});
        if (q.next())
            found = {q.integer(QStringLiteral("YPZL_NBBH")), q.integer(QStringLiteral("YPSL"))};
    }
    db.execute(QStringLiteral("DELETE FROM M_CF_YPZLB WHERE NBBH = ?"), {line});
    // A line another desk removed in between gives nothing back here.
    if (db.rowsAffected() > 0)
        *removed = found;
    step.commit();
    return LineChange::Done;
}

LineChange addFeeLine(db::Database& db, qint64 CF_NBBH, qint64 item, const Money& amount)
{
    db::Transaction step(db);
    if (!resetPayment(db, CF_NBBH))
        return LineChange::PrescriptionGone;
    if (const LineChange c =
            examineLine(db, CF_NBBH, amount, QStringLiteral("M_CF_JFXMB"), QStringLiteral("MZJFXM_NBBH"), item);
        c != LineChange::Done)
        return c;
    // The line is written in the same statement as the fee item is found
    // and held against its deletion.
    if (!db.insertHeld(QStringLiteral("M_CF_JFXMB"),
                       {{QStringLiteral("CF_NBBH"), CF_NBBH},
                        {QStringLiteral("MZJFXM_NBBH"), item},
                        {QStringLiteral("JE"), amount}},
                       QStringLiteral("M_MZJFXMB"), item))
        return LineChange::FeeItemGone;
    step.commit();
    return LineChange::Done;
}

LineChange removeFeeLine(db::Database& db, qint64 CF_NBBH, qint64 line)
{
    db::Transaction step(db);
    if (!resetPayment(db, CF_NBBH))
        return LineChange::PrescriptionGone;
    db.execute(QStringLiteral("DELETE FROM M_CF_JFXMB WHERE NBBH = ?"), {line});
    step.commit();
    return LineChange::Done;
}

bool holdDoctor(db::Database& db, qint64 doctor) { return held::hold(db, QStringLiteral("M_YSXXB"), doctor); }

QString doctorGoneText() { return QStringLiteral("该医生已被另一个工作台删除！"); }

QString feeItemGoneText() { return QStringLiteral("该交费项目已被另一个工作台删除！"); }

bool addPrescription(db::Database& db, qint64 NBBH, qint64 BY_NBBH, qint64 department, qint64 doctor,
                     const QString& date, qint64 user)
{
    db::Transaction step(db);
    if (!holdDoctor(db, doctor))
        return false;
    // The period in force now, which the sheet shows; the save stamps the
    // one in force then.
    const QString sql = QStringLiteral(
        "INSERT INTO M_CF (NBBH, BY_NBBH, KSXX_NBBH, YSXX_NBBH, SKFS, SFJE, RQ, NF, YF, RF, YH_NBBH) "
        "SELECT ?, ?, ?, ?, 0, 0, ?, NF, YF, RF, ? FROM sys_NYB LIMIT 1");
    db.execute(sql, {NBBH, BY_NBBH, department, doctor, date, user});
    // Without the period's row nothing would take a period: nothing goes on.
    if (db.rowsAffected() == 0)
        throw db::DbError(QStringLiteral("period"), QStringLiteral("数据表 sys_NYB 没有记录"), sql);
    step.commit();
    return true;
}

HeaderChange changeHeader(db::Database& db, qint64 CF_NBBH, const QString& date, qint64 department, qint64 doctor)
{
    db::Transaction step(db);
    if (!holdDoctor(db, doctor))
        return HeaderChange::DoctorGone;
    db.execute(QStringLiteral("UPDATE M_CF SET RQ = ?, KSXX_NBBH = ?, YSXX_NBBH = ? WHERE NBBH = ?"),
               {date, department, doctor, CF_NBBH});
    if (db.rowsAffected() == 0)
        return HeaderChange::PrescriptionGone;
    step.commit();
    return HeaderChange::Done;
}

namespace {

// Locks the header of `CF_NBBH` and, with `settledCounts`, shares its
// patient's row: Held, Gone or Settled.
Hold holdPrescription(db::Database& db, qint64 CF_NBBH, bool settledCounts)
{
    qint64 patient = 0;
    {
        db::Query q = db.queryLocked(QStringLiteral("SELECT BY_NBBH FROM M_CF WHERE NBBH = ?"), {CF_NBBH},
                                     db::Database::Lock::Update);
        if (!q.next())
            return Hold::Gone;
        patient = q.integer(QStringLiteral("BY_NBBH"));
    }
    if (settledCounts) {
        db::Query q = db.queryLocked(QStringLiteral("SELECT SFJZ FROM M_BYB WHERE NBBH = ?"), {patient},
                                     db::Database::Lock::Share);
        if (q.next() && q.integer(QStringLiteral("SFJZ")) != 0)
            return Hold::Settled;
    }
    return Hold::Held;
}

}  // namespace

Hold writeSave(db::Database& db, qint64 CF_NBBH, const stock::Lines& changes,
               const std::function<void(db::Database&)>& write, bool stampPeriod)
{
    db::Transaction step(db);
    const Hold hold = holdPrescription(db, CF_NBBH, true);
    if (hold != Hold::Held)
        return hold;
    if (write)
        write(db);
    stock::take(db, changes);
    if (stampPeriod && !period::stamp(db, QStringLiteral("M_CF"), CF_NBBH))
        return Hold::Gone;
    step.commit();
    return Hold::Held;
}

Hold deletePrescription(db::Database& db, qint64 CF_NBBH, bool refuseSettled)
{
    db::Transaction t(db);
    const Hold hold = holdPrescription(db, CF_NBBH, refuseSettled);
    if (hold != Hold::Held)
        return hold;
    stock::give(db, drugLines(db, CF_NBBH));
    db.execute(QStringLiteral("DELETE FROM M_CF_YPZLB WHERE CF_NBBH = ?"), {CF_NBBH});
    db.execute(QStringLiteral("DELETE FROM M_CF_JFXMB WHERE CF_NBBH = ?"), {CF_NBBH});
    db.execute(QStringLiteral("DELETE FROM M_CF WHERE NBBH = ?"), {CF_NBBH});
    t.commit();
    return Hold::Held;
}

QString GetKSMC(db::Database& db, qint64 NBBH)
{
    if (NBBH == 0)
        return {};
    return db.scalar(QStringLiteral("SELECT KSMC FROM M_KSXXB WHERE NBBH = ?"), {NBBH}).toString();
}

QString GetYSXM(db::Database& db, qint64 NBBH)
{
    if (NBBH == 0)
        return {};
    return db.scalar(QStringLiteral("SELECT YSXM FROM M_YSXXB WHERE NBBH = ?"), {NBBH}).toString();
}

namespace {
// The lines of one prescription, from the covering indexes by CF_NBBH.
const char* const CFDrugSum = "SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = %1";
const char* const CFFeeSum = "SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = %1";
}  // namespace

Money GetCFZJE(db::Database& db, qint64 CF_NBBH)
{
    db::Query q = db.query(QStringLiteral("SELECT (%1), (%2)")
                               .arg(QString::fromLatin1(CFDrugSum).arg(QLatin1Char('?')),
                                    QString::fromLatin1(CFFeeSum).arg(QLatin1Char('?'))),
                           {CF_NBBH, CF_NBBH});
    q.next();
    return Money::fromRaw(q.value(0).toLongLong()) + Money::fromRaw(q.value(1).toLongLong());
}

std::optional<Payment> paymentOf(db::Database& db, qint64 CF_NBBH)
{
    db::Query q = db.query(QStringLiteral("SELECT c.SKFS AS SKFS, c.SFJE AS SFJE, ") +
                               cfzjeColumns(QStringLiteral("c.NBBH")) + QStringLiteral(" FROM M_CF AS c WHERE c.NBBH = ?"),
                           {CF_NBBH});
    if (!q.next())
        return std::nullopt;
    return Payment{q.integer(QStringLiteral("SKFS")), q.money(QStringLiteral("SFJE")), cfzje(q)};
}

PaymentChange pay(db::Database& db, qint64 CF_NBBH, const Payment& seen, qint64 SKFS, const Money& SFJE)
{
    // Inside the sheet's transaction the hold lasts until its commit and a
    // refusal puts the payment back itself; alone, a step of its own.
    std::optional<db::Transaction> step;
    if (db.transactionDepth() == 0)
        step.emplace(db);
    // Another desk's change of the header under way is waited for, and its
    // payment as committed then decides.
    db.execute(QStringLiteral("UPDATE M_CF SET SKFS = ?, SFJE = ? WHERE NBBH = ? AND SKFS = ? AND SFJE = ?"),
               {SKFS, SFJE, CF_NBBH, seen.SKFS, seen.SFJE});
    if (db.rowsAffected() == 0)
        return prescriptionExists(db, CF_NBBH) ? PaymentChange::Changed : PaymentChange::Gone;
    // The lines change only under the header's hold: read now, the total is
    // the one this payment is recorded for.
    if (GetCFZJE(db, CF_NBBH) != seen.total) {
        if (!step)
            db.execute(QStringLiteral("UPDATE M_CF SET SKFS = ?, SFJE = ? WHERE NBBH = ?"),
                       {seen.SKFS, seen.SFJE, CF_NBBH});
        return PaymentChange::Changed;
    }
    if (step)
        step->commit();
    return PaymentChange::Done;
}

QString cfzjeColumns(const QString& column)
{
    return QStringLiteral("(%1) AS his_CFYPJE, (%2) AS his_CFJE")
        .arg(QString::fromLatin1(CFDrugSum).arg(column), QString::fromLatin1(CFFeeSum).arg(column));
}

QString viewColumns(const QString& alias, const QStringList& names)
{
    QStringList columns;
    for (const QString& name : names)
        columns << alias + QLatin1Char('.') + name + QStringLiteral(" AS ") + name;
    return columns.join(QStringLiteral(", "));
}

Money cfzje(const db::Query& row)
{
    return row.money(QStringLiteral("his_CFYPJE")) + row.money(QStringLiteral("his_CFJE"));
}

int GetSKFS(db::Database& db, qint64 CF_NBBH) { return paymentState(db, CF_NBBH).value_or(0); }

std::optional<int> paymentState(db::Database& db, qint64 CF_NBBH)
{
    db::Query q = db.query(QStringLiteral("SELECT SKFS FROM M_CF WHERE NBBH = ?"), {CF_NBBH});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

bool resetPayment(db::Database& db, qint64 CF_NBBH)
{
    db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {CF_NBBH});
    return db.rowsAffected() > 0;
}

QString periodText(qint64 NF, qint64 YF, qint64 RF)
{
    return QString::number(NF) + u'年' + QString::number(YF) + u'月' + QString::number(RF) + u'日';
}

QString paymentWord(qint64 SKFS)
{
    switch (SKFS) {
    case 0: return QStringLiteral("未收");
    case 1: return QStringLiteral("现金");
    case 2: return QStringLiteral("欠账");
    default: return {};
    }
}

}  // namespace his::prescription
