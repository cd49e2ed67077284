// The server engine's transactions.
#include "db_pg.h"

#include <utility>

namespace his::db::detail::pg {

// The layer's own commands that need no answer of their own (a BEGIN,
// a savepoint, its release) wait for the next statement and go with it
// in its round trip; a scope in which nothing ran costs nothing.
QList<QByteArray> PgEngine::takePending()
{
    m_beginPending = false;
    return std::exchange(m_pending, {});
}

QByteArray PgEngine::withPending(const QByteArray& sql)
{
    QList<QByteArray> commands = takePending();
    if (commands.isEmpty())
        return sql;
    commands << sql;
    return commands.join("; ");
}

void PgEngine::begin(Begin kind)
{
    // Writes at READ COMMITTED whatever the server's default; reads that
    // belong together see one snapshot, as in the data file.
    m_run = 0;
    m_outerRuns.clear();
    m_pending = {kind == Begin::Write ? QByteArray("BEGIN ISOLATION LEVEL READ COMMITTED")
                                      : QByteArray("BEGIN ISOLATION LEVEL REPEATABLE READ")};
    m_beginPending = true;
}

void PgEngine::commit()
{
    if (m_beginPending) {
        takePending();  // nothing ran in it
        return;
    }
    // A deferred check that fails at COMMIT would end the transaction and
    // lose its work; the data file keeps the transaction open instead, so
    // the caller can mend the cause and commit again. The checks run first
    // inside a savepoint, so that a failing one leaves the work in place.
    const QByteArray sql =
        withPending("SAVEPOINT his_commit; SET CONSTRAINTS ALL IMMEDIATE; RELEASE SAVEPOINT his_commit; COMMIT");
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // The connection broke in the transaction: it is gone.
        m_open = false;
        fail(QStringLiteral("commit"), QString::fromUtf8(sql), nullptr);
    }
    ResultPtr r = exec(sql);
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK) {
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            undoTo("SAVEPOINT his_commit");
        fail(QStringLiteral("commit"), QString::fromUtf8(sql), r.get());
    }
    // A transaction that had failed is rolled back by COMMIT, with no
    // error of its own.
    if (qstrcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
        throw DbError(QStringLiteral("commit"), QStringLiteral("事务已被数据库回滚"), QString::fromUtf8(sql), 0,
                      DbError::Cause::Failed, true);
}

void PgEngine::rollback() noexcept
{
    const bool begun = !m_beginPending;
    takePending();
    if (begun && m_conn && PQstatus(m_conn) == CONNECTION_OK)
        exec("ROLLBACK");
    m_open = false;
}

void PgEngine::savepoint(const QString& name)
{
    m_pending << "SAVEPOINT " + name.toUtf8();
    m_outerRuns.push_back(std::exchange(m_run, 0));
}

// A scope's end ends the statement savepoints kept in it.
void PgEngine::endScopeRun()
{
    m_run = 0;
    if (!m_outerRuns.empty()) {
        m_run = m_outerRuns.back();
        m_outerRuns.pop_back();
    }
}

void PgEngine::release(const QString& name)
{
    endScopeRun();
    const QByteArray set = "SAVEPOINT " + name.toUtf8();
    if (!m_pending.isEmpty() && m_pending.constLast() == set)
        m_pending.removeLast();  // nothing ran in it
    else
        m_pending << "RELEASE " + set;
}

void PgEngine::rollbackTo(const QString& name) noexcept
{
    endScopeRun();
    undoTo("SAVEPOINT " + name.toUtf8());
}

void PgEngine::undoTo(const QByteArray& set) noexcept
{
    const qsizetype at = m_pending.lastIndexOf(set);
    if (at >= 0) {
        m_pending.resize(at);  // never sent: nothing to undo
        return;
    }
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        exec(withPending("ROLLBACK TO " + set + "; RELEASE " + set));
}

bool PgEngine::inTransaction() const
{
    // A transaction whose BEGIN has not gone yet has lost nothing to a
    // broken connection: the connection is made again before it goes.
    if (m_beginPending)
        return true;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    const PGTransactionStatusType st = PQtransactionStatus(m_conn);
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

}  // namespace his::db::detail::pg
