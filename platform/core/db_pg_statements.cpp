// The server engine's statements: prepared once per connection and kept,
// run with their values in one round trip, inside a transaction undone on
// their own should they fail (see Undo); and the values they carry each
// way.
#include "db_pg.h"
#include "sqldialect.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <thread>
#include <utility>

namespace his::db::detail::pg {

QVariant readValue(const PGresult* r, int row, int col)
{
    if (PQgetisnull(r, row, col))
        return {};
    const char* raw = PQgetvalue(r, row, col);
    const int length = PQgetlength(r, row, col);
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return QVariant::fromValue<qlonglong>(QByteArray::fromRawData(raw, length).toLongLong());
    case kNumeric: {
        const QByteArray text = QByteArray::fromRawData(raw, length);
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return QVariant::fromValue<qlonglong>(whole);
        return text.toDouble();
    }
    case kFloat4:
    case kFloat8:
        return QByteArray::fromRawData(raw, length).toDouble();
    case kBool:
        return QVariant::fromValue<qlonglong>(raw[0] == 't' ? 1 : 0);
    case kBytea: {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &size);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(raw, length);
    }
}

namespace {

// A value (not null, not bytes) as the server reads it from text.
void appendText(QByteArray& out, const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Money>()) {
        out += QByteArray::number(v.value<Money>().raw());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: out += v.toBool() ? '1' : '0'; break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        // Digits written in place: no text of their own.
        char digits[24];
        qint64 n = v.toLongLong();
        const bool negative = n < 0;
        quint64 u = negative ? 0 - quint64(n) : quint64(n);
        int at = int(sizeof digits);
        do {
            digits[--at] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative)
            digits[--at] = '-';
        out.append(digits + at, qsizetype(sizeof digits) - at);
        break;
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: out += QByteArray::number(qint64(v.toULongLong())); break;
    case QMetaType::Double:
    case QMetaType::Float: out += QByteArray::number(v.toDouble(), 'g', 17); break;
    case QMetaType::QDate: out += v.toDate().toString(Qt::ISODate).toUtf8(); break;
    case QMetaType::QDateTime: out += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8(); break;
    default: out += v.toString().toUtf8(); break;
    }
}

}  // namespace

BoundParams::BoundParams(const Params& params)
{
    const qsizetype n = params.size();
    pointers.resize(n);
    lengths.resize(n);
    formats.resize(n);
    QVarLengthArray<qsizetype, 12> starts(n);
    texts.reserve(n * 12);
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant& v = params.at(i);
        formats[i] = 0;
        starts[i] = -1;
        lengths[i] = 0;
        if (!v.isValid() || v.isNull())
            continue;
        if (v.typeId() == QMetaType::QByteArray) {
            bytes.append(v.toByteArray());
            pointers[i] = bytes.last().constData();
            lengths[i] = int(bytes.last().size());
            formats[i] = 1;
            continue;
        }
        starts[i] = texts.size();
        appendText(texts, v);
        lengths[i] = int(texts.size() - starts[i]);
        texts += '\0';
    }
    // The buffer has its final place now.
    for (qsizetype i = 0; i < n; ++i) {
        if (formats[i] == 0)
            pointers[i] = starts[i] < 0 ? nullptr : texts.constData() + starts[i];
    }
}

// A statement without parameters, or several (the layer's own).
void PgEngine::plain(const QString& sql)
{
    ready(QStringLiteral("execute"), sql);
    mend();
    m_replayable = false;  // not noted: the transaction cannot be done again
    m_clean = false;
    ResultPtr r = exec(withPending(sql.toUtf8()));
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        fail(QStringLiteral("execute"), sql, r.get());
}

// Ends a kept statement on the server. In a failed transaction the server
// takes nothing but its end: the statement then stays until the
// connection closes (as it does on a broken connection).
void PgEngine::deallocate(const QByteArray& name)
{
    m_kept.remove(name);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_INERROR)
        return;
    exec("DEALLOCATE " + name);
}

