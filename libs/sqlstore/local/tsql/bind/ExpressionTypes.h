#pragma once

#include <optional>
#include <string>

#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/types/TypeRules.h"

namespace sqlstore::local::tsql {

// The types of the names an expression reads, as the statement around it knows them.
class NameTypes {
public:
    virtual ~NameTypes() = default;
    virtual std::optional<DataType> VariableType(const std::string& name) = 0;
    // A column named in the statement, resolved against the tables in its scope.
    virtual std::optional<DataType> ColumnType(const Name& column) = 0;
};

// The type the server gives the expression (precedence, decimal precision and scale, the
// functions' result types), as far as its form and its names tell; nullopt when unknown.
// Unsettled, a NULL keeps a type of its own that CommonType gives way to another's.
std::optional<DataType> ExpressionType(const Expr& expr, NameTypes& names, bool settled = true);

}  // namespace sqlstore::local::tsql
