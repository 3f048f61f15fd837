#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sqlstore::local::server {

// A server's secret key for the text of modules made WITH ENCRYPTION (XChaCha20-Poly1305).
// The bytes live in libsodium's guarded memory and are wiped when the object goes. Failures
// of the library throw engine::EngineError.
class ModuleKey {
public:
    static ModuleKey Generate();
    // From the form the catalog keeps (hex); nullopt when it is not a key.
    static std::optional<ModuleKey> FromStored(std::string_view stored);

    ~ModuleKey();
    ModuleKey(ModuleKey&& other) noexcept;
    ModuleKey& operator=(ModuleKey&& other) noexcept;
    ModuleKey(const ModuleKey&) = delete;
    ModuleKey& operator=(const ModuleKey&) = delete;

    // The stored form; the caller wipes it once written.
    std::string ToStored() const;

    // text sealed for one object: base64 of a fresh nonce and the ciphertext, whose tag
    // binds it to objectId too.
    std::string Seal(std::string_view text, std::int64_t objectId) const;
    // nullopt for what this key did not seal for objectId, or bytes changed since.
    std::optional<std::string> Open(std::string_view sealed, std::int64_t objectId) const;

private:
    ModuleKey();
    unsigned char* m_bytes = nullptr;
};

}  // namespace sqlstore::local::server
