#include <iostream>

#include "tools/schemagen/SchemaGenTool.h"

int main(int argc, char** argv) {
    return dbu::schemagen::RunSchemaGen({argv + 1, argv + argc}, std::cout, std::cerr);
}
