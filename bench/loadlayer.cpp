// The load benchmark's desk through the database layer: the prescription
// road's statements as the windows make them.
#include "loaddesks.h"

#include "settings.h"
#include "stock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace his::bench::load {

// In the order of Refusal, so that an enumerator's value is its index here; a new refusal needs
// its name at the same place and the array's size raised in the header too.
const char* const kRefusalNames[6] = {"short stock", "busy", "deadlock", "serialisation", "connection lost", "other"};

// Draws everything random about an order up front, so that a desk's save() makes no choices of its
// own and either desk can be given the same order.
Order makeOrder(QRandomGenerator& random, bool popular)
{
    Order o;
    // The upper bound is left out: ages run from 1 to 89, and the quantities below from 1 to 3.
    o.patientAge = random.bounded(1, 90);
    // In the popular mix the smaller of two draws from 0 to 19 wins. Drug 1 comes up unless both
    // draws miss 0, 1 - (19/20)^2 = 9.75% of the time; drug 20 needs 19 twice, 0.25%. The wide mix
    // draws its 500 drugs evenly.
    const int drugs = popular ? kPopularDrugs : kWideDrugs;
    while (o.lines.size() < 3) {
        // The popular mix favours its first drugs (the scarce one among them).
        const qint64 drug = popular ? qint64(std::min<quint32>(random.bounded(drugs), random.bounded(drugs))) + 1
                                    : qint64(random.bounded(drugs)) + 1;
        // A drug already on the order is dropped and drawn again, because both desks refuse a
        // second line for the same drug. The loop ends only if the mix has at least 3 drugs.
        if (std::none_of(o.lines.begin(), o.lines.end(), [&](const Line& l) { return l.drug == drug; }))
            o.lines.push_back({drug, qint64(random.bounded(1, 4))});
    }
    o.fee = 50000;  // 5 yuan
    return o;
}

