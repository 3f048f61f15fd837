#include "libs/sqlstore/local/server/PasswordHash.h"

#include "libs/sqlstore/engine/Engine.h"
#include "platform/win32/PasswordHash.h"

namespace sqlstore::local::server {

std::string HashPassword(std::string_view password) {
    std::optional<std::string> hash = dbu::HashPassword(password);
    if (!hash) throw engine::EngineError("The password could not be hashed: the password library failed or memory ran out.");
    return *hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    return dbu::VerifyPasswordHash(hash, password);
}

}  // namespace sqlstore::local::server
