// The server engine's held reads (Engine::readAll): the rows come from the
// server one at a time (libpq's single-row mode) and each is held as it
// comes, so that the server's whole answer is never in memory beside the
// rows held. The statement is the kept statement every other read of the
// same text runs, with the same plan.
#include "db_pg.h"

namespace his::db::detail::pg {

namespace {

// The answer to the statement whose results are next on the connection,
// row by row; it never throws: what ended the rows is asked for after them.
class RowStream final : public Cursor {
public:
    explicit RowStream(PGconn* conn) : m_conn(conn) { fetch(); }

    bool next() override
    {
        for (;;) {
            if (m_current && ++m_at < PQntuples(m_current.get()))
                return true;
            if (m_done)
                return false;
            fetch();
        }
    }
    int columnCount() const override { return m_current ? PQnfields(m_current.get()) : 0; }
    QString columnName(int i) const override { return QString::fromUtf8(PQfname(m_current.get(), i)); }
    QVariant value(int i) const override { return readValue(m_current.get(), m_at, i); }

    // The rows came to their end; else the failure that ended them (none:
    // the connection broke).
    bool whole() const { return m_whole; }
    const PGresult* failure() const { return m_failure.get(); }
    ResultPtr takeFailure() { return std::move(m_failure); }
    // The null that ends the statement's results was read (in a pipeline,
    // the next result would be the next command's).
    bool ended() const { return m_ended; }

private:
    void fetch()
    {
        m_current.reset();
        m_at = -1;
        PGresult* r = awaitResult(m_conn);
        if (!r) {
            m_done = true;
            m_ended = true;
            return;
        }
        switch (PQresultStatus(r)) {
        case PGRES_SINGLE_TUPLE: m_current.reset(r); return;
        case PGRES_TUPLES_OK:  // the end (or, in the whole answer, every row)
            m_current.reset(r);
            m_whole = true;
            m_done = true;
            return;
        default:
            m_failure.reset(r);
            m_done = true;
            return;
        }
    }

