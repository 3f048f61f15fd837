#include "libs/sqlstore/local/server/PasswordHash.h"

#include <sodium.h>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/win32/PasswordHash.h"

namespace sqlstore::local::server {

std::atomic<bool> detail::g_testHashCost{false};

namespace {

[[noreturn]] void HashFailed() {
    throw engine::EngineError("The password could not be hashed: the password library failed or memory ran out.");
}

std::string HashAtMinimumCost(std::string_view password) {
    static const bool ready = sodium_init() >= 0;
    char hash[crypto_pwhash_STRBYTES];
    if (!ready || crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                                        crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13) != 0)
        HashFailed();
    return hash;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    if (detail::g_testHashCost.load()) return HashAtMinimumCost(password);
    std::optional<std::string> hash = dbu::HashPassword(password);
    if (!hash) HashFailed();
    return *hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    // crypto_pwhash_str_verify takes the algorithm and limits from the string itself.
    return dbu::VerifyPasswordHash(hash, password);
}

}  // namespace sqlstore::local::server
