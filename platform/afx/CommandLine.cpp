#include "platform/afx/CommandLine.h"

#include <cstring>
#include <string_view>

#include "platform/afx/NoCase.h"

namespace {

std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

struct ProcessArguments {
    int argc = 0;
    char** argv = nullptr;
};

ProcessArguments& Storage() {
    static ProcessArguments storage;
    return storage;
}

}  // namespace

void AfxSetProcessArgumentStorage(int argc, char** argv) {
    Storage() = {argc, argv};
}

void AfxHideCommandLineValue(const char* key) {
    const std::string_view wanted = key ? key : "";
    ProcessArguments& storage = Storage();
    for (int i = 1; i < storage.argc && storage.argv != nullptr; ++i) {
        char* argument = storage.argv[i];
        if (argument == nullptr || (argument[0] != '/' && argument[0] != '-')) continue;
        // The same reading as the key parser: a leading '/' or '-', one more '-' allowed, the
        // name up to the first ':' or '='.
        char* name = argument + 1;
        if (*name == '-') ++name;
        char* end = std::strpbrk(name, ":=");
        if (end == nullptr) continue;
        if (!dbu::EqualsNoCase(std::string_view(name, static_cast<std::size_t>(end - name)), wanted)) continue;
        std::memset(end + 1, 0, std::strlen(end + 1));
    }
}

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL) {}

void AfxSetCommandLine(int argc, const char* const* argv) {
    Arguments().clear();
    for (int i = 1; i < argc; ++i) Arguments().emplace_back(argv[i]);
}

const std::vector<std::string>& AfxGetCommandLineArguments() {
    return Arguments();
}

void AfxParseCommandLine(CCommandLineInfo& info) {
    const auto& arguments = Arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool flag = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        const char* param = argument.c_str() + (flag ? 1 : 0);
        info.ParseParam(param, flag ? TRUE : FALSE, i + 1 == arguments.size() ? TRUE : FALSE);
    }
}
