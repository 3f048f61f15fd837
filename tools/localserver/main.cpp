#include <iostream>

#include "tools/localserver/LocalServerTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return dbu::localserver::RunLocalServerTool(args, {std::cin, std::cout, std::cerr});
}