// Runs the kept statement `name` with its values, prepared first when
// `text` is given; inside a transaction undone as `undo` says should it
// fail (so that its failure undoes only itself, as on a data file; see
// kRun): all of it sent at once and answered in one round trip.
PgEngine::Exchange PgEngine::exchange(const QByteArray& name, const QByteArray* text, const BoundParams& bound,
                                      int n, Undo undo)
{
    Exchange out;
    const Bound watched(*this);
    const QList<QByteArray> pending = undo == Undo::Again ? takeBegin() : takePending();
    const bool savepoint = undo == Undo::Own;
    bool savepointSet = false;
    if (!text && !savepoint && pending.isEmpty()) {
        out.result.reset(execPrepared(m_conn, name.constData(), n, bound.pointers.data(), bound.lengths.data(),
                                      bound.formats.data()));
        const ExecStatusType st = out.result ? PQresultStatus(out.result.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            out.failure = std::move(out.result);
    } else if (PQenterPipelineMode(m_conn) != 1) {
        out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
        return out;
    } else {
        Steps steps;
        const bool sent = send(pending, name, text, bound, n, savepoint, steps);
        savepointSet = sent && receive(steps, out);
        notePending(pending, out.pendingDone);
        endPipeline(m_conn, sent);
        if (!out.failure && !out.result)
            out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
    }
    if (out.failure) {
        out.result.reset();
        undoFailed(out, undo, savepointSet, pending.size());
    } else if (savepointSet) {
        // The statement's savepoint is now the innermost; the statement is
        // noted next.
        ++m_run;
        m_runFrom = m_done.size();
        m_locked = false;
    }
    noteTransaction();
    return out;
}

// A failed statement undone, and the transaction goes on: back to its own
// savepoint, or to the innermost when nothing but reads ran after it (that
// savepoint stays). A read done again is the caller's (doAgain).
void PgEngine::undoFailed(const Exchange& x, Undo undo, bool savepointSet, qsizetype pending)
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return;
    if (savepointSet) {
        PQclear(PQexec(m_conn, m_run == 0 ? "ROLLBACK TO SAVEPOINT his_run; RELEASE SAVEPOINT his_run"
                                          : "ROLLBACK TO SAVEPOINT his_statement; RELEASE SAVEPOINT his_statement"));
    } else if (undo == Undo::Innermost && x.pendingDone == pending) {
        const QByteArray set = innermostSavepoint();
        if (set.startsWith("SAVEPOINT ")) {
            PQclear(PQexec(m_conn, ("ROLLBACK TO " + set).constData()));
            return;
        }
        // Nothing of the transaction was to be kept: it begins again (should
        // that fail, it has ended).
        ResultPtr r(PQexec(m_conn, ("ROLLBACK; " + set).constData()));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            m_replayable = false;
    } else if (undo == Undo::Later) {
        // Writes ran since the innermost savepoint: they are done again
        // only if the caller goes on in this scope (mend); a scope rolled
        // back, as after most failures, needs nothing more.
        if (x.pendingDone != pending) {
            endTransaction();
            return;
        }
        const QByteArray set = innermostSavepoint();
        size_t from = 0;
        if (m_run > 0) {
            from = m_runFrom;
        } else if (!m_scopes.empty()) {
            const auto begun = std::find_if(m_done.rbegin(), m_done.rend(), [&](const Done& d) { return d.command == set; });
            if (begun == m_done.rend()) {
                endTransaction();
                return;
            }
            from = size_t(std::distance(m_done.begin(), begun.base()));
        }
        m_broken = set;
        m_brokenFrom = from;
    }
}

// The innermost savepoint of the transaction: the scope's last kept
// statement savepoint, else the scope's own; in the outermost scope before
// its first, the BEGIN of a write transaction (none of a read one, whose
// reads belong together).
QByteArray PgEngine::innermostSavepoint() const
{
    if (m_run > 0)
        return m_run == 1 ? QByteArray("SAVEPOINT his_run") : QByteArray("SAVEPOINT his_statement");
    if (!m_scopes.empty())
        return m_scopes.back().savepoint;
    return m_writing ? QByteArray(kBeginWrite) : QByteArray();
}

// A statement goes without a savepoint of its own unless going back to the
// innermost would give up a lock taken since (the statement itself may be
// such a lock), or the transaction cannot be done again.
PgEngine::Undo PgEngine::undoFor(bool inside, bool alone, bool locks) const
{
    if (!inside)
        return Undo::Alone;
    if (alone)
        return Undo::Again;
    if (innermostSavepoint().isEmpty())
        return Undo::Own;
    if (m_clean)
        return Undo::Innermost;
    return m_replayable && !m_locked && !locks ? Undo::Later : Undo::Own;
}

