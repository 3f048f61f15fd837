#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbu {

// Salted password hashes in libsodium's password-hash string form (argon2id, interactive
// limits): the one form the system stores a password in.
// Empty when the library cannot be set up or runs out of memory.
std::optional<std::string> HashPassword(std::string_view password);
// True when password matches a hash made by HashPassword; false for a malformed hash.
bool VerifyPasswordHash(std::string_view hash, std::string_view password);

}  // namespace dbu
