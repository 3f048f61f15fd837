#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace dbu::clipboard {

// The helper's program for the program at programPath; empty when there is none. Installed,
// the helpers' folder (libexec, relative to bin) is the only place; in a build tree, the root
// of that build. No path of the build is compiled in: an installed program never starts it.
std::string FindHelper(const std::string& programPath);

// Starts the helper that owns the clipboard with this text, handing the text over a pipe.
// The helper's process id once it owns the clipboard; none when it could not take it.
std::optional<pid_t> HandTextToHelper(std::string_view text);

}  // namespace dbu::clipboard
