#pragma once

#include <QString>

#include <cstddef>

// Passwords are stored in sys_YHB.KL as an Argon2id hash string with its own
// salt and cost; a typed password matches when it hashes to the same digest.
namespace his::password {

struct HashCost {
    unsigned long long opsLimit;
    std::size_t memLimit;

    static HashCost interactive();
    static HashCost minimal();
    // HIS_PWHASH_COST=minimal selects the minimal cost (tests); the default is
    // the interactive cost.
    static HashCost configured();
};

// A new hash of `plain` with a fresh salt.
QString hash(const QString& plain, HashCost cost = HashCost::configured());

// True when `plain` matches the stored hash. An empty KL, or one that is no
// such hash, matches nothing.
bool matches(const QString& plain, const QString& storedKL);

}  // namespace his::password
