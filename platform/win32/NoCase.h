#pragma once

#include <string_view>

namespace dbu {

// ASCII case-insensitive comparison of byte texts: <0, 0 or >0. Bytes above 127
// compare as they are; no locale takes part.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace dbu
