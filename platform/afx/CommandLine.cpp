#include "platform/afx/CommandLine.h"

namespace {

std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL) {}

void AfxSetCommandLine(int argc, const char* const* argv) {
    Arguments().clear();
    for (int i = 1; i < argc; ++i) Arguments().emplace_back(argv[i]);
}

const std::vector<std::string>& AfxGetCommandLineArguments() { return Arguments(); }

void AfxParseCommandLine(CCommandLineInfo& info) {
    const auto& arguments = Arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool flag = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        const char* param = argument.c_str() + (flag ? 1 : 0);
        info.ParseParam(param, flag ? TRUE : FALSE, i + 1 == arguments.size() ? TRUE : FALSE);
    }
}
