#pragma once

#include <termios.h>

namespace dbu {

// Typed characters stay hidden on the terminal fd for the object's life; on anything
// that is not a terminal it does nothing. A signal that ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) gives the terminal back its echo first, then takes its course as it
// would have without the guard, so the exit status stays right; SIGTSTP stops the process
// with echo on, and on SIGCONT it goes off again. Signals the process ignores stay ignored;
// a handler of the program's own still runs, with echo on while it does.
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
