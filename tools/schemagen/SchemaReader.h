#pragma once

#include <string>

#include "tools/schemagen/SchemaModel.h"

namespace dbu::schemagen {

// Reads and checks a schema description; a SchemaError names the file and the fault.
Schema ReadSchemaFile(const std::string& path);
Schema ReadSchemaText(const std::string& xml);

}  // namespace dbu::schemagen
