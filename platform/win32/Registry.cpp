#include "platform/win32/Registry.h"

#include <cstring>
#include <string_view>

#include "platform/win32/Folders.h"
#include "platform/afx/NoCase.h"
#include "platform/win32/Path.h"
#include "platform/win32/SettingsFile.h"

struct RegistryKey {
    dbu::SettingsFile values;
};

namespace dbu {

std::string GetUserKeyPath(const char* subKey) {
    if (subKey == nullptr) return {};
    std::string_view rest(subKey);
    constexpr std::string_view kSoftware = "Software\\";
    if (rest.size() <= kSoftware.size() || CompareNoCase(rest.substr(0, kSoftware.size()), kSoftware) != 0) return {};
    rest.remove_prefix(kSoftware.size());

    std::string path = GetUserConfigFolder();
    while (true) {
        std::size_t slash = rest.find('\\');
        std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) return {};
        if (slash == std::string_view::npos) return JoinPath(path, std::string(part) + ".conf");
        path = JoinPath(path, part);
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace dbu

LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD, REGSAM, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (root != HKEY_CURRENT_USER) return ERROR_FILE_NOT_FOUND;
    std::string path = dbu::GetUserKeyPath(subKey);
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    dbu::SettingsFile file = dbu::SettingsFile::Load(path);
    switch (file.GetStatus()) {
        case dbu::SettingsFile::Status::Missing:
            return ERROR_FILE_NOT_FOUND;
        case dbu::SettingsFile::Status::Unreadable:
            return ERROR_ACCESS_DENIED;
        case dbu::SettingsFile::Status::Loaded:
            break;
    }
    *result = new RegistryKey{std::move(file)};
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (key == nullptr || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    std::optional<std::string> value = key->values.GetValue(valueName ? valueName : "");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (value->size() + 1 > 0xFFFFFFFFu) return ERROR_MORE_DATA;
    DWORD needed = static_cast<DWORD>(value->size() + 1);
    if (type != nullptr) *type = REG_SZ;
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value->data(), value->size());
    data[value->size()] = 0;
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
