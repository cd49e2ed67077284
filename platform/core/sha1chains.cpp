/*
 * Computes the repeated HMAC-SHA-1 rounds of a key derivation for two chains with the processor's
 * SHA instructions. The pads are hashed beforehand, so each HMAC costs two compressions: one from
 * the inner state over the last digest, one from the outer state over that result. Callers must
 * ask hasShaExtensions first, because chainsSideBySide does not check the processor itself, and on
 * other architectures it is an empty stand-by that leaves the digests untouched.
 */
#include "sha1chains.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace his::db::detail {

namespace {

// Allows these instructions in the marked functions only, so the rest of the program still runs on
// processors without them.
#define HIS_SHA __attribute__((target("sha,sse4.1")))

// Four rounds and the message schedule's step: the rounds in e0 (its next in
// e1), the schedule's words m0..m3 (ma the newest, mb the one it completes,
// mc the one it adds into, md the one it begins).
#define HIS_SHA_ROUNDS(e0, e1, ma, mb, mc, md, f)  \
    e0 = _mm_sha1nexte_epu32(e0, ma);               \
    e1 = abcd;                                      \
    mb = _mm_sha1msg2_epu32(mb, ma);                \
    abcd = _mm_sha1rnds4_epu32(abcd, e0, f);        \
    md = _mm_sha1msg1_epu32(md, ma);                \
    mc = _mm_xor_si128(mc, ma)

// One compression after `pad` of a digest's block: `u` the digest in, the
// new digest out. The block's other words are its padding.
inline __attribute__((always_inline)) HIS_SHA void compress(const __m128i padAbcd, const __m128i padE, std::uint32_t u[5])
{
    __m128i abcd = padAbcd, e0 = padE, e1;
    // The SHA instructions expect the earliest word in the highest lane, hence the digest's first
    // word goes first into _mm_set_epi32.
    __m128i m0 = _mm_set_epi32(int(u[0]), int(u[1]), int(u[2]), int(u[3]));
    // The digest's fifth word, then the single 1 bit that begins SHA-1's padding.
    __m128i m1 = _mm_set_epi32(int(u[4]), int(0x80000000u), 0, 0);
    __m128i m2 = _mm_setzero_si128();
    // The message length in bits counts the pad block already hashed: 64 + 20 bytes make 672 bits.
    __m128i m3 = _mm_set_epi32(0, 0, 0, (64 + 20) * 8);
    // The first four rounds add E as it stands; later groups derive it with sha1nexte from the
    // state four rounds earlier.
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    // The e and m arguments rotate from call to call so that no registers need copying; the last
    // argument picks the round function and constant, changing every twenty rounds.
    HIS_SHA_ROUNDS(e0, e1, m0, m1, m2, m3, 0);  // rounds 16-19
    HIS_SHA_ROUNDS(e1, e0, m1, m2, m3, m0, 1);
    HIS_SHA_ROUNDS(e0, e1, m2, m3, m0, m1, 1);
    HIS_SHA_ROUNDS(e1, e0, m3, m0, m1, m2, 1);
    HIS_SHA_ROUNDS(e0, e1, m0, m1, m2, m3, 1);
    HIS_SHA_ROUNDS(e1, e0, m1, m2, m3, m0, 1);  // rounds 36-39
    HIS_SHA_ROUNDS(e0, e1, m2, m3, m0, m1, 2);
    HIS_SHA_ROUNDS(e1, e0, m3, m0, m1, m2, 2);
    HIS_SHA_ROUNDS(e0, e1, m0, m1, m2, m3, 2);
    HIS_SHA_ROUNDS(e1, e0, m1, m2, m3, m0, 2);
    HIS_SHA_ROUNDS(e0, e1, m2, m3, m0, m1, 2);  // rounds 56-59
    HIS_SHA_ROUNDS(e1, e0, m3, m0, m1, m2, 3);
    HIS_SHA_ROUNDS(e0, e1, m0, m1, m2, m3, 3);  // rounds 64-67
    // The last twelve rounds are written out because the schedule needs no further words, so its
    // steps drop away one by one.
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m3 = _mm_xor_si128(m3, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    // Adds the starting state back in, as SHA-1 ends each block; sha1nexte also rotates the old A
    // into its place as E.
    e0 = _mm_sha1nexte_epu32(e0, padE);
    abcd = _mm_add_epi32(abcd, padAbcd);
    u[0] = std::uint32_t(_mm_extract_epi32(abcd, 3));
    u[1] = std::uint32_t(_mm_extract_epi32(abcd, 2));
    u[2] = std::uint32_t(_mm_extract_epi32(abcd, 1));
    u[3] = std::uint32_t(_mm_extract_epi32(abcd, 0));
    u[4] = std::uint32_t(_mm_extract_epi32(e0, 3));
}

}  // namespace

bool hasShaExtensions()
{
    static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    return has;
}

HIS_SHA void chainsSideBySide(const std::uint32_t inner[5], const std::uint32_t outer[5], int rounds,
                              std::uint32_t u[2][5], std::uint32_t t[2][5])
{
    const __m128i innerAbcd = _mm_set_epi32(int(inner[0]), int(inner[1]), int(inner[2]), int(inner[3]));
    const __m128i innerE = _mm_set_epi32(int(inner[4]), 0, 0, 0);
    const __m128i outerAbcd = _mm_set_epi32(int(outer[0]), int(outer[1]), int(outer[2]), int(outer[3]));
    const __m128i outerE = _mm_set_epi32(int(outer[4]), 0, 0, 0);
    // Starts at 1 because the caller has already put the first round into u and t: 1000 rounds
    // mean 999 passes here, and 1 means none.
    for (int r = 1; r < rounds; ++r) {
        // Within a chain the outer hash needs the inner digest that compress has just written over
        // u, so the interleaving may mix the chains but never swap inner and outer.
        compress(innerAbcd, innerE, u[0]);
        compress(innerAbcd, innerE, u[1]);
        compress(outerAbcd, outerE, u[0]);
        compress(outerAbcd, outerE, u[1]);
        for (int i = 0; i < 5; ++i) {
            t[0][i] ^= u[0][i];
            t[1][i] ^= u[1][i];
        }
    }
}

}  // namespace his::db::detail

#else

// Other processors derive the key through the cipher library alone.
namespace his::db::detail {

bool hasShaExtensions() { return false; }

void chainsSideBySide(const std::uint32_t*, const std::uint32_t*, int, std::uint32_t (*)[5], std::uint32_t (*)[5]) {}

}  // namespace his::db::detail

#endif
