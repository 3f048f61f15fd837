#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

// Dynamic SQL: EXEC (@text) and sp_executesql, each a batch of its own scope.
namespace sqlstore::local::tsql {

void Executor::ExecString(const ExecStringStmt& stmt) {
    std::string text;
    for (const auto& part : stmt.parts) text += Evaluate(*part).ToText().value_or("");
    RunText(text, {});
}

void Executor::SpExecuteSql(const ExecStmt& stmt, const std::string&, const std::vector<SqlValue>& args) {
    RequireArguments("sp_executesql", args, 1);
    // Parameters as declared in the second argument, values from the rest (by position or name).
    std::vector<SqlValue> none;
    if (args.size() == 1) {
        RunText(SystemProcedureText(args[0]), none);
        return;
    }
    // OUTPUT marks are not part of a DECLARE: cut them out, remembering which ones were there
    const std::string declared = SystemProcedureText(args[1]);
    std::string declarationText = "DECLARE ";
    std::vector<bool> outputs(1, false);
    {
        std::size_t copied = 0;
        int depth = 0;
        for (const Token& token : Tokenize(declared)) {
            if (token.isSymbol("("))
                ++depth;
            else if (token.isSymbol(")"))
                --depth;
            else if (depth == 0 && token.isSymbol(","))
                outputs.push_back(false);
            else if (depth == 0 && (token.isWord("OUTPUT") || token.isWord("OUT"))) {
                declarationText += declared.substr(copied, token.offset - copied);
                copied = token.offset + token.length;
                outputs.back() = true;
            }
        }
        declarationText += declared.substr(copied);
    }
    // the parsers read their texts while the statements run: the texts outlive them
    Parser declarations(declarationText, ParseOptions{m_session.options.quotedIdentifier});
    auto parsed = declarations.ParseBatch();
    if (parsed.size() != 1 || parsed[0]->kind != StmtKind::Declare) throw errors::IncorrectSyntaxNear(declared);
    const auto& declare = static_cast<const DeclareStmt&>(*parsed[0]);
    Frame frame;
    // an OUTPUT parameter's value goes back to the caller's variable after the call
    std::vector<std::pair<std::string, std::string>> results;
    for (std::size_t i = 0; i < declare.variables.size(); ++i) {
        Variable variable;
        variable.type = declare.variables[i].type;
        CheckDataType(variable.type);
        for (std::size_t k = 2; k < stmt.args.size(); ++k) {
            const ExecArgument& arg = stmt.args[k];
            const bool named = !arg.parameter.empty();
            if ((named && server::NamesEqual(arg.parameter, declare.variables[i].name)) || (!named && k - 2 == i)) {
                variable.value = ConvertValue(args[k], variable.type, true, m_session.options.dateFormat);
                if (arg.output && i < outputs.size() && outputs[i] && arg.value &&
                    arg.value->kind == ExprKind::Variable)
                    results.emplace_back(declare.variables[i].name, arg.value->text);
            }
        }
        frame.variables.emplace(declare.variables[i].name, std::move(variable));
    }
    const std::string bodyText = SystemProcedureText(args[0]);
    Parser body(bodyText, ParseOptions{m_session.options.quotedIdentifier});
    const auto statements = body.ParseBatch();
    frame.text = bodyText;
    EnterScope(std::move(frame));
    std::vector<std::pair<std::string, SqlValue>> values;
    try {
        RunScope(statements);
        for (const auto& [inner, outer] : results) values.emplace_back(outer, VariableValue(inner));
    } catch (...) {
        LeaveScope();
        throw;
    }
    LeaveScope();
    for (const auto& [outer, value] : values) Assign(outer, value);
}

}  // namespace sqlstore::local::tsql
