#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbu {

// The product's registry key under the current user, and the settings file standing for it
// ($XDG_CONFIG_HOME/Kelvanor/Quillex.conf).
inline constexpr const char* kProductRegistryKey = "Software\\Kelvanor\\Quillex";
std::string GetProductSettingsPath();

// A value of the product's settings file, as it stands; none when the file or the name
// is missing.
std::optional<std::string> ReadProductSetting(std::string_view name);

}  // namespace dbu