// Blocks the calling thread; zero or a negative time returns at once.
void think(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LayerDesk::LayerDesk(const QString& address) : m_db(db::Database::open(address, settings::databasePassword())) {}

// The process number of the server's backend for this connection, the same that BareDesk gets from
// libpq without a query.
qint64 LayerDesk::serverPid() { return m_db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }

// Runs the same road as BareDesk::save, with a nested transaction around each line and around the
// fee. Short stock and database errors become a refusal in the Outcome; other exceptions pass to
// the caller.
Outcome LayerDesk::save(const Order& o, int thinkMs)
{
    Outcome out;
    try {
        db::Database& db = *m_db;
        // The number is needed before the sheet's row exists, because the row and all its lines
        // are written with it.
        const qint64 cf = db.takeNumber(QStringLiteral("M_CF"));
        db::Transaction t(db);
        // The new patient's number, which the sheet refers to in BY_NBBH.
        const qint64 patient = db.insert(QStringLiteral("M_BYB"), {{QStringLiteral("BYXM"), QStringLiteral("病人")},
                                                                   {QStringLiteral("BYXB"), 1},
                                                                   {QStringLiteral("BYNL"), o.patientAge}});
        const int nf = db.scalar(QStringLiteral("SELECT NF FROM sys_NYB LIMIT 1")).toInt();
        const int yf = db.scalar(QStringLiteral("SELECT YF FROM sys_NYB LIMIT 1")).toInt();
        const int rf = db.scalar(QStringLiteral("SELECT RF FROM sys_NYB LIMIT 1")).toInt();
        db.insert(QStringLiteral("M_CF"), {{QStringLiteral("NBBH"), cf},
                                           {QStringLiteral("BY_NBBH"), patient},
                                           {QStringLiteral("KSXX_NBBH"), 1},
                                           {QStringLiteral("YSXX_NBBH"), 1},
                                           {QStringLiteral("SKFS"), 0},
                                           {QStringLiteral("SFJE"), 0},
                                           {QStringLiteral("RQ"), QStringLiteral("2003-05-01")},
                                           {QStringLiteral("NF"), nf},
                                           {QStringLiteral("YF"), yf},
                                           {QStringLiteral("RF"), rf},
                                           {QStringLiteral("YH_NBBH"), 1}});
        // Collects drug and quantity of each line so that the stock is taken in one call at the
        // end, not while the clerk is still choosing.
        stock::Lines taken;
        for (const Line& l : o.lines) {
            think(thinkMs);
            // The drug dialog's add: the line, and the sheet's reset.
            db::Transaction step(db);
            if (db.exists(QStringLiteral("SELECT 1 FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = ?"),
                          {cf, l.drug}))
                throw db::DbError(QStringLiteral("line"), QStringLiteral("该处方已有此种药品！"));
            // Comes before the insert, in the place where BareDesk runs its FOR KEY SHARE
            // statement.
            stock::holdDrug(db, l.drug);
            db.insert(QStringLiteral("M_CF_YPZLB"), {{QStringLiteral("CF_NBBH"), cf},
                                                     {QStringLiteral("YPZL_NBBH"), l.drug},
                                                     {QStringLiteral("YPSL"), l.quantity},
                                                     {QStringLiteral("YPJE"), l.quantity * 123500}});
            // Each added line makes the sheet unpaid again with nothing received, so payment has
            // to come after the last line and the fee.
            db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
            step.commit();
            // Noted only once the step is committed, so the list matches the lines in the table.
            taken.append({l.drug, l.quantity});
        }
        // Three lines and the fee make four pauses, all inside the outer transaction: with thinkMs
        // at 250 it stays open for at least a second, and its locks with it.
        think(thinkMs);
        {
            db::Transaction step(db);
            if (db.exists(QStringLiteral("SELECT 1 FROM M_CF_JFXMB WHERE CF_NBBH = ? AND MZJFXM_NBBH = ?"), {cf, 1}))
                throw db::DbError(QStringLiteral("fee"), QStringLiteral("已有此项费用发生！"));
            db.insert(QStringLiteral("M_CF_JFXMB"), {{QStringLiteral("CF_NBBH"), cf},
                                                     {QStringLiteral("MZJFXM_NBBH"), 1},
                                                     {QStringLiteral("JE"), o.fee}});
            db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
            step.commit();
        }
        // The payment window: the amount due, then paid in cash.
        const qint64 drugs = db.scalar(QStringLiteral("SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = ?"), {cf}).toLongLong();
        // A sum over no rows is null and becomes 0 here, so a missing part adds nothing to the
        // amount due.
        const qint64 fees = db.scalar(QStringLiteral("SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = ?"), {cf}).toLongLong();
        db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 1, SFJE = ? WHERE NBBH = ?"), {drugs + fees, cf});
        // The save: paid?, the stock taken, the commit.
        if (db.scalar(QStringLiteral("SELECT SKFS FROM M_CF WHERE NBBH = ?"), {cf}).toInt() == 0)
            throw db::DbError(QStringLiteral("save"), QStringLiteral("请收款后再保存！"));
        stock::take(db, taken);
        // The outer commit comes after the stock is taken, and saved is set only once it has
        // returned without throwing.
        t.commit();
        out.saved = true;
    } catch (const stock::ShortStock& e) {
        // The only refusal that fills shortDrug; with the others it stays 0.
        out.refusal = Refusal::ShortStock;
        out.shortDrug = e.drug();
        out.message = e.message();
    } catch (const db::DbError& e) {
        using Cause = db::DbError::Cause;
        // Maps each cause to the refusal of the same name. Without a default branch, a compiler
        // can warn when a cause is added and not handled here.
        switch (e.cause()) {
        case Cause::Busy: out.refusal = Refusal::Busy; break;
        case Cause::Deadlock: out.refusal = Refusal::Deadlock; break;
        case Cause::Serialization: out.refusal = Refusal::Serialization; break;
        case Cause::ConnectionLost: out.refusal = Refusal::ConnectionLost; break;
        case Cause::Failed: out.refusal = Refusal::Failed; break;
        }
        out.message = e.engineMessage();
    }
    return out;
}

}  // namespace his::bench::load
