#include "libs/sqlstore/local/server/ModuleKey.h"

#include <sodium.h>

#include <utility>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

void RequireSodium() {
    static const int initialised = sodium_init();
    if (initialised < 0) throw tsql::errors::EncryptionLibraryFailed();
}

// The object id as the ciphertext's associated data: a sealed text moved to another row fails.
std::string AssociatedData(std::int64_t objectId) {
    return std::to_string(objectId);
}

}  // namespace

ModuleKey::ModuleKey() {
    RequireSodium();
    m_bytes = static_cast<unsigned char*>(sodium_malloc(kKeySize));
    if (!m_bytes) throw tsql::errors::ModuleKeyOutOfMemory();
}

ModuleKey::~ModuleKey() {
    if (!m_bytes) return;
    sodium_mprotect_readwrite(m_bytes);
    sodium_memzero(m_bytes, kKeySize);
    sodium_free(m_bytes);
}

ModuleKey::ModuleKey(ModuleKey&& other) noexcept : m_bytes(std::exchange(other.m_bytes, nullptr)) {}

ModuleKey& ModuleKey::operator=(ModuleKey&& other) noexcept {
    if (this != &other) {
        ModuleKey gone(std::move(*this));
        m_bytes = std::exchange(other.m_bytes, nullptr);
    }
    return *this;
}

ModuleKey ModuleKey::Generate() {
    ModuleKey key;
    crypto_aead_xchacha20poly1305_ietf_keygen(key.m_bytes);
    sodium_mprotect_readonly(key.m_bytes);
    return key;
}

std::optional<ModuleKey> ModuleKey::FromStored(std::string_view stored) {
    ModuleKey key;
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(key.m_bytes, kKeySize, stored.data(), stored.size(), nullptr, &length, &end) != 0 ||
        length != kKeySize || end != stored.data() + stored.size())
        return std::nullopt;
    sodium_mprotect_readonly(key.m_bytes);
    return key;
}

std::string ModuleKey::ToStored() const {
    std::string hex(kKeySize * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), m_bytes, kKeySize);
    hex.pop_back();
    return hex;
}

std::string ModuleKey::Seal(std::string_view text, std::int64_t objectId) const {
    const std::string ad = AssociatedData(objectId);
    std::vector<unsigned char> sealed(kNonceSize + text.size() + kTagSize);
    randombytes_buf(sealed.data(), kNonceSize);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data() + kNonceSize, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
            reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, sealed.data(), m_bytes) != 0)
        throw tsql::errors::ModuleNotEncrypted();
    std::string base64(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
    sodium_bin2base64(base64.data(), base64.size(), sealed.data(), sealed.size(), kBase64);
    base64.pop_back();  // its NUL
    return base64;
}

std::optional<std::string> ModuleKey::Open(std::string_view sealed, std::int64_t objectId) const {
    std::vector<unsigned char> bytes(sealed.size() / 4 * 3 + 3);
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), sealed.data(), sealed.size(), nullptr, &size, &end, kBase64) !=
            0 ||
        end != sealed.data() + sealed.size() || size < kNonceSize + kTagSize)
        return std::nullopt;
    const std::string ad = AssociatedData(objectId);
    std::string text(size - kNonceSize - kTagSize, '\0');
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(text.data()), &length, nullptr,
                                                   bytes.data() + kNonceSize, size - kNonceSize,
                                                   reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
                                                   bytes.data(), m_bytes) != 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace sqlstore::local::server
