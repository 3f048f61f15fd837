#pragma once

#include <string>
#include <string_view>

namespace sqlstore::local::server {

// Salted hash of a password in libsodium's crypto_pwhash_str form (interactive limits).
std::string HashPassword(std::string_view password);
// True when password matches a hash made by HashPassword; false for a malformed hash.
bool VerifyPassword(const std::string& hash, std::string_view password);

}  // namespace sqlstore::local::server
