#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace sqlstore::local::tds {

// The server's log: whole lines, one writer at a time, from every connection's thread.
class ServerLog {
public:
    explicit ServerLog(std::ostream& out) : m_out(out) {}
    void Line(const std::string& text);

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

}  // namespace sqlstore::local::tds
