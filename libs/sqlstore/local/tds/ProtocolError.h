#pragma once

#include <stdexcept>
#include <string>

namespace sqlstore::local::tds {

// Bytes from the client that are no valid TDS, or past a limit: the connection ends, the
// server goes on. The text says what was wrong, for the server's log.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace sqlstore::local::tds
