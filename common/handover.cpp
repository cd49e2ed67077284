#include "handover.h"

#include "settings.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStringList>

#include <sodium.h>

namespace his::handover {

namespace {

QByteArray mac(const QByteArray& message)
{
    const QByteArray secret = settings::handoverSecret();
    unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(secret.constData()),
                       static_cast<unsigned long long>(secret.size()), nullptr, 0);
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(out, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()), key);
    sodium_memzero(key, sizeof key);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out);
}

QByteArray message(qint32 user, qint64 expiry, const QByteArray& nonceHex)
{
    return "setupdesk|" + QByteArray::number(user) + '|' + QByteArray::number(expiry) + '|' + nonceHex;
}

// Records the nonce as used; false when it was used before.
bool useNonce(const QByteArray& nonceHex, qint64 expiry, qint64 nowSecs)
{
    const QString dir = settings::runtimeFolder();
    const QString ledger = QDir(dir).filePath(QStringLiteral("his-handover-used"));
    QLockFile lock(ledger + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return false;
    QList<QByteArray> kept;
    QFile f(ledger);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            if (parts.at(1) == nonceHex)
                return false;
            if (parts.at(0).toLongLong() >= nowSecs)
                kept << line;
        }
        f.close();
    }
    kept << QByteArray::number(expiry) + ' ' + nonceHex;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(kept.join('\n') + '\n');
    return true;
}

}  // namespace

QString issue(qint32 user, const QDateTime& now)
{
    if (sodium_init() < 0)
        return {};
    unsigned char nonce[16];
    randombytes_buf(nonce, sizeof nonce);
    const QByteArray nonceHex = QByteArray(reinterpret_cast<const char*>(nonce), sizeof nonce).toHex();
    const qint64 expiry = now.toSecsSinceEpoch() + LifetimeSeconds;
    const QByteArray sig = mac(message(user, expiry, nonceHex)).toHex();
    return QStringLiteral("v1.%1.%2.%3").arg(expiry).arg(QString::fromLatin1(nonceHex), QString::fromLatin1(sig));
}

bool accept(qint32 user, const QString& token, const QDateTime& now)
{
    if (sodium_init() < 0)
        return false;
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("v1"))
        return false;
    bool ok = false;
    const qint64 expiry = parts.at(1).toLongLong(&ok);
    if (!ok)
        return false;
    const QByteArray nonceHex = parts.at(2).toLatin1();
    const QByteArray given = QByteArray::fromHex(parts.at(3).toLatin1());
    const QByteArray expected = mac(message(user, expiry, nonceHex));
    if (nonceHex.size() != 32 || given.size() != expected.size()
        || sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
        return false;
    const qint64 nowSecs = now.toSecsSinceEpoch();
    if (nowSecs > expiry || expiry - nowSecs > LifetimeSeconds)
        return false;
    return useNonce(nonceHex, expiry, nowSecs);
}

}  // namespace his::handover
