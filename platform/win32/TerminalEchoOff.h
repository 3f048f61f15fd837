#pragma once

#include <termios.h>

namespace dbu {

// Typed characters stay hidden on the terminal fd for the object's life; on anything
// that is not a terminal it does nothing.
class TerminalEchoOff {
public:
    explicit TerminalEchoOff(int fd);
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_bActive = false;
};

}  // namespace dbu
