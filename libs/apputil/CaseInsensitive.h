#pragma once

#include <string_view>

namespace apputil {

// ASCII case-insensitive ordering and equality, for keys and names.
bool EqualsNoCase(std::string_view a, std::string_view b);

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace apputil
