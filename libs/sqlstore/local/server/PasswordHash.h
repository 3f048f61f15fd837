#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace sqlstore::local::server {

// Salted hash of a password in libsodium's crypto_pwhash_str form (argon2id), at the
// interactive limits unless a test lowered them. The string carries the limits it was made at.
std::string HashPassword(std::string_view password);
// True when password matches a hash made by HashPassword, at the limits the hash carries
// (so hashes of either cost verify); false for a malformed hash.
bool VerifyPassword(const std::string& hash, std::string_view password);

namespace detail {
// Written only by UseTestHashCost.
extern std::atomic<bool> g_testHashCost;
}  // namespace detail

// Test fixtures only: new hashes in this process at libsodium's minimum limits, so that
// building a server costs little. Inline and called by no shipped program, so none of them
// holds it: their hashes stay at the interactive limits.
inline void UseTestHashCost() {
    detail::g_testHashCost.store(true);
}

}  // namespace sqlstore::local::server
