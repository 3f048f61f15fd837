#include "tools/localserver/PasswordInput.h"

#include "platform/win32/TerminalEchoOff.h"

#include <unistd.h>

#include <iostream>

namespace dbu::localserver {
namespace {

// Room for any password a person types, so that reading never moves the text and leaves
// a copy behind in freed memory.
constexpr std::size_t kLineRoom = 1024;

std::optional<SecretString> ReadLine(std::istream& in) {
    SecretString line;
    line.reserve(kLineRoom);
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::optional<SecretString> ReadPassword(std::istream& in, std::ostream& prompts, const std::string& prompt) {
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    if (!terminal) return ReadLine(in);
    std::optional<SecretString> first, second;
    {
        TerminalEchoOff quiet(STDIN_FILENO);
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
