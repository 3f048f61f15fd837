#include "platform/win32/TerminalEchoOff.h"

namespace dbu {

TerminalEchoOff::TerminalEchoOff(int fd) : m_fd(fd) {
    if (tcgetattr(fd, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSANOW: input typed ahead (or scripted) is kept.
    m_bActive = tcsetattr(fd, TCSANOW, &quiet) == 0;
}

TerminalEchoOff::~TerminalEchoOff() {
    if (m_bActive) tcsetattr(m_fd, TCSANOW, &m_saved);
}

}  // namespace dbu
