#include <iostream>

#include "tools/upgraderconfig/UpgraderConfigTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return dbu::upgraderconfig::RunUpgraderConfigTool(args, std::cin, std::cout, std::cerr);
}
