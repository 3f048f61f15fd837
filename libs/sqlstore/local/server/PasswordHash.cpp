#include "libs/sqlstore/local/server/PasswordHash.h"

#include <sodium.h>

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local::server {
namespace {

void EnsureSodium() {
    static const int initialised = sodium_init();   // thread-safe once; 1 = already done
    if (initialised < 0) throw engine::EngineError("The password library could not be initialised.");
}

}  // namespace

std::string HashPassword(std::string_view password) {
    EnsureSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw engine::EngineError("Out of memory while hashing a password.");
    return hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    EnsureSodium();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace sqlstore::local::server
