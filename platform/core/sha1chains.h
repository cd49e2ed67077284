#pragma once

// The later rounds of a key derivation's two chains (see cipherkey.cpp)
// with the processor's SHA extensions, the two chains' compressions side by
// side so that each waits less on the other's.

#include <cstdint>

namespace his::db::detail {

// True when the processor has the SHA extensions (and SSE 4.1).
bool hasShaExtensions();

// For each of the two chains: `rounds` - 1 more rounds, each hashing the last
// digest `u` after the inner pad and then after the outer pad (`inner`,
// `outer`: their states once hashed), the digests added into `t` by
// exclusive or. Words as SHA-1 holds them.
void chainsSideBySide(const std::uint32_t inner[5], const std::uint32_t outer[5], int rounds,
                      std::uint32_t u[2][5], std::uint32_t t[2][5]);

}  // namespace his::db::detail
