#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sqlstore::local::tds {

// The encryption a pre-login asks for or answers (its ENCRYPTION option).
enum class Encryption : std::uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

struct PreLoginRequest {
    std::optional<Encryption> encryption;  // none when the client sent no ENCRYPTION option
    bool mars = false;
    std::string instance;  // INSTOPT, without its NUL
};

// The client's PRELOGIN payload. Throws ProtocolError for a malformed option table.
PreLoginRequest ParsePreLogin(std::string_view payload);

// The server's answer: its version (major.minor.build), the encryption it gives, no MARS.
std::string PreLoginResponse(int major, int minor, int build, Encryption encryption);

}  // namespace sqlstore::local::tds
