/*
 * Hashes and checks passwords with libsodium, which hash and matches both initialise through
 * ensureSodium first. The string hash returns carries its own salt and cost, so matches takes no
 * HashCost and hashes made at different costs stay valid together.
 */
#include "password.h"

#include <sodium.h>

#include <stdexcept>

namespace his::password {

namespace {
void ensureSodium()
{
    // Runs once per process, even with several threads; a failure is remembered, so each later
    // call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}
}  // namespace

HashCost HashCost::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::minimal()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

HashCost HashCost::configured()
{
    if (qEnvironmentVariable("HIS_PWHASH_COST") == QLatin1String("minimal"))
        return minimal();
    return interactive();
}

QString hash(const QString& plain, HashCost cost)
{
    ensureSodium();
    const QByteArray p = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, p.constData(), static_cast<unsigned long long>(p.size()),
                              cost.opsLimit, cost.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool matches(const QString& plain, const QString& storedKL)
{
    ensureSodium();
    if (!storedKL.startsWith(QLatin1String("$argon2id$")))
        return false;
    const QByteArray stored = storedKL.toLatin1();
    // A string of exactly crypto_pwhash_STRBYTES is refused as well: the verifier needs a
    // terminating zero, which the zero-filled buf supplies after a shorter copy.
    if (stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    memcpy(buf, stored.constData(), size_t(stored.size()));
    const QByteArray p = plain.toUtf8();
    return crypto_pwhash_str_verify(buf, p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}

}  // namespace his::password
