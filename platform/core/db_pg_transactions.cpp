// The server engine's transactions.
#include "db_pg.h"
#include "sqldialect.h"

#include <algorithm>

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

// A read that needs no savepoint takes only a waiting BEGIN with it: the
// scopes' savepoints wait for a statement that may need to go back to one,
// so that a scope in which only reads ran costs nothing either.
QList<QByteArray> PgEngine::takeBegin()
{
    if (!m_beginPending)
        return {};
    m_beginPending = false;
    return {m_pending.takeFirst()};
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
    m_writing = kind == Begin::Write;
    m_clean = m_writing;  // nothing to keep yet: a failure may begin it again
    m_locked = m_lockedInScope = false;
    m_broken.clear();
    m_scopes.clear();
    m_done.clear();
    m_replayable = m_writing;
    m_pending = {m_writing ? QByteArray(kBeginWrite) : QByteArray("BEGIN ISOLATION LEVEL REPEATABLE READ")};
    m_beginPending = true;
}

void PgEngine::commit()
{
    mend();
    m_replayable = false;  // a failed check leaves the transaction as it stands
    m_done.clear();
    if (m_beginPending) {
        takePending();  // nothing ran in it
        return;
    }
    // A deferred check that fails at COMMIT would end the transaction and
    // lose its work; the data file keeps the transaction open instead, so
    // the caller can mend the cause and commit again. The checks run first
    // inside a savepoint, so that a failing one leaves the work in place;
    // the COMMIT ends that savepoint, and the scopes' whose releases are
    // still waiting, with the transaction (should the check fail, they go
    // with the next statement).
    QList<QByteArray> releases;
    if (std::all_of(m_pending.cbegin(), m_pending.cend(), [](const QByteArray& c) { return c.startsWith("RELEASE "); }))
        releases = takePending();
    const QByteArray sql = withPending("SAVEPOINT his_commit; SET CONSTRAINTS ALL IMMEDIATE; COMMIT");
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // The connection broke in the transaction: it is gone.
        m_open = false;
        fail(QStringLiteral("commit"), QString::fromUtf8(sql), nullptr);
    }
    ResultPtr r = exec(sql);
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK) {
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
            undoTo("SAVEPOINT his_commit");
            m_pending = releases + m_pending;
        }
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
    m_replayable = false;
    m_done.clear();
    m_broken.clear();
    const bool begun = !m_beginPending;
    takePending();
    if (begun && m_conn && PQstatus(m_conn) == CONNECTION_OK)
        exec("ROLLBACK");
    m_open = false;
}

void PgEngine::savepoint(const QString& name)
{
    mend();
    const QByteArray set = "SAVEPOINT " + name.toUtf8();
    m_pending << set;
    m_scopes.push_back({set, std::exchange(m_run, 0), std::exchange(m_clean, true), m_runFrom,
                        std::exchange(m_locked, false), std::exchange(m_lockedInScope, false)});
}

// A scope's end ends the statement savepoints kept in it; the scope around
// it goes on from what it had.
void PgEngine::endScope()
{
    m_run = 0;
    m_clean = false;
    m_locked = m_lockedInScope = false;
    if (!m_scopes.empty()) {
        const Scope& s = m_scopes.back();
        m_run = s.run;
        m_clean = s.clean;
        m_runFrom = s.runFrom;
        m_locked = s.locked;
        m_lockedInScope = s.lockedInScope;
        m_scopes.pop_back();
    }
}

void PgEngine::release(const QString& name)
{
    mend();
    // What the scope did is now the work of the scope around it.
    const bool onlyReads = m_clean && m_run == 0;
    const bool locked = m_lockedInScope;
    endScope();
    m_clean = m_clean && onlyReads;
    if (locked)
        m_locked = m_lockedInScope = true;
    const QByteArray set = "SAVEPOINT " + name.toUtf8();
    if (!m_pending.isEmpty() && m_pending.constLast() == set)
        m_pending.removeLast();  // nothing ran in it
    else
        m_pending << "RELEASE " + set;
}

void PgEngine::rollbackTo(const QString& name) noexcept
{
    m_broken.clear();  // what failed lies inside the scope
    endScope();
    undoTo("SAVEPOINT " + name.toUtf8());
}

void PgEngine::undoTo(const QByteArray& set) noexcept
{
    const qsizetype at = m_pending.lastIndexOf(set);
    if (at >= 0) {
        m_pending.resize(at);  // never sent: nothing to undo
        return;
    }
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    // What went before is noted; what the scope did is forgotten with it.
    notePending(m_pending, int(m_pending.size()));
    ResultPtr r = exec(withPending("ROLLBACK TO " + set + "; RELEASE " + set));
    const auto begun = std::find_if(m_done.rbegin(), m_done.rend(), [&](const Done& d) { return d.command == set; });
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK || begun == m_done.rend())
        m_replayable = false;
    else
        m_done.erase(std::prev(begun.base()), m_done.end());
}

// ---------------------------------------------------------------- done again

