// The per-user settings file (Quillex.conf) read from a file through the registry calls the
// program makes, against the same text read in memory: both readings must agree, and no
// value may hold a line end or a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/win32/ProductSettings.h"
#include "platform/win32/Registry.h"
#include "platform/win32/SettingsFile.h"

namespace {

// The names the program reads, and names the seeds and the dictionary use.
constexpr const char* kNames[] = {"Datasource", "DataFileDir", "General", "a", ""};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("XDG_CONFIG_HOME", (fuzzsupport::ScratchFolder() / "config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzsupport::Require;
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;
    fuzzsupport::WriteFile(dbu::GetProductSettingsPath(), input);

    const dbu::SettingsFile inMemory = dbu::SettingsFile::FromText(input);
    HKEY key = nullptr;
    Require(
        RegOpenKeyEx(HKEY_CURRENT_USER, dbu::kProductRegistryKey, 0, KEY_READ, &key) == ERROR_SUCCESS && key != nullptr,
        "the settings file cannot be opened");
    dbu::RegKeyGuard guard(key);

    // The names the text itself gives too: the part before each '=' of a line.
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    for (std::size_t start = 0; start < input.size() && names.size() < 64;) {
        std::size_t end = input.find('\n', start);
        const std::string_view line =
            input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos)
            names.emplace_back(line.substr(0, equals));
        start = end == std::string_view::npos ? input.size() : end + 1;
    }

    for (const std::string& name : names) {
        const std::optional<std::string> value = inMemory.GetValue(name);
        if (value)
            Require(value->find_first_of(std::string_view("\n\0", 2)) == std::string::npos,
                    "a value holds a line end or a NUL");
        DWORD type = 0;
        DWORD needed = 0;
        const LONG sized = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &needed);
        if (name.find('\0') != std::string::npos) continue;  // the registry calls cannot name it
        Require((sized == ERROR_SUCCESS) == value.has_value(), "the file and the text disagree on \"" + name + "\"");
        if (!value) continue;
        Require(type == REG_SZ && needed == value->size() + 1, "a value's size is not its text and one NUL");
        // Too small a buffer is refused with the size needed; one of that size gets the text.
        std::vector<BYTE> buffer(needed + 1, 0xAB);
        DWORD small = needed - 1;
        Require(RegQueryValueEx(key, name.c_str(), nullptr, &type, buffer.data(), &small) == ERROR_MORE_DATA &&
                    small == needed && buffer[0] == 0xAB,
                "too small a buffer was written to");
        DWORD exact = needed;
        Require(RegQueryValueEx(key, name.c_str(), nullptr, &type, buffer.data(), &exact) == ERROR_SUCCESS &&
                    exact == needed,
                "a buffer of the size needed is refused");
        Require(std::string_view(reinterpret_cast<const char*>(buffer.data()), needed - 1) == *value &&
                    buffer[needed - 1] == 0 && buffer[needed] == 0xAB,
                "the value copied is not the text and one NUL");
    }
    return 0;
}