// Sends the commands of one exchange in pipeline mode, noting in `steps`
// what each is (which one is the statement); false when one could not go.
bool PgEngine::send(const QList<QByteArray>& pending, const QByteArray& name, const QByteArray* text,
                    const BoundParams& bound, int n, bool savepoint, Steps& steps)
{
    bool sent = true;
    for (const QByteArray& command : pending) {
        steps.push_back(Step::Pending);
        sent = sent && PQsendQueryParams(m_conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    }
    if (savepoint && m_run >= kRun) {
        steps.push_back(Step::ReleaseRun);
        sent = sent && PQsendQueryPrepared(m_conn, "his_release_run", 0, nullptr, nullptr, nullptr, 0);
    }
    if (savepoint) {
        steps.push_back(Step::Savepoint);
        sent = sent && PQsendQueryPrepared(m_conn, m_run == 0 || m_run >= kRun ? "his_run" : "his_savepoint", 0,
                                           nullptr, nullptr, nullptr, 0);
    }
    if (text) {
        steps.push_back(Step::Prepare);
        sent = sent && PQsendPrepare(m_conn, name.constData(), text->constData(), 0, nullptr);
    }
    steps.push_back(Step::Statement);
    sent = sent && PQsendQueryPrepared(m_conn, name.constData(), n, bound.pointers.data(), bound.lengths.data(),
                                       bound.formats.data(), 0);
    return sent && PQpipelineSync(m_conn);
}

// Reads the answers to `steps` into `out` (endPipeline reads the rest); true
// when the statement's savepoint was set (a run released before it: none
// kept in the scope).
bool PgEngine::receive(const Steps& steps, Exchange& out)
{
    bool savepointSet = false;
    for (const Step step : steps) {
        while (PGresult* raw = awaitResult(m_conn)) {
            ResultPtr r(raw);
            const ExecStatusType st = PQresultStatus(raw);
            if (st == PGRES_FATAL_ERROR) {
                if (!out.failure)
                    out.failure = std::move(r);
            } else if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                if (step == Step::Statement)
                    out.result = std::move(r);
                else if (step == Step::Prepare)
                    out.prepared = true;
                else if (step == Step::Savepoint)
                    savepointSet = true;
                else if (step == Step::ReleaseRun) {
                    // What the run's savepoints kept back now lies after the scope's.
                    m_run = 0;
                    m_locked = m_locked || m_lockedInScope;
                }
                else if (step == Step::Pending)
                    ++out.pendingDone;
            }
        }
        if (PQstatus(m_conn) == CONNECTION_BAD)
            break;
    }
    return savepointSet;
}

// The kept statement of `sql` and what is known of it; when none is kept,
// a new name and the statement in the server's words in `text`.
QByteArray PgEngine::statementFor(const QString& sql, QByteArray& text, Kept& known)
{
    QByteArray name = m_statements ? m_statements->take(sql) : QByteArray();
    if (!name.isEmpty()) {
        known = m_kept.value(name);
        return name;
    }
    text = dialect::statementForServer(sql, &known.params).toUtf8();
    known.reads = onlyReads(sql) && !locksRows(sql);
    known.locks = keepsRows(sql);
    known.again = !sql.contains(QLatin1String("nextval"), Qt::CaseInsensitive);
    ++m_prepared;
    return "his_" + QByteArray::number(++m_nextName);
}

