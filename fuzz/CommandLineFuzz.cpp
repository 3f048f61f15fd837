// The command line: arguments (one a line of the input) through the framework's parser into
// the key reader, then the checks the application makes of the values, against plain
// readings of their rules; and the password's removal from the process's argument storage.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLineValues.h"
#include "fuzz/FuzzSupport.h"
#include "platform/afx/CommandLine.h"
#include "platform/afx/NoCase.h"

namespace {

// The keys the application reads.
constexpr const char* kKeys[] = {"UpgradePath", "VersionString",  "UserName", "DataSource", "ScriptFile",
                                 "Build",       "GenerateScript", "Autorun",  "NoGrant",    "CreateSecurity",
                                 "SQLUser",     "SQLPwd",         "help",     "h",          "?",
                                 "version"};

// The key reader's rule: a flagged argument, one more '-' allowed, the name up to the first ':'
// or '='; names ignore case and the last wins.
std::map<std::string, std::string, dbu::NoCaseLess> Reference(const std::vector<std::string>& arguments) {
    std::map<std::string, std::string, dbu::NoCaseLess> keys;
    for (const std::string& argument : arguments) {
        if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) continue;
        std::string_view param = std::string_view(argument).substr(1);
        if (!param.empty() && param[0] == '-') param.remove_prefix(1);
        const std::size_t separator = param.find_first_of(":=");
        const std::string name(param.substr(0, separator));
        if (name.empty()) continue;
        keys.insert_or_assign(
            name, separator == std::string_view::npos ? std::string() : std::string(param.substr(separator + 1)));
    }
    return keys;
}

bool HoldsAsciiControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// UTF-16 units of valid UTF-8: one per lead byte, two for a four-byte sequence.
long Utf16Units(std::string_view text) {
    long units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzsupport::Require;
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;

    // Arguments cannot hold a NUL: it ends one as a line end does.
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start <= input.size() && arguments.size() < 256;) {
        const std::size_t end = input.find_first_of(std::string_view("\n\0", 2), start);
        arguments.emplace_back(
            input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<std::string> storage{"dbupgrader"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    AfxSetCommandLine(static_cast<int>(argv.size()), argv.data());

    apputil::CCommandLineInfoEx info;
    AfxParseCommandLine(info);
    const auto expected = Reference(arguments);
    std::vector<std::string> names(std::begin(kKeys), std::end(kKeys));
    for (const auto& entry : expected) names.push_back(entry.first);
    for (const std::string& name : names) {
        const auto found = expected.find(name);
        Require(info.DoesKeyExist(name.c_str()) == (found != expected.end() ? 1 : 0),
                "key " + name + " is read otherwise");
        if (found != expected.end())
            Require(info.GetKeyValue(name.c_str()).str() == found->second, "the value of key " + name + " differs");
    }

    for (const char* key : {"VersionString", "UserName"}) {
        const CString value = info.GetKeyValue(key);
        bool refused = false;
        fuzzsupport::ExpectOnlyProgramErrors([&] { CheckTextKeyValue(key, value); },
                                             [&](const std::string& message) {
                                                 refused = true;
                                                 Require(message.find(key) != std::string::npos,
                                                         "a refusal that does not name its key: " + message);
                                             });
        if (HoldsAsciiControl(value.str()))
            Require(refused, std::string("a control character in ") + key + " was let through");
        if (!refused)
            Require(CountColumnCharacters(value) == Utf16Units(value.str()), "the column characters are miscounted");
    }

    // As atoi reads the build; past the int range it is refused, not wrapped.
    const CString build = info.GetKeyValue("Build");
    errno = 0;
    const long long reference = std::strtoll(build.GetString(), nullptr, 10);
    const bool outOfRange = reference < 0 || reference > INT_MAX;
    int parsed = -1;
    bool refused = false;
    fuzzsupport::ExpectOnlyProgramErrors([&] { parsed = ParseTargetBuild(build); },
                                         [&](const std::string&) { refused = true; });
    Require(refused == outOfRange, "the build " + build.str() + " is judged otherwise than atoi reads it");
    if (!refused) Require(parsed == static_cast<int>(reference), "the build " + build.str() + " is read otherwise");

    // The password leaves the process's argument storage; the program's copy keeps it.
    AfxSetProcessArgumentStorage(static_cast<int>(argv.size()), argv.data());
    AfxHideCommandLineValue("SQLPwd");
    AfxSetProcessArgumentStorage(0, nullptr);
    for (std::size_t i = 1; i < storage.size(); ++i) {
        const std::string& original = arguments[i - 1];
        const std::string_view now(storage[i].c_str());
        const auto keys = Reference({original});
        if (keys.count("SQLPwd") == 0) {
            Require(now == original, "an argument without the password was changed");
            continue;
        }
        // What stays: the mark, the name and its separator.
        const std::size_t nameStart = original.size() > 1 && original[1] == '-' ? 2 : 1;
        const std::size_t separator = original.find_first_of(":=", nameStart);
        const std::string kept = separator == std::string::npos ? original : original.substr(0, separator + 1);
        Require(now == kept, "the password is still in the process's arguments");
    }
    Require(info.GetKeyValue("SQLPwd").str() == (expected.count("SQLPwd") ? expected.at("SQLPwd") : std::string()),
            "the program's copy of the password was changed");
    return 0;
}
