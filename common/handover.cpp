/*
 * Issues, withdraws and redeems single-use tokens kept in sys_handover. issue() returns the
 * token's hex text and stores its hash with the user and an expiry; withdraw() and accept() hash
 * the text they are given in the same way and find the row by that hash. The three agree only
 * while the hash is taken over the hex characters and not over the raw random bytes.
 */
#include "handover.h"

#include <sodium.h>

namespace his::handover {

namespace {

constexpr size_t TokenBytes = 32;

// The data file keeps only a hash of each token.
QString digest(const QByteArray& token)
{
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.constData()),
                       static_cast<unsigned long long>(token.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

}  // namespace

QString issue(db::Database& db, qint32 user, const QDateTime& now)
{
    // sodium_init() gives 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw db::DbError(QStringLiteral("handover"), QStringLiteral("不能产生随机数"));
    unsigned char random[TokenBytes];
    randombytes_buf(random, sizeof random);
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
    sodium_memzero(random, sizeof random);
    db::Transaction t(db);
    db.insert(QStringLiteral("sys_handover"), {{QStringLiteral("TokenHash"), digest(token)},
                                               {QStringLiteral("YH"), user},
                                               {QStringLiteral("Expires"), now.toSecsSinceEpoch() + LifetimeSeconds}});
    t.commit();
    return QString::fromLatin1(token);
}

void withdraw(db::Database& db, const QString& token) noexcept
{
    db.tryExecute(QStringLiteral("DELETE FROM sys_handover WHERE TokenHash = ?"), {digest(token.toLatin1())});
}

bool accept(db::Database& db, qint32 user, const QString& token, const QDateTime& now)
{
    // 32 random bytes make 64 hex characters; a text of another length is refused before the data
    // file is touched.
    if (token.size() != int(2 * TokenBytes) || sodium_init() < 0)
        return false;
    const QString hash = digest(token.toLatin1());
    // With nowSecs 1000, an Expires from 1000 through 1060 is accepted; an expiry further ahead
    // than a token issued at this moment would have is refused.
    const qint64 nowSecs = now.toSecsSinceEpoch();
    db::Transaction t(db);
    // Used once: of two desks handing in the same token, only the one whose
    // delete took its row accepts it; the other finds it gone.
    db.execute(QStringLiteral("DELETE FROM sys_handover WHERE TokenHash = ? AND YH = ? AND Expires >= ? "
                              "AND Expires <= ?"),
               {hash, qint64(user), nowSecs, nowSecs + LifetimeSeconds});
    // Read before the next statement, whose own count would replace this one.
    const bool accepted = db.rowsAffected() > 0;
    db.execute(QStringLiteral("DELETE FROM sys_handover WHERE TokenHash = ? OR Expires < ?"), {hash, nowSecs});
    t.commit();
    return accepted;
}

}  // namespace his::handover
