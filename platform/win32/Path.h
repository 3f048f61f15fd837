#pragma once

#include <string>
#include <string_view>

namespace dbu {

// Joins a folder and a name with the platform's separator: the one place where a path
// is built from parts. Separators already at the seam are not doubled.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace dbu
