#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/types/DataType.h"

namespace sqlstore::local::tsql {

// How a statement reads an expression: its value (SELECT expr) or its truth (SELECT CASE WHEN
// expr THEN 1 ELSE 0 END).
enum class ExpressionUse { Value, Condition };

// An expression of stored code translated once: its SQL, where each of its bound values comes
// from, and the variables' types it was written for. It depends on nothing else: a translation
// that asked for a table, a view, a function or any other answer of the catalogue is not kept.
struct CompiledExpression {
    struct Value {
        bool systemVariable = false;  // an @@value; else a variable of the frame
        std::string name;
    };
    std::string sql;
    std::vector<Value> values;
    std::vector<std::pair<std::string, std::optional<DataType>>> variableTypes;
    std::optional<DataType> type;  // the expression's type on the server, when its form tells it
};

// The translation of expr through context, recorded; nullopt when it cannot be kept. A failed
// translation throws, as the statement's own run would.
std::optional<CompiledExpression> CompileExpression(TranslationContext& context, const Expr& expr, ExpressionUse use);

bool SameType(const DataType& a, const std::optional<DataType>& b);

// The kept translations of one module's expressions, by node; as long-lived as the parsed
// module, which owns the nodes. Bounded by the module's own expressions.
class ExpressionCache {
public:
    // The kept translation of expr, made now on its first use; nullptr when it cannot be kept.
    const CompiledExpression* Find(TranslationContext& context, const Expr& expr, ExpressionUse use);

private:
    std::map<std::pair<const Expr*, ExpressionUse>, std::optional<CompiledExpression>> m_entries;
};

}  // namespace sqlstore::local::tsql
