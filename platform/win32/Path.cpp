#include "platform/win32/Path.h"

namespace dbu {

std::string JoinPath(std::string_view folder, std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string path(folder);
    if (path.empty()) return std::string(name);
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace dbu