namespace {

bool commandOk(const ResultPtr& r) { return r && PQresultStatus(r.get()) == PGRES_COMMAND_OK; }

size_t digestOf(const PGresult* r)
{
    const char* changed = PQcmdTuples(const_cast<PGresult*>(r));
    size_t h = qHashBits(changed, qstrlen(changed));
    const int rows = PQntuples(r), columns = PQnfields(r);
    h = qHashMulti(h, rows, columns);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            h = PQgetisnull(r, row, col) ? qHashMulti(h, -1)
                                         : qHashBits(PQgetvalue(r, row, col), size_t(PQgetlength(r, row, col)), h);
        }
    }
    return h;
}

}  // namespace

void PgEngine::noteDone(const QString& sql, const Params& params, const PGresult* r)
{
    if (m_done.size() >= kDoneAtMost) {
        // A long load: its reads keep their savepoints from here on.
        m_replayable = false;
        m_done.clear();
        return;
    }
    m_done.push_back({{}, sql, params, digestOf(r)});
}

// The commands of the layer's own that ran with a statement, but for the
// BEGIN the transaction begins with when done again.
void PgEngine::notePending(const QList<QByteArray>& pending, int ran)
{
    if (!m_replayable)
        return;
    for (int i = 0; i < ran && i < pending.size(); ++i) {
        if (!pending.at(i).startsWith("BEGIN"))
            m_done.push_back({pending.at(i), {}, {}, 0});
    }
}

// A read without a savepoint of its own failed, and with it the server's
// transaction: the transaction is rolled back, begun again and what it had
// done is done again, each statement's answer the same as before (the rows
// read, the rows changed, the numbers taken). Should one differ (another
// desk has changed what it read) or fail, it stays rolled back: the
// transaction has ended, nothing of it written, as when the connection is
// lost.
void PgEngine::doAgain() noexcept
{
    const bool same = commandOk(exec("ROLLBACK")) && commandOk(exec(kBeginWrite)) && redoFrom(0);
    if (!same) {
        endTransaction();
        return;
    }
    // The statements' savepoints were not made again: after the scopes'
    // own come the statements done again, and the locks among them.
    m_clean = m_clean && m_run == 0;
    m_run = 0;
    m_locked = m_locked || m_lockedInScope;
    for (Scope& s : m_scopes) {
        s.clean = s.clean && s.run == 0;
        s.run = 0;
        s.locked = s.locked || s.lockedInScope;
    }
}

// A statement failed without a savepoint of its own and the caller goes on
// in the scope it failed in: back to the savepoint that was innermost then,
// and what ran since is done again, each answer as before (the rows written
// keep their numbers). Should one differ or fail, the transaction has ended.
void PgEngine::mend()
{
    if (m_broken.isEmpty())
        return;
    const QByteArray set = std::exchange(m_broken, {});
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;  // the break shows in the next answer
    if (set == kBeginWrite) {
        doAgain();
    } else {
        if (commandOk(exec("ROLLBACK TO " + set)) && redoFrom(m_brokenFrom)) {
            m_clean = false;
            m_locked = m_locked || m_lockedInScope;
        } else {
            endTransaction();
        }
    }
    if (!inTransaction())
        throw DbError(QStringLiteral("again"), QStringLiteral("数据库已经结束了本次事务，其中的修改都没有保存"), {}, 0,
                      DbError::Cause::Failed, true);
}

// Does m_done again from `from` on, each answer as before; false at the
// first that differs or fails.
bool PgEngine::redoFrom(size_t from) noexcept
{
    if (from > m_done.size())
        return false;
    for (size_t i = from; i < m_done.size(); ++i) {
        const Done& d = m_done[i];
        if (!(d.command.isEmpty() ? redo(d) : commandOk(exec(d.command))))
            return false;
    }
    return true;
}

// The transaction cannot go on: rolled back whole, nothing of it written.
void PgEngine::endTransaction() noexcept
{
    m_replayable = false;
    m_done.clear();
    m_broken.clear();
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        exec("ROLLBACK");
    m_open = false;
}

bool PgEngine::redo(const Done& d) noexcept
{
    try {
        QByteArray name = m_statements ? m_statements->take(d.sql) : QByteArray();
        if (name.isEmpty()) {
            Kept known;
            const QByteArray text = dialect::statementForServer(d.sql, &known.params).toUtf8();
            name = "his_" + QByteArray::number(++m_nextName);
            const Bound watched(*this);
            ResultPtr prepared(PQprepare(m_conn, name.constData(), text.constData(), 0, nullptr));
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                return false;
            known.reads = onlyReads(d.sql) && !locksRows(d.sql);
            known.locks = keepsRows(d.sql);
            known.ranWell = true;
            m_kept.insert(name, known);
        }
        const BoundParams bound(d.params);
        ResultPtr r;
        {
            const Bound watched(*this);
            r.reset(PQexecPrepared(m_conn, name.constData(), int(d.params.size()), bound.pointers.data(),
                                   bound.lengths.data(), bound.formats.data(), 0));
        }
        noteTransaction();
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (m_statements && PQstatus(m_conn) == CONNECTION_OK)
            m_statements->giveBack(d.sql, name);
        return (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && digestOf(r.get()) == d.digest;
    } catch (...) {
        return false;
    }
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