ResultPtr PgEngine::run(const QString& sql, const Params& params, const QString& operation)
{
    ready(operation, sql);
    ++m_started;
    const BoundParams bound(params);
    const int n = int(params.size());
    bool madeAgain = false;
    for (int attempt = 0;; ++attempt) {
        mend();
        const bool inside = inTransaction();
        QByteArray text;
        Kept known;
        const QByteArray name = statementFor(sql, text, known);
        const bool fresh = !text.isEmpty();
        if (known.params != n) {
            if (!fresh)
                m_statements->giveBack(sql, name);
            throw DbError(QStringLiteral("bind"),
                          QStringLiteral("参数个数不符: 需要 %1, 给出 %2").arg(known.params).arg(n), sql, 0,
                          DbError::Cause::Failed, true);
        }
        // A read that has run well before needs no savepoint of its own in a
        // write transaction: should it fail, the transaction is done again
        // without it (doAgain).
        const bool alone = inside && m_replayable && known.reads && known.ranWell;
        const Undo undo = undoFor(inside, alone, known.locks);
        Exchange x = exchange(name, fresh ? &text : nullptr, bound, n, undo);
        const bool kept = !fresh || x.prepared;
        if (kept && (fresh || (!x.failure && !known.ranWell))) {
            known.ranWell = !x.failure;
            m_kept.insert(name, known);
        }
        if (!x.failure) {
            if (inside && !alone) {
                // A write or a lock is to be kept from here on; after one
                // without a savepoint of its own, so is all since the innermost.
                if (undo != Undo::Later)
                    m_clean = known.reads;
                if (known.locks)
                    m_locked = m_lockedInScope = true;
            }
            if (inside && m_replayable && known.again)
                noteDone(sql, params, x.result.get());
            if (m_statements)
                m_statements->giveBack(sql, name);
            return std::move(x.result);
        }
        const QByteArray state = stateOf(x.failure.get());
        // A statement whose tables have changed since it was prepared may
        // no longer run: it is prepared again ("cached plan must not
        // change result type" is tried again at once).
        if (kept && PQstatus(m_conn) == CONNECTION_OK) {
            if (state == "0A000" || state == "26000" || state == "42P01" || state == "42703")
                deallocate(name);
            else if (m_statements)
                m_statements->giveBack(sql, name);
        }
        if (alone && PQstatus(m_conn) == CONNECTION_OK) {
            doAgain();
            if (state == "0A000" && attempt == 0 && inTransaction())
                continue;
            fail(operation, sql, x.failure.get());
        }
        if (state == "0A000" && attempt == 0)
            continue;
        // Alone, a statement refused as a deadlock was undone whole and is
        // simply tried again.
        if (!inside && state == "40P01" && attempt < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 40)));
            continue;
        }
        // Alone, a statement the connection broke under is run once more on
        // a connection made again, when nothing of it can have been done:
        // the server said it ended the session (its transaction then rolls
        // back), or the statement only reads. A write whose fate is unknown
        // is not written twice: it fails, and the next statement connects.
        if (!inside && !madeAgain && PQstatus(m_conn) == CONNECTION_BAD && !m_timedOut.load()
            && (state.startsWith("57P0") || onlyReads(sql))) {
            madeAgain = true;
            reconnect(operation, sql);
            continue;
        }
        fail(operation, sql, x.failure.get());
    }
}

