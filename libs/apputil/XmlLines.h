#pragma once

#include <cstddef>
#include <string_view>

namespace apputil {

// The 1-based line of a byte offset in a parsed buffer.
inline int LineAtOffset(std::string_view buffer, std::ptrdiff_t offset) {
    int line = 1;
    std::size_t end = offset < 0 ? 0 : static_cast<std::size_t>(offset);
    if (end > buffer.size()) end = buffer.size();
    for (std::size_t i = 0; i < end; ++i)
        if (buffer[i] == '\n') ++line;
    return line;
}

}  // namespace apputil
