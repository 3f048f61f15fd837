#include "platform/win32/ProductSettings.h"

#include "platform/win32/Registry.h"
#include "platform/win32/SettingsFile.h"

namespace dbu {

std::string GetProductSettingsPath() {
    return GetUserKeyPath(kProductRegistryKey);
}

std::optional<std::string> ReadProductSetting(std::string_view name) {
    return SettingsFile::Load(GetProductSettingsPath()).GetValue(name);
}

}  // namespace dbu
