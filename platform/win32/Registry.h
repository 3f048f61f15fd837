#pragma once

#include <cstdint>
#include <string>

#include "platform/afx/Types.h"

// The registry calls the program makes, over per-user settings files: the key
// HKEY_CURRENT_USER\Software\<A>\<B> is the file $XDG_CONFIG_HOME/<A>/<B>.conf
// (see SettingsFile.h for its form) and each of its names is a value of type REG_SZ.
// Only the current user's keys exist; nothing is written.
struct RegistryKey;
using HKEY = RegistryKey*;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;

// Opens a key for reading: the settings file is read whole here and not kept open.
LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result);

// With data null, *dataSize becomes the value's size; otherwise the value is copied when
// *dataSize is large enough (else ERROR_MORE_DATA and the size needed). The data is the
// value's text followed by one NUL, and *type is REG_SZ.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);

LONG RegCloseKey(HKEY key);

namespace dbu {

// The settings file that stands for HKEY_CURRENT_USER\<subKey>; empty when the key
// cannot be one (not under Software\, or a part that is empty, "." or "..").
std::string GetUserKeyPath(const char* subKey);

// Closes an opened key when it leaves scope.
class RegKeyGuard {
public:
    explicit RegKeyGuard(HKEY key) : m_hKey(key) {}
    ~RegKeyGuard() {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
    }
    RegKeyGuard(const RegKeyGuard&) = delete;
    RegKeyGuard& operator=(const RegKeyGuard&) = delete;

private:
    HKEY m_hKey;
};

}  // namespace dbu
