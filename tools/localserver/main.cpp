#include <iostream>

#include "platform/win32/ProcessHardening.h"
#include "tools/localserver/LocalServerTool.h"

int main(int argc, char** argv) {
    // Before any password is read: no core dump may hold it.
    dbu::DisableCoreDumps();
    std::vector<std::string> args(argv + 1, argv + argc);
    return dbu::localserver::RunLocalServerTool(args, {std::cin, std::cout, std::cerr});
}
