#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace dbu::clipboard {

// Starts the helper that owns the clipboard with this text, handing the text over a pipe.
// The helper's process id once it owns the clipboard; none when it could not take it.
std::optional<pid_t> HandTextToHelper(std::string_view text);

}  // namespace dbu::clipboard