    PGconn* m_conn;
    ResultPtr m_current;
    ResultPtr m_failure;
    int m_at = -1;
    bool m_done = false;
    bool m_whole = false;
    bool m_ended = false;
};

// Reads the results of one command of a pipeline to its end; false when it failed.
bool commandRan(PGconn* conn, ResultPtr& failure)
{
    bool ran = false;
    while (PGresult* raw = awaitResult(conn)) {
        ResultPtr r(raw);
        const ExecStatusType st = PQresultStatus(raw);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
            ran = true;
        else if (st == PGRES_FATAL_ERROR && !failure)
            failure = std::move(r);
    }
    return ran;
}

}  // namespace

void endPipeline(PGconn* conn, bool synced)
{
    for (int nulls = 0; synced && nulls < 3 && PQstatus(conn) != CONNECTION_BAD;) {
        PGresult* raw = awaitResult(conn);
        if (!raw) {
            ++nulls;
            continue;
        }
        const ExecStatusType st = PQresultStatus(raw);
        PQclear(raw);
        if (st == PGRES_PIPELINE_SYNC)
            break;
    }
    if (PQexitPipelineMode(conn) != 1 && PQstatus(conn) != CONNECTION_BAD) {
        while (PGresult* raw = awaitResult(conn))
            PQclear(raw);
        PQexitPipelineMode(conn);
    }
}

std::unique_ptr<Cursor> PgEngine::readAll(const QString& sql, const Params& params)
{
    ready(QStringLiteral("read"), sql);
    mend();
    ++m_started;
    const BoundParams bound(params);
    const int n = int(params.size());
    for (int attempt = 0;; ++attempt) {
        QByteArray text;
        Kept known;
        const QByteArray name = statementFor(sql, text, known);
        const bool fresh = !text.isEmpty();
        if (known.params != n) {
            if (!fresh && m_statements)
                m_statements->giveBack(sql, name);
            throw DbError(QStringLiteral("bind"),
                          QStringLiteral("参数个数不符: 需要 %1, 给出 %2").arg(known.params).arg(n), sql, 0,
                          DbError::Cause::Failed, true);
        }
        HeldRead read = holdRows(name, fresh ? &text : nullptr, bound, n);
        const bool kept = !fresh || read.prepared;
        if (kept) {
            known.ranWell = known.ranWell || read.rows;
            m_kept.insert(name, known);
        }
        const QByteArray state = stateOf(read.failure.get());
        if (read.rows) {
            if (m_statements)
                m_statements->giveBack(sql, name);
            return std::move(read.rows);
        }
        // As any other read that failed (see run): a statement whose tables
        // changed since it was prepared is prepared again; alone, a read the
        // connection broke under before any row came is read once more on
        // a connection made again.
        if (kept && PQstatus(m_conn) == CONNECTION_OK) {
            if (state == "0A000" || state == "26000" || state == "42P01" || state == "42703")
                deallocate(name);
            else if (m_statements)
                m_statements->giveBack(sql, name);
        }
        if (state == "0A000" && attempt == 0 && PQstatus(m_conn) == CONNECTION_OK)
            continue;
        if (!read.inside && attempt == 0 && !read.anyRow && PQstatus(m_conn) == CONNECTION_BAD && !m_timedOut.load()
            && onlyReads(sql)) {
            reconnect(QStringLiteral("read"), sql);
            continue;
        }
        fail(QStringLiteral("read"), sql, read.failure.get());
    }
}

// Sends the pending commands, inside a transaction a savepoint, the
// statement (prepared first when `text` is given) and the savepoint's
// release in one pipeline, and holds the statement's rows as they come.
// A failure leaves the transaction as it was before the read.
PgEngine::HeldRead PgEngine::holdRows(const QByteArray& name, const QByteArray* text, const BoundParams& bound, int n)
{
    HeldRead out;
    out.inside = inTransaction();
    const Bound watched(*this);
    const QList<QByteArray> pending = takePending();
    if (out.inside)
        m_replayable = false;  // not noted: the transaction cannot be done again
    if (PQenterPipelineMode(m_conn) != 1) {
        out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
        return out;
    }
    bool sent = true;
    for (const QByteArray& command : pending)
        sent = sent && PQsendQueryParams(m_conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (out.inside)
        sent = sent && PQsendQueryParams(m_conn, "SAVEPOINT his_held", 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (text)
        sent = sent && PQsendPrepare(m_conn, name.constData(), text->constData(), 0, nullptr);
    sent = sent && PQsendQueryPrepared(m_conn, name.constData(), n, bound.pointers.data(), bound.lengths.data(),
                                       bound.formats.data(), 0);
    if (out.inside)
        sent = sent && PQsendQueryParams(m_conn, "RELEASE SAVEPOINT his_held", 0, nullptr, nullptr, nullptr, nullptr, 0);
    sent = sent && PQpipelineSync(m_conn);
    bool savepointSet = false;
    if (sent) {
        int ran = 0;
        for (qsizetype i = 0; i < pending.size(); ++i)
            ran += commandRan(m_conn, out.failure) ? 1 : 0;
        notePending(pending, ran);
        if (out.inside)
            savepointSet = commandRan(m_conn, out.failure);
        if (text)
            out.prepared = commandRan(m_conn, out.failure);
        if (!out.failure)
            streamRows(out);
        else
            commandRan(m_conn, out.failure);  // the statement, not run
        if (out.inside)
            commandRan(m_conn, out.failure);
    }
    endPipeline(m_conn, sent);
    if (!out.failure && !out.rows)
        out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
    if (out.failure) {
        out.rows.reset();
        if (savepointSet && PQstatus(m_conn) == CONNECTION_OK)
            PQclear(PQexec(m_conn, "ROLLBACK TO SAVEPOINT his_held; RELEASE SAVEPOINT his_held"));
    }
    noteTransaction();
    return out;
}

// The statement's rows, held as they come; none when they did not come to
// their end.
void PgEngine::streamRows(HeldRead& out)
{
    PQsetSingleRowMode(m_conn);  // else the whole answer comes at once, as before
    RowStream stream(m_conn);
    std::unique_ptr<Cursor> rows = heldRows(stream);
    out.anyRow = rows->rowCount() > 0;
    // The statement's results end with a null.
    if (!stream.ended())
        while (PGresult* raw = awaitResult(m_conn))
            PQclear(raw);
    if (stream.whole() && !stream.failure()) {
        out.rows = std::move(rows);
        return;
    }
    out.failure = stream.takeFailure();
    if (!out.failure)
        out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
}

}  // namespace his::db::detail::pg
