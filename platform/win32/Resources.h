#pragma once

#include <optional>
#include <string_view>

namespace dbu {

// The bytes of a compiled-in resource, exactly as its file held them; none when the
// program has no resource of that type and id.
std::optional<std::string_view> FindResourceBytes(std::string_view type, int id);

}  // namespace dbu
