#include "libs/sqlstore/local/tds/StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sqlstore::local::tds {

StopSignal::StopSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_fd < 0) throw std::runtime_error(std::string("cannot make an event descriptor: ") + std::strerror(errno));
}

StopSignal::~StopSignal() {
    close(m_fd);
}

void StopSignal::Stop() {
    m_stopped.store(true);
    const std::uint64_t one = 1;
    // a full counter is readable already: nothing to do on failure
    [[maybe_unused]] const auto written = write(m_fd, &one, sizeof one);
}

}  // namespace sqlstore::local::tds
