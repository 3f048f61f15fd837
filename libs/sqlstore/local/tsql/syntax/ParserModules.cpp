/*
 * Parses CREATE and ALTER of procedures, functions, views and triggers, and also TRY/CATCH, THROW
 * and queries that start with WITH. ParseModule reads the header through ParseParameters and
 * ParseModuleOptions, then hands the rest to ParseBody or ParseNestedSelect; a trigger's body is
 * passed over unparsed. A module takes up the batch to its end, and its source text is kept beside
 * the tree. The methods share the parser's token position, so they must run in the order of the
 * grammar.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"

#include <cctype>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

namespace {

// USE inside stored code is refused at CREATE, wherever it stands in the body.
void RefuseUse(const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Use:
            throw errors::UseInModule();
        case StmtKind::Block:
            for (const auto& inner : static_cast<const BlockStmt&>(stmt).statements) RefuseUse(*inner);
            break;
        case StmtKind::If: {
            const Stmt* link = &stmt;
            // An ELSE IF is an IfStmt in the otherwise of the one before it. The chain is followed
            // by this loop, so a long one does not deepen the recursion; link ends as null or as
            // the final ELSE statement, which is checked after it.
            for (; link && link->kind == StmtKind::If; link = static_cast<const IfStmt&>(*link).otherwise.get())
                RefuseUse(*static_cast<const IfStmt&>(*link).then);
            if (link) RefuseUse(*link);
            break;
        }
        case StmtKind::While:
            RefuseUse(*static_cast<const WhileStmt&>(stmt).body);
            break;
        case StmtKind::TryCatch:
            for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).tryBody) RefuseUse(*inner);
            for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).catchBody) RefuseUse(*inner);
            break;
        default:
            break;
    }
}

}  // namespace

StmtPtr Parser::ParseModule(std::size_t start, bool firstInBatch, bool isAlter, bool orAlter) {
    auto stmt = std::make_unique<CreateModuleStmt>();
    stmt->offset = start;
    const Token& kind = Advance();
    std::string upper = Upper(kind.value);
    // PROC is spelled out first, so the tests below, objectKind and leadWord know a single form.
    if (upper == "PROC") upper = "PROCEDURE";
    if (upper != "PROCEDURE" && upper != "FUNCTION" && upper != "VIEW" && upper != "TRIGGER") SyntaxErrorAt(kind);
    stmt->objectKind = upper;
    stmt->isAlter = isAlter;
    stmt->orAlter = orAlter;
    const std::string verb = orAlter ? "CREATE OR ALTER" : isAlter ? "ALTER" : "CREATE";
    // The verb is built before this check because the message names the full statement, for
    // example "CREATE OR ALTER VIEW".
    if (!firstInBatch) throw errors::MustBeFirstInBatch(verb + " " + upper);
    stmt->name = ParseName();
    if (upper == "PROCEDURE") {
        ParseParameters(*stmt, true);
        ParseModuleOptions(*stmt);
        if (AcceptWord("FOR")) ExpectWord("REPLICATION");
        ExpectWord("AS");
        stmt->body = ParseBody();
    } else if (upper == "FUNCTION") {
        if (!Peek().isSymbol("(")) SyntaxError();
        ParseParameters(*stmt, false);
        ExpectWord("RETURNS");
        if (AcceptWord("TABLE")) {
            // functionKind tells the three forms apart: IF returns the table of a single query, TF
            // fills a declared table variable, FN returns a scalar.
            stmt->functionKind = "IF";
            ParseModuleOptions(*stmt);
            AcceptWord("AS");
            ExpectWord("RETURN");
            // One pair of parentheses is taken here, so the query inside may hold a UNION, which
            // ParseSelect refuses within its own grouping parentheses. With two in a row,
            // ParseSelect handles them itself.
            if (Peek().isSymbol("(") && !Peek(1).isSymbol("(")) {
                Advance();
                stmt->query = ParseNestedSelect();
                ExpectSymbol(")");
            } else {
                stmt->query = ParseNestedSelect();
            }
            while (AcceptSymbol(";")) {
            }
            // An inline function consists of one query, so after optional semicolons the batch has
            // to be finished.
            if (!AtEnd()) SyntaxError();
        } else {
            if (Peek().is(TokenKind::Variable)) {
                stmt->functionKind = "TF";
                auto table = std::make_unique<CreateTableStmt>();
                // The returned variable serves as the table's name, and its columns are read by
                // ParseTableBody into an ordinary CreateTableStmt.
                table->table.parts.push_back(Advance().value);
                ExpectWord("TABLE");
                ParseTableBody(*table);
                stmt->returnTable = std::move(table);
            } else {
                stmt->functionKind = "FN";
                stmt->returns = ParseDataType();
            }
            ParseModuleOptions(*stmt);
            AcceptWord("AS");
            if (!Peek().isWord("BEGIN")) SyntaxError();
            stmt->body = ParseBody();
            // ParseBody reads to the end of the batch, so a statement after the closing END makes
            // the size 2 and is refused. The kind is tested too, because BEGIN also opens other
            // statements, such as BEGIN TRY.
            if (stmt->body.size() != 1 || stmt->body[0]->kind != StmtKind::Block) SyntaxError();
        }
    } else if (upper == "VIEW") {
        if (AcceptSymbol("(")) {
            stmt->columns = ParseNameList();
            ExpectSymbol(")");
        }
        ParseModuleOptions(*stmt);
        ExpectWord("AS");
        stmt->query = ParseNestedSelect();
        // This WITH reaches here because SkipTableHints takes the word only when a parenthesis
        // follows it.
        if (AcceptWord("WITH")) {
            ExpectWord("CHECK");
            ExpectWord("OPTION");
        }
        while (AcceptSymbol(";")) {
        }
        if (!AtEnd()) SyntaxError();
    } else {
        if (upper == "TRIGGER") {
            ExpectWord("ON");
            stmt->parentTable = ParseName();
        }
        // The header runs up to the body; only WITH ENCRYPTION and, for functions, what
        // RETURNS gives matter here.
        int depth = 0;
        // True while the words since WITH are still among its options, so an ENCRYPTION elsewhere
        // in the header does not count.
        bool afterWith = false;
        while (!AtEnd()) {
            const Token& token = Advance();
            if (token.isSymbol("(")) {
                ++depth;
            } else if (token.isSymbol(")")) {
                --depth;
            } else if (depth == 0 && token.isWord("WITH")) {
                afterWith = true;
            } else if (depth == 0 && afterWith && token.isWord("ENCRYPTION")) {
                stmt->encrypted = true;
            } else if (depth == 0 && token.isWord("RETURNS") && upper == "FUNCTION") {
                if (Peek().isWord("TABLE"))
                    stmt->functionKind = "IF";
                else if (Peek().is(TokenKind::Variable) && Peek(1).isWord("TABLE"))
                    stmt->functionKind = "TF";
                else
                    stmt->functionKind = "FN";
            } else if (depth == 0 && token.isWord("AS")) {
                // a parameter's "@p AS int" is followed by its type; the body's AS by a statement
                if (m_pos >= 2 && m_tokens[m_pos - 2].is(TokenKind::Variable)) continue;
                break;
            } else if (depth == 0 && !token.isSymbol(",")) {
                afterWith = afterWith && (token.isWord("RECOMPILE") || token.isWord("SCHEMABINDING") ||
                                          token.isWord("EXECUTE") || token.isWord("EXEC") || token.isWord("RETURNS") ||
                                          token.isWord("NULL") || token.isWord("CALLED") || token.isWord("ON") ||
                                          token.isWord("INPUT") || token.isWord("CALLER") || token.isWord("OWNER") ||
                                          token.isWord("SELF") || token.isWord("VIEW_METADATA"));
            }
        }
        if (upper == "FUNCTION" && stmt->functionKind.empty()) SyntaxError();
        // The rest of the batch is the body.
        while (!AtEnd()) Advance();
    }
    // Takes the text from the statement's start to the end of the batch. This matches the tree
    // because the branches above return only once all tokens are used up.
    stmt->definition = std::string(m_batch.substr(start));
    // The cast is needed because isspace is undefined for negative char values, which bytes
    // outside ASCII can have.
    while (!stmt->definition.empty() && std::isspace(static_cast<unsigned char>(stmt->definition.back())))
        stmt->definition.pop_back();
    stmt->leadWord = verb + " " + upper;
    return stmt;
}

void Parser::ParseParameters(CreateModuleStmt& module, bool procedure) {
    if (procedure && AcceptSymbol(";")) {
        // a numbered procedure's ";n"
        if (!Advance().is(TokenKind::Number)) SyntaxError();
    }
    const bool parenthesised = AcceptSymbol("(");
    // The test lets a list be empty: a function may have "()", and a procedure may go straight on
    // to its options or AS.
    if (Peek().is(TokenKind::Variable)) {
        do {
            ModuleParameter parameter;
            const Token& name = Advance();
            if (!name.is(TokenKind::Variable)) SyntaxErrorAt(name);
            parameter.name = name.value;
            AcceptWord("AS");
            parameter.type = ParseDataType();
            AcceptWord("VARYING");
            if (AcceptWord("NOT"))
                ExpectWord("NULL");
            else
                AcceptWord("NULL");
            if (AcceptSymbol("=")) {
                parameter.hasDefault = true;
                // ParseUnary limits a default to one operand with optional signs, such as -1 or
                // 'x'; a sum is not accepted.
                parameter.defaultValue = ParseUnary();
            }
            while (true) {
                // The words may come in any order and number. OUTPUT sets the flag only for a
                // procedure; for a function it is consumed and the flag keeps its value.
                if (AcceptWord("OUTPUT") || AcceptWord("OUT"))
                    parameter.output = procedure || parameter.output;
                else if (!AcceptWord("READONLY"))
                    break;
            }
            module.parameters.push_back(std::move(parameter));
        } while (AcceptSymbol(","));
    }
    if (parenthesised) ExpectSymbol(")");
}

void Parser::ParseModuleOptions(CreateModuleStmt& module) {
    if (!AcceptWord("WITH")) return;
    // ENCRYPTION and EXECUTE AS are recorded in the module. The other options are only checked for
    // their form, and an unknown one is an error.
    do {
        const Token& option = Advance();
        if (option.isWord("ENCRYPTION")) {
            module.encrypted = true;
        } else if (option.isWord("RECOMPILE") || option.isWord("SCHEMABINDING") || option.isWord("VIEW_METADATA") ||
                   option.isWord("NATIVE_COMPILATION")) {
        } else if (option.isWord("EXECUTE") || option.isWord("EXEC")) {
            ExpectWord("AS");
            const Token& who = Advance();
            if (who.is(TokenKind::String))
                module.executeAs = who.value;
            else if (who.isWord("CALLER") || who.isWord("SELF") || who.isWord("OWNER"))
                module.executeAs = Upper(who.value);
            else
                SyntaxErrorAt(who);
        } else if (option.isWord("RETURNS")) {
            ExpectWord("NULL");
            ExpectWord("ON");
            ExpectWord("NULL");
            ExpectWord("INPUT");
        } else if (option.isWord("CALLED")) {
            ExpectWord("ON");
            ExpectWord("NULL");
            ExpectWord("INPUT");
        } else if (option.isWord("INLINE")) {
            ExpectSymbol("=");
            if (!AcceptWord("ON") && !AcceptWord("OFF")) SyntaxError();
        } else {
            SyntaxErrorAt(option);
        }
    } while (AcceptSymbol(","));
}

void Parser::ParseTableBody(CreateTableStmt& table) {
    ExpectSymbol("(");
    do {
        if (AcceptWord("CONSTRAINT")) {
            std::string name = ExpectName();
            table.constraints.push_back(ParseTableConstraint(std::move(name)));
        } else if (Peek().isWord("PRIMARY") || Peek().isWord("UNIQUE") || Peek().isWord("CHECK")) {
            // A constraint without a name is passed an empty one. The keyword is only peeked at,
            // so ParseTableConstraint still finds it.
            table.constraints.push_back(ParseTableConstraint({}));
        } else {
            table.columns.push_back(ParseColumnDef());
        }
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
}

StmtPtr Parser::ParseTryCatch(std::size_t start) {
    auto stmt = std::make_unique<TryCatchStmt>();
    stmt->offset = start;
    // The caller has already consumed BEGIN.
    ExpectWord("TRY");
    auto block = [this](std::vector<StmtPtr>& into, std::string_view word) {
        while (true) {
            while (AcceptSymbol(";")) {
            }
            // Only END together with the block's own word closes it. The END of an inner block is
            // consumed by the ParseStatement call that opened it.
            if (Peek().isWord("END") && Peek(1).isWord(word)) {
                Advance();
                Advance();
                return;
            }
            // Without this check an unclosed block would go on asking ParseStatement for more at
            // the end of the input.
            if (AtEnd()) SyntaxError();
            into.push_back(ParseStatement(false));
        }
    };
    block(stmt->tryBody, "TRY");
    while (AcceptSymbol(";")) {
    }
    ExpectWord("BEGIN");
    ExpectWord("CATCH");
    block(stmt->catchBody, "CATCH");
    return stmt;
}

StmtPtr Parser::ParseThrow() {
    auto stmt = std::make_unique<ThrowStmt>();
    stmt->offset = Advance().offset;
    // A bare THROW has no args, the full form exactly three, so users of the node can tell them
    // apart by the size.
    if (AtStatementEnd()) return stmt;
    stmt->args.push_back(ParseExpression());
    ExpectSymbol(",");
    stmt->args.push_back(ParseExpression());
    ExpectSymbol(",");
    stmt->args.push_back(ParseExpression());
    return stmt;
}

StmtPtr Parser::ParseCommonTables() {
    auto stmt = std::make_unique<SelectStmt>();
    stmt->offset = Advance().offset;
    std::vector<CommonTable> tables;
    do {
        CommonTable table;
        table.name = ExpectName();
        if (AcceptSymbol("(")) {
            table.columns = ParseNameList();
            ExpectSymbol(")");
        }
        ExpectWord("AS");
        ExpectSymbol("(");
        // ParseNestedSelect applies the subquery rule on ORDER BY to each common table. The main
        // query below uses ParseSelect and may be ordered freely.
        table.select = ParseNestedSelect();
        ExpectSymbol(")");
        tables.push_back(std::move(table));
    } while (AcceptSymbol(","));
    if (!Peek().isWord("SELECT")) SyntaxError();
    stmt->select = ParseSelect();
    // Attached afterwards, because ParseSelect creates the Select that has to own the tables.
    stmt->select->with = std::move(tables);
    return stmt;
}

std::vector<StmtPtr> Parser::ParseBody() {
    std::vector<StmtPtr> body;
    while (true) {
        while (AcceptSymbol(";")) {
        }
        if (AtEnd()) break;
        body.push_back(ParseStatement(false));
        // Checked as soon as each statement is parsed, so the error for a USE comes before any
        // syntax error in a later statement.
        RefuseUse(*body.back());
    }
    return body;
}

}  // namespace sqlstore::local::tsql
