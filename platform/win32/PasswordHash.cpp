#include "platform/win32/PasswordHash.h"

#include <sodium.h>

namespace dbu {
namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;  // thread-safe once; 1 = already done
    return ready;
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password) {
    if (!SodiumReady()) return std::nullopt;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(hash);
}

bool VerifyPasswordHash(std::string_view hash, std::string_view password) {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || !SodiumReady()) return false;
    const std::string terminated(hash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace dbu
