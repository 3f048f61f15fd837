#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace dbu::localserver {

// A password from the terminal, asked twice without echo, when input is a terminal;
// otherwise the first line of input (its line end dropped). nullopt: no password came
// (end of input, or the two entries differ, told on prompts).
std::optional<std::string> ReadPassword(std::istream& in, std::ostream& prompts, const std::string& prompt);

}  // namespace dbu::localserver
