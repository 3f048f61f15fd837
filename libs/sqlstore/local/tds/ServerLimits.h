#pragma once

#include <chrono>
#include <cstddef>

namespace sqlstore::local::tds {

// What one served folder allows its clients; set by serve's options.
struct ServerLimits {
    std::size_t maxConnections = 64;                    // the next one is refused with a message
    std::chrono::milliseconds loginTimeout{10'000};     // from accept to LOGINACK
    std::size_t maxMessageBytes = 64u * 1024 * 1024;    // a request of more packets ends the connection
    std::chrono::milliseconds failedLoginPause{1'000};  // before a refused login is answered
};

// Packet sizes a client may ask for in its login, as SQL Server accepts them.
inline constexpr std::size_t kDefaultPacketSize = 4096;
inline constexpr std::size_t kSmallestPacketSize = 512;
inline constexpr std::size_t kLargestPacketSize = 32767;

}  // namespace sqlstore::local::tds
