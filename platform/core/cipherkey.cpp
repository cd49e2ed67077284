#include "cipherkey.h"

#include "engineready.h"
#include "sha1chains.h"

// The low-level digest: the derivation's 128,000 compressions cost about a
// third of the high-level interface's, which allocates and wipes contexts
// at every round.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace his::db::detail {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kDigestBytes = SHA_DIGEST_LENGTH;

QByteArray pragmaText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    QByteArray text;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        text = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return text;
}

// The rounds of the engine's derivation when it is the one made here (the
// 3.x line: PBKDF2-HMAC-SHA1 of the passphrase with the file's salt), else 0.
int engineRounds(sqlite3* db)
{
    static const int rounds = [db] {
        if (!pragmaText(db, "PRAGMA cipher_version").startsWith("3."))
            return 0;
        return pragmaText(db, "PRAGMA cipher_default_kdf_iter").toInt();
    }();
    return rounds;
}

// One compression of a padded block after `state` (an inner or outer pad
// hashed), the digest written big-endian into `digest`.
void compress(const SHA_CTX& state, const unsigned char* block, unsigned char* digest)
{
    SHA_CTX c = state;
    SHA1_Transform(&c, block);
    const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
    OPENSSL_cleanse(&c, sizeof c);
}

// A digest's words: five in a chain's digest, five more for the key.
using Words = std::uint32_t[5];

// A digest after a pad as the block it is hashed in: 20 bytes, the end mark,
// the length of 84 bytes in bits.
void blockOf(const Words u, unsigned char* block)
{
    std::memset(block, 0, SHA_CBLOCK);
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 4; ++b)
            block[4 * i + b] = static_cast<unsigned char>(u[i] >> (24 - 8 * b));
    }
    block[kDigestBytes] = 0x80;
    block[SHA_CBLOCK - 2] = ((SHA_CBLOCK + kDigestBytes) * 8) >> 8;
    block[SHA_CBLOCK - 1] = ((SHA_CBLOCK + kDigestBytes) * 8) & 0xff;
}

// The later rounds of one chain through the library's compression: `u` the
// last round's digest, `t` their sum.
void chain(const SHA_CTX& inner, const SHA_CTX& outer, int rounds, Words u, Words t)
{
    unsigned char block[SHA_CBLOCK];
    for (int r = 1; r < rounds; ++r) {
        for (const SHA_CTX* pad : {&inner, &outer}) {
            blockOf(u, block);
            SHA_CTX c = *pad;
            SHA1_Transform(&c, block);
            const Words h = {c.h0, c.h1, c.h2, c.h3, c.h4};
            std::memcpy(u, h, sizeof h);
            OPENSSL_cleanse(&c, sizeof c);
        }
        for (int i = 0; i < 5; ++i)
            t[i] ^= u[i];
    }
    OPENSSL_cleanse(block, sizeof block);
}
// PBKDF2-HMAC-SHA1 (RFC 8018) of a 32-byte key: two blocks of output, each a
// chain of `rounds` digests added up. The pads are hashed once; every later
// round hashes one digest, which with its padding is one block, so a round is
// two compressions. With the processor's SHA extensions the two chains run
// side by side, else one after the other through the library.
void pbkdf2(const QByteArray& passphrase, const unsigned char* salt, int rounds, unsigned char* out)
{
    static_assert(kKeyBytes > kDigestBytes && kKeyBytes <= 2 * kDigestBytes);
    unsigned char key[SHA_CBLOCK] = {};
    if (passphrase.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char*>(passphrase.constData()), size_t(passphrase.size()), key);
    else
        std::memcpy(key, passphrase.constData(), size_t(passphrase.size()));
    unsigned char pad[SHA_CBLOCK];
    SHA_CTX inner, outer, c;
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, sizeof pad);
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, sizeof pad);
    // Each chain's first digest: the salt and the block's number after the pads.
    std::uint32_t u[2][5], t[2][5];
    unsigned char block[SHA_CBLOCK];
    for (int lane = 0; lane < 2; ++lane) {
        const unsigned char be[4] = {0, 0, 0, static_cast<unsigned char>(lane + 1)};
        c = inner;
        SHA1_Update(&c, salt, kSaltBytes);
        SHA1_Update(&c, be, sizeof be);
        const Words none = {};
        blockOf(none, block);
        SHA1_Final(block, &c);
        compress(outer, block, block);
        for (int i = 0; i < 5; ++i)
            u[lane][i] = t[lane][i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16
                | std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    }
    if (hasShaExtensions()) {
        const std::uint32_t in[5] = {inner.h0, inner.h1, inner.h2, inner.h3, inner.h4};
        const std::uint32_t ou[5] = {outer.h0, outer.h1, outer.h2, outer.h3, outer.h4};
        chainsSideBySide(in, ou, rounds, u, t);
    } else {
        chain(inner, outer, rounds, u[0], t[0]);
        chain(inner, outer, rounds, u[1], t[1]);
    }
    for (int i = 0; i < kKeyBytes; ++i)
        out[i] = static_cast<unsigned char>(t[i / kDigestBytes][i % kDigestBytes / 4] >> (24 - 8 * (i % 4)));
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&c, sizeof c);
}

// The salt at the head of the file, read through the engine's own handle
// (a handle of this program's own, once closed, would drop the engine's
// locks on the file); false for a file without one.
bool readSalt(sqlite3* db, unsigned char* salt)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return false;
    return file->pMethods->xRead(file, salt, kSaltBytes, 0) == SQLITE_OK;
}

}  // namespace

void wipe(QByteArray& secret) noexcept
{
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret.clear();
}

QByteArray cipherKey(sqlite3* db, const QByteArray& passphrase)
{
    const int rounds = engineRounds(db);
    unsigned char salt[kSaltBytes];
    if (rounds <= 0 || !readSalt(db, salt))
        return passphrase;
    unsigned char key[kKeyBytes];
    pbkdf2(passphrase, salt, rounds, key);
    static const char digits[] = "0123456789abcdef";
    QByteArray raw(2 + 2 * kKeyBytes + 1, Qt::Uninitialized);
    raw[0] = 'x';
    raw[1] = '\'';
    for (int i = 0; i < kKeyBytes; ++i) {
        raw[2 + 2 * i] = digits[key[i] >> 4];
        raw[3 + 2 * i] = digits[key[i] & 15];
    }
    raw[raw.size() - 1] = '\'';
    OPENSSL_cleanse(key, sizeof key);
    return raw;
}

}  // namespace his::db::detail

namespace his::db {

void readyEmbeddedEngine()
{
    // What the engine's first keyed open asks of the library: its
    // configuration and algorithms, random bytes (a new codec's salt), a
    // key derivation; then the engine's own start and its version.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS,
                        nullptr);
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    PKCS5_PBKDF2_HMAC_SHA1("", 0, bytes, sizeof bytes, 2, sizeof bytes, bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    if (sqlite3_initialize() != SQLITE_OK)
        return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
        detail::engineRounds(db);
    sqlite3_close(db);
}

}  // namespace his::db
