#include "libs/sqlstore/local/tds/ServerLog.h"

namespace sqlstore::local::tds {

void ServerLog::Line(const std::string& text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::string line;
    line.reserve(text.size() + 1);
    // one line per event, whatever the text holds
    for (const char ch : text) line += (ch == '\n' || ch == '\r') ? ' ' : ch;
    m_out << "dbu-localserver: " << line << '\n';
    m_out.flush();
}

}  // namespace sqlstore::local::tds
