// The load benchmark's desk straight through libpq: the same statements as
// the layer's desk, in the server's words, prepared once, no savepoints.
#include "loaddesks.h"

#include "settings.h"

#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace his::bench::load {

BareDesk::BareDesk(const QString& address)
{
    // The path of an address ends in the database name, so "/clinic" becomes "clinic", and a
    // missing port becomes 5432. The byte arrays are named because the pointers in values must
    // stay valid until the connection is made.
    const QUrl url(address);
    const QByteArray host = url.host().toUtf8(), dbname = url.path().mid(1).toUtf8(),
                     user = url.userName().toUtf8(), port = QByteArray::number(url.port(5432)),
                     pw = settings::databasePassword().toUtf8();
    // The two arrays are matched by position and each ends in a null. A null user makes libpq pick
    // its own default user.
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(), dbname.constData(),
                            user.isEmpty() ? nullptr : user.constData(), pw.constData(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(m_conn));
    // In milliseconds: a lock waited for longer than 5 s fails with state 55P03, which save()
    // reports as Busy. Set outside a transaction, it outlasts every later ROLLBACK.
    PQclear(PQexec(m_conn, "SET lock_timeout = 5000"));
    // The statements of the road, in the server's words, prepared once.
    const char* const statements[] = {
        /* 0 */ "SELECT nextval(pg_get_serial_sequence('m_cf', 'nbbh'))",
        /* 1 */ "INSERT INTO M_BYB (BYXM, BYXB, BYNL) VALUES ($1, $2, $3) RETURNING nbbh",
        /* 2 */ "SELECT NF FROM sys_NYB LIMIT 1",
        /* 3 */ "SELECT YF FROM sys_NYB LIMIT 1",
        /* 4 */ "SELECT RF FROM sys_NYB LIMIT 1",
        /* 5 */ "INSERT INTO M_CF (NBBH, BY_NBBH, KSXX_NBBH, YSXX_NBBH, SKFS, SFJE, RQ, NF, YF, RF, YH_NBBH) "
                "VALUES ($1, $2, 1, 1, 0, 0, '2003-05-01', $3, $4, $5, 1) RETURNING nbbh",
        /* 6 */ "SELECT 1 FROM M_CF_YPZLB WHERE CF_NBBH = $1 AND YPZL_NBBH = $2",
        /* 7 */ "SELECT NBBH FROM K_YPZLB WHERE NBBH = $1 FOR KEY SHARE",
        /* 8 */ "INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES ($1, $2, $3, $4) RETURNING nbbh",
        /* 9 */ "UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = $1",
        /* 10 */ "SELECT 1 FROM M_CF_JFXMB WHERE CF_NBBH = $1 AND MZJFXM_NBBH = $2",
        /* 11 */ "INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES ($1, $2, $3) RETURNING nbbh",
        /* 12 */ "SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = $1",
        /* 13 */ "SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = $1",
        /* 14 */ "UPDATE M_CF SET SKFS = 1, SFJE = $1 WHERE NBBH = $2",
        /* 15 */ "SELECT SKFS FROM M_CF WHERE NBBH = $1",
        /* 16 */ "UPDATE K_KCB SET YPSL = YPSL - $1 WHERE YPZL_NBBH = $2 AND YPSL >= $3",
        /* 17 */ "SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = $1",
    };
    // A statement's place in the array is its name, s0 to s17, and exec() builds the same name
    // from the number save() passes. A statement put in the middle shifts all the numbers after
    // it. No parameter types are given, so the server infers them.
    for (size_t i = 0; i < std::size(statements); ++i) {
        const QByteArray name = "s" + QByteArray::number(qulonglong(i));
        PGresult* r = PQprepare(m_conn, name.constData(), statements[i], 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throw std::runtime_error(PQresultErrorMessage(r));
        PQclear(r);
    }
}

Outcome BareDesk::save(const Order& o, int thinkMs)
{
    Outcome out;
    try {
        // Taken before BEGIN, as LayerDesk::save takes it before its transaction. A number drawn
        // from a sequence is not given back when the order is refused.
        const qint64 cf = value(0, {});
        plain("BEGIN");
        const qint64 patient = value(1, {"病人", "1", QByteArray::number(o.patientAge)});
        // Three trips for three columns, as in LayerDesk::save; one joined query would make the
        // desks' trip counts differ.
        const QByteArray nf = QByteArray::number(value(2, {})), yf = QByteArray::number(value(3, {})),
                         rf = QByteArray::number(value(4, {}));
        const QByteArray number = QByteArray::number(cf);
        value(5, {number, QByteArray::number(patient), nf, yf, rf});
        for (const Line& l : o.lines) {
            think(thinkMs);
            const QByteArray drug = QByteArray::number(l.drug);
            // This is no Failure, so the second handler takes it and the refusal stays at its
            // default, Failed.
            if (rows(6, {number, drug}) > 0)
                throw std::runtime_error("duplicate line");
            // The key-share lock keeps the drug's row from being deleted until the transaction
            // ends, yet lets other desks hold the same drug.
            rows(7, {drug});
            value(8, {number, drug, QByteArray::number(l.quantity), QByteArray::number(l.quantity * 123500)});
            rows(9, {number});
        }
        think(thinkMs);
        if (rows(10, {number, "1"}) > 0)
            throw std::runtime_error("duplicate fee");
        value(11, {number, "1", QByteArray::number(o.fee)});
        rows(9, {number});
        // With quantities 1, 2 and 3 the lines sum to 6 * 123500 = 741000, and a fee of 50000
        // makes 791000 due. A null sum counts as 0.
        const qint64 due = value(12, {number}) + value(13, {number});
        rows(14, {QByteArray::number(due), number});
        if (value(15, {number}) == 0)
            throw std::runtime_error("not paid");
        std::vector<Line> sorted = o.lines;
        std::sort(sorted.begin(), sorted.end(), [](const Line& a, const Line& b) { return a.drug < b.drug; });
        for (const Line& l : sorted) {
            const QByteArray q = QByteArray::number(l.quantity), drug = QByteArray::number(l.drug);
            // Check and deduction are one statement, so no other desk can take the stock in
            // between. With 2 in stock and 3 wanted no row matches and the count is 0; a drug
            // without a stock row ends the same way.
            if (rows(16, {q, drug, q}) == 0) {
                value(17, {drug});
                plain("ROLLBACK");
                out.refusal = Refusal::ShortStock;
                out.shortDrug = l.drug;
                return out;
            }
        }
        plain("COMMIT");
        out.saved = true;
    } catch (const Failure& f) {
        // After an error the server refuses further statements until the transaction is ended, and
        // the next order uses this same connection.
        PQclear(PQexec(m_conn, "ROLLBACK"));
        // The SQLSTATE codes are lock not available, deadlock detected and serialization failure.
        // An empty state, when libpq has none to give, falls through to Failed.
        out.refusal = f.state == "55P03" ? Refusal::Busy
                    : f.state == "40P01" ? Refusal::Deadlock
                    : f.state == "40001" ? Refusal::Serialization
                                         : Refusal::Failed;
        out.message = QString::fromStdString(f.message);
    } catch (const std::exception& e) {
        PQclear(PQexec(m_conn, "ROLLBACK"));
        out.message = QString::fromUtf8(e.what());
    }
    return out;
}

// Runs a prepared statement with text parameters. The caller owns the result and must clear it; on
// an error it is cleared here and a Failure thrown.
PGresult* BareDesk::exec(int statement, const std::vector<QByteArray>& params)
{
    std::vector<const char*> values;
    for (const QByteArray& p : params)
        values.push_back(p.constData());
    const QByteArray name = "s" + QByteArray::number(statement);
    PGresult* r = PQexecPrepared(m_conn, name.constData(), int(values.size()),
                                 values.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        // Both texts belong to the result, so they are copied before PQclear.
        Failure f{state ? QByteArray(state) : QByteArray(), PQresultErrorMessage(r)};
        PQclear(r);
        throw f;
    }
    return r;
}
// First column of the first row as a number. No row, a null and a real 0 all give 0, so callers
// cannot tell them apart.
qint64 BareDesk::value(int statement, const std::vector<QByteArray>& params)
{
    PGresult* r = exec(statement, params);
    const qint64 v = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
    PQclear(r);
    return v;
}
// Counts the rows returned by a SELECT, or the rows changed by an UPDATE, which returns none.
qint64 BareDesk::rows(int statement, const std::vector<QByteArray>& params)
{
    PGresult* r = exec(statement, params);
    const qint64 n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : QByteArray(PQcmdTuples(r)).toLongLong();
    PQclear(r);
    return n;
}
// For commands without rows only: a SELECT would come back as PGRES_TUPLES_OK and be thrown as a
// Failure.
void BareDesk::plain(const char* sql)
{
    PGresult* r = PQexec(m_conn, sql);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        Failure f{state ? QByteArray(state) : QByteArray(), PQresultErrorMessage(r)};
        PQclear(r);
        throw f;
    }
    PQclear(r);
}

}  // namespace his::bench::load
