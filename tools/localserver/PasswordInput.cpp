#include "tools/localserver/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace dbu::localserver {
namespace {

// Turns terminal echo off for its lifetime.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

std::optional<std::string> ReadLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> ReadPassword(std::istream& in, std::ostream& prompts, const std::string& prompt) {
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    if (!terminal) return ReadLine(in);
    std::optional<std::string> first, second;
    {
        EchoOff quiet;
        prompts << prompt << std::flush;
        first = ReadLine(in);
        prompts << "\nConfirm: " << std::flush;
        if (first) second = ReadLine(in);
        prompts << "\n";
    }
    if (!first || !second) return std::nullopt;
    if (*first != *second) {
        prompts << "The two entries differ.\n";
        return std::nullopt;
    }
    return first;
}

}  // namespace dbu::localserver
