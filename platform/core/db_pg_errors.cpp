// The server's failures in the layer's terms: what caused them (a lost
// connection, a lock waited for too long, a deadlock...) and the message the
// clerk reads.
#include "db_pg.h"

namespace his::db::detail::pg {

// Turns a failed PostgreSQL call into a DbError. fail() takes the server's sentence, has stateOf()
// read the SQLSTATE and causeOf() sort it into a cause, adjusts the text for a lost connection or
// a cancelled statement, and throws. connectProblem() stands apart: it only words a failed
// connection attempt from the client library's message.
QByteArray stateOf(const PGresult* r)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // A copy, because the field's text is freed with the result. Empty when there is no result or
    // it carries no SQLSTATE.
    return state ? QByteArray(state) : QByteArray();
}

QString connectProblem(const QString& address, const QString& detail)
{
    QString why;
    // The first match wins, so order matters: "root certificate file ... does not exist" must meet
    // the certificate test before the "does not exist" one, or it would read as a missing
    // database.
    if (detail.contains(QLatin1String("does not match host name")))
        why = QStringLiteral("数据库服务器的证书不是发给 %1 的，不能确认它就是本系统的数据库服务器，没有连接。");
    else if (detail.contains(QLatin1String("certificate verify failed")))
        why = QStringLiteral("数据库服务器 %1 的证书不是由设置的根证书签发的，不能确认它就是本系统的数据库服务器，没有连接。");
    else if (detail.contains(QLatin1String("root certificate")))
        why = QStringLiteral("不能读取设置的根证书，不能确认数据库服务器 %1 的身份，没有连接。");
    else if (detail.contains(QLatin1String("channel binding")))
        why = QStringLiteral("数据库服务器 %1 没有用通道绑定验证密码，不能确认它的身份，没有连接。");
    else if (detail.contains(QLatin1String("SSL")) && detail.contains(QLatin1String("not support")))
        why = QStringLiteral("数据库服务器 %1 不支持加密连接，而设置要求加密连接，没有连接。");
    else if (detail.contains(QLatin1String("password authentication failed"))
             || detail.contains(QLatin1String("no password supplied")))
        why = QStringLiteral("数据库服务器 %1 不接受数据库密码。");
    else if (detail.contains(QLatin1String("timeout expired")))
        why = QStringLiteral("数据库服务器 %1 在规定的时间内没有回答，没有连接。");
    else if (detail.contains(QLatin1String("does not exist")))
        why = QStringLiteral("数据库服务器上没有数据库 %1。");
    else if (detail.contains(QLatin1String("Connection refused")) || detail.contains(QLatin1String("could not connect"))
             || detail.contains(QLatin1String("could not translate host name")))
        why = QStringLiteral("不能连接数据库服务器 %1：服务器没有运行，或者地址不对。");
    else
        why = QStringLiteral("不能连接数据库服务器 %1。");
    // The detail is joined after arg(), so a "%1" inside it stays as it is.
    return why.arg(address) + QStringLiteral("\n详细信息：") + detail;
}

DbError::Cause PgEngine::causeOf(const QByteArray& state) const
{
    // The connection is tested first, since a broken one may leave no SQLSTATE. "57P0" takes in
    // 57P01 (server shutting down) but not 57014, a cancelled statement.
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD || state.startsWith("08") || state.startsWith("57P0"))
        return DbError::Cause::ConnectionLost;
    if (state == "55P03")  // lock_not_available: waited past lock_timeout
        return DbError::Cause::Busy;
    // For a statement outside a transaction, run() has already tried again up to three times
    // before this reaches the caller.
    if (state == "40P01")
        return DbError::Cause::Deadlock;
    if (state == "40001")
        return DbError::Cause::Serialization;
    return DbError::Cause::Failed;
}

// Does not return: the retry loop in run() relies on the throw to end.
void PgEngine::fail(const QString& operation, const QString& sql, const PGresult* r)
{
    // The server's own sentence, as the embedded engine gives it: without
    // the severity, the context (the function that raised it) and hints.
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString msg = primary ? QString::fromUtf8(primary).trimmed() : QString();
    if (msg.isEmpty() && m_conn)
        msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    if (msg.startsWith(QLatin1String("ERROR:")))
        msg = msg.mid(6).trimmed();
    const QByteArray state = stateOf(r);
    const DbError::Cause cause = causeOf(state);
    if (cause == DbError::Cause::ConnectionLost) {
        // The clerk is told now: the transaction that was open is gone.
        m_open = false;
        // exchange(false) also clears the flag, so a later loss is not blamed on this timeout.
        // Seconds are rounded up: 1500 gives 2.
        msg = (m_timedOut.exchange(false)
                   ? QStringLiteral("数据库服务器 %1 秒没有回答。\n").arg((answerBound() + 999) / 1000)
                   : QString())
            + QStringLiteral("详细信息：") + msg;
    } else if (state == "57014") {
        msg = QStringLiteral("数据库服务器在 %1 秒之内没有做完，已取消。\n详细信息：%2")
                  .arg((m_statementMs + 999) / 1000)
                  .arg(msg);
    }
    throw DbError(operation, msg, sql, 0, cause, true);
}

}  // namespace his::db::detail::pg
