#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/win32/SecretWipe.h"

namespace dbu::localserver {

// A password from the terminal, asked twice without echo, when input is a terminal;
// otherwise the first line of input (its line end dropped). nullopt: no password came
// (end of input, or the two entries differ, told on prompts). Every copy made on the way
// is wiped, and so is the password itself when the caller is done with it.
std::optional<SecretString> ReadPassword(std::istream& in, std::ostream& prompts, const std::string& prompt);

}  // namespace dbu::localserver
