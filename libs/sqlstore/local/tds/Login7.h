#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/SecretWipe.h"

namespace sqlstore::local::tds {

// TDS versions as LOGIN7 and LOGINACK carry them.
inline constexpr std::uint32_t kTds71 = 0x71000001;
inline constexpr std::uint32_t kTds72 = 0x72090002;
inline constexpr std::uint32_t kTds73A = 0x730A0003;
inline constexpr std::uint32_t kTds73B = 0x730B0003;
inline constexpr std::uint32_t kTds74 = 0x74000004;

struct LoginRequest {
    std::uint32_t tdsVersion = 0;  // as the client asked, in LOGINACK's byte order
    std::uint32_t packetSize = 0;  // 0: the server's default
    std::uint32_t clientPid = 0;
    bool integrated = false;  // the client asks for SSPI (Kerberos/NTLM)
    bool readOnlyIntent = false;
    std::string hostName;
    std::string userName;
    dbu::SecretString password;  // wiped when the request goes
    std::string appName;
    std::string serverName;
    std::string library;  // the client's interface library
    std::string language;
    std::string database;
    bool changesPassword = false;  // the client asks to change the password on login
};

// The client's LOGIN7 payload. Throws ProtocolError for a malformed one; a TDS version
// below 7.1 is refused there too.
LoginRequest ParseLogin7(std::string_view payload);

// The version the server answers with: the client's when it is one this server speaks,
// else 7.4 for a newer client.
std::uint32_t AgreedTdsVersion(std::uint32_t requested);

}  // namespace sqlstore::local::tds
