#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/schemagen/SchemaModel.h"

// The texts the generator writes from a schema: CR LF, plain ASCII, GO on lines of its own.
namespace dbu::schemagen {

// The name of the description, as the first line of every generated script gives it.
inline constexpr const char* kDescriptionName = "resources/schema/ProductSchema.xml";

// The product database at its earliest build: every table, its rows and the stored code.
std::string ProductScript(const Schema& schema);

// One bulk-load script: the two SET batches, the drop and the create of the procedure.
std::string BulkLoadScript(const Schema& schema, const Procedure& procedure);

// Every file, by its path below the resources folder (schema/Product.sql, sql/<id>.sql).
std::vector<std::pair<std::string, std::string>> GeneratedFiles(const Schema& schema);

}  // namespace dbu::schemagen
