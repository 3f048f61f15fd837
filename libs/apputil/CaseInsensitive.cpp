#include "libs/apputil/CaseInsensitive.h"

#include "platform/win32/NoCase.h"

namespace apputil {

bool EqualsNoCase(std::string_view a, std::string_view b) { return dbu::CompareNoCase(a, b) == 0; }

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return dbu::CompareNoCase(a, b) < 0;
}

}  // namespace apputil
