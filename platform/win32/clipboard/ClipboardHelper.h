#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace dbu::clipboard {

// The helper's program for the program at programPath: beside it (the build tree), else in the
// helpers' folder of an installation (libexec, relative to bin), else where the build put it.
std::string FindHelper(const std::string& programPath);

// Starts the helper that owns the clipboard with this text, handing the text over a pipe.
// The helper's process id once it owns the clipboard; none when it could not take it.
std::optional<pid_t> HandTextToHelper(std::string_view text);

}  // namespace dbu::clipboard
