#include <iostream>

#include "platform/win32/ProcessHardening.h"
#include "tools/upgraderconfig/UpgraderConfigTool.h"

int main(int argc, char** argv) {
    // Before any password is read: no core dump may hold it.
    dbu::DisableCoreDumps();
    std::vector<std::string> args(argv + 1, argv + argc);
    return dbu::upgraderconfig::RunUpgraderConfigTool(args, std::cin, std::cout, std::cerr);
}