// A read that may wait for another desk: a lock, however written.
bool PgEngine::locksRows(const QString& sql)
{
    static const QRegularExpression locks(QStringLiteral("\\bFOR\\s+(UPDATE|NO\\s+KEY|SHARE|KEY)\\b|advisory"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sql.contains(locks);
}

// A lock that keeps what it read from being changed by another desk (not
// only from being deleted, FOR KEY SHARE): no failure may go back past it,
// for the transaction's decisions rest on it. A lock against deletion only
// is given up and taken again with the rest, its rows read again then.
bool PgEngine::keepsRows(const QString& sql)
{
    static const QRegularExpression keeps(QStringLiteral("\\bFOR\\s+(UPDATE|NO\\s+KEY\\s+UPDATE|SHARE)\\b|advisory"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sql.contains(keeps);
}

bool PgEngine::onlyReads(const QString& sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("SELECT")) && !sql.contains(QLatin1String("nextval"), Qt::CaseInsensitive)
        && !sql.contains(QLatin1String(" FOR "), Qt::CaseInsensitive);
}

QVariant PgEngine::scalar(const QString& sql, const Params& params)
{
    ResultPtr r = run(sql, params, QStringLiteral("read"));
    if (PQntuples(r.get()) == 0 || PQnfields(r.get()) == 0)
        return {};
    return readValue(r.get(), 0, 0);
}

std::unique_ptr<Cursor> PgEngine::query(const QString& sql, const Params& params)
{
    return std::make_unique<PgCursor>(run(sql, params, QStringLiteral("read")));
}

void PgEngine::execute(const QString& sql, const Params& params)
{
    ResultPtr r = run(sql, params, QStringLiteral("execute"));
    m_changes = QByteArray(PQcmdTuples(r.get())).toInt();
}

void PgEngine::executeScript(const QString& sql)
{
    ready(QStringLiteral("script"), sql.left(200));
    mend();
    m_replayable = false;
    m_clean = false;
    ResultPtr r = exec(withPending(dialect::statementForServer(sql).toUtf8()));
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
        fail(QStringLiteral("script"), sql.left(200), r.get());
}

qint64 PgEngine::lastInsertId()
{
    try {
        return scalar(QStringLiteral("SELECT lastval()")).toLongLong();
    } catch (const DbError&) {
        return 0;  // no number taken yet on this connection
    }
}

const QStringList& PgEngine::cachedColumns(const QString& table)
{
    const QString key = table.toLower();
    auto it = m_columns.find(key);
    if (it == m_columns.end()) {
        // The layer's own look-up is not one of the caller's statements.
        const qint64 prepared = m_prepared;
        const qint64 started = m_started;
        it = m_columns.insert(key, columns(table));
        m_prepared = prepared;
        m_started = started;
    }
    return *it;
}

bool PgEngine::hasNumber(const QString& table)
{
    const auto known = m_numbered.constFind(table);
    if (known != m_numbered.constEnd())
        return *known;
    const bool numbered = cachedColumns(table).contains(QLatin1String("nbbh"), Qt::CaseInsensitive);
    m_numbered.insert(table, numbered);
    return numbered;
}

std::optional<qint64> PgEngine::insert(const QString& table, const Fields& fields, const HeldRow* held)
{
    const bool numbered = hasNumber(table);
    // The row held is locked by the insert's own select, against its
    // deletion only, as a KeyShare read locks it.
    const QString tail = QLatin1String(held ? " FOR KEY SHARE" : "") + QLatin1String(numbered ? " RETURNING nbbh" : "");
    InsertStatement statement = insertStatement(table, fields, held);
    statement.sql += tail;
    ResultPtr r = run(statement.sql, statement.values, QStringLiteral("execute"));
    m_changes = QByteArray(PQcmdTuples(r.get())).toInt();
    if (held && m_changes == 0)
        return std::nullopt;
    const qint64 number = numbered && PQntuples(r.get()) > 0 ? readValue(r.get(), 0, 0).toLongLong() : qint64(0);
    // Done again, the row takes the number it took, not another.
    if (number != 0 && m_replayable && !m_done.empty() && m_done.back().sql == statement.sql
        && std::none_of(fields.begin(), fields.end(),
                        [](const auto& f) { return f.first.compare(QLatin1String("nbbh"), Qt::CaseInsensitive) == 0; })) {
        Fields numberedFields = fields;
        numberedFields.prepend({QStringLiteral("NBBH"), number});
        InsertStatement again = insertStatement(table, numberedFields, held);
        m_done.back().sql = again.sql + tail;
        m_done.back().params = again.values;
    }
    return number;
}

qint64 PgEngine::takeNumber(const QString& table)
{
    // A sequence never rolls back: the number stays taken whatever
    // becomes of the transaction that uses it.
    if (!hasNumber(table))
        throw DbError(QStringLiteral("takeNumber"), QStringLiteral("表 %1 没有编号").arg(table), table);
    return scalar(QStringLiteral("SELECT nextval(pg_get_serial_sequence(quote_ident(lower(?)), 'nbbh'))"), {table})
        .toLongLong();
}

bool PgEngine::hasTable(const QString& name)
{
    return scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c "
                                 "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = current_schema() AND c.relkind IN ('r','v','m','p') "
                                 "AND c.relname = lower(?)"),
                  {name})
               .toLongLong()
        > 0;
}

QStringList PgEngine::columns(const QString& tableOrView)
{
    ResultPtr r = run(QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a "
                                     "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                                     "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE n.nspname = current_schema() AND c.relname = lower(?) "
                                     "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                      {tableOrView}, QStringLiteral("read"));
    QStringList out;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
    return out;
}

QString PgEngine::rowKey(const QString& table)
{
    if (hasNumber(table))
        return QStringLiteral("nbbh");
    const QVariant key = scalar(
        QStringLiteral("SELECT a.attname FROM pg_catalog.pg_index i "
                       "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                       "JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = current_schema() AND c.relname = lower(?) AND i.indisprimary"),
        {table});
    if (key.isNull())
        throw DbError(QStringLiteral("read"), QStringLiteral("表 %1 没有编号或主键").arg(table), table);
    return key.toString();
}
}  // namespace his::db::detail::pg
