#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/syntax/Token.h"

namespace sqlstore::local::tsql {

struct ParseOptions {
    bool quotedIdentifier = true;  // SET QUOTED_IDENTIFIER: "x" is a name (on) or a string (off)

    bool operator==(const ParseOptions&) const = default;
};

// Recursive descent over the tokens of one batch. Throws engine::EngineError in SQL
// Server's words: "Incorrect syntax near 'X'." for anything it does not know.
class Parser {
public:
    Parser(std::string_view batch, ParseOptions options = {});

    std::vector<StmtPtr> ParseBatch();
    // One expression filling the whole text (tests and tools).
    ExprPtr ParseStandaloneExpression();
    // How many '?' markers the parsed text holds.
    int ParameterCount() const { return m_parameterCount; }

private:
    // statements (Parser.cpp)
    StmtPtr ParseStatement(bool firstInBatch);
    StmtPtr ParseStatementBody(bool firstInBatch);
    StmtPtr ParseBlockOrTransaction();
    StmtPtr ParseIf();
    StmtPtr ParseWhile();
    StmtPtr ParseDeclare();
    StmtPtr ParseSet();
    StmtPtr ParseExec(bool keywordSeen);
    StmtPtr ParseCallEscape();
    StmtPtr ParseRaiserror();
    StmtPtr ParseCursorStatement(StmtKind kind);
    StmtPtr ParseFetch();
    StmtPtr ParseInsert();
    StmtPtr ParseUpdate();
    StmtPtr ParseDelete();
    // TOP (n) of UPDATE and DELETE, or nullptr
    ExprPtr ParseDataTop();
    // [FROM sources] [WHERE condition | WHERE CURRENT OF cursor] of UPDATE and DELETE
    void ParseRowSource(std::vector<TableFactorPtr>& from, ExprPtr& where, std::string& currentOf);
    StmtPtr ParseCreate(bool firstInBatch);
    StmtPtr ParseAlter(bool firstInBatch);
    StmtPtr ParseDrop();
    // ParserModules.cpp
    StmtPtr ParseModule(std::size_t start, bool firstInBatch, bool isAlter, bool orAlter);
    void ParseParameters(CreateModuleStmt& module, bool procedure);
    void ParseModuleOptions(CreateModuleStmt& module);
    std::vector<StmtPtr> ParseBody();
    // "(columns and constraints)" of a table variable or a function's returned table.
    void ParseTableBody(CreateTableStmt& table);
    // BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH, after BEGIN; THROW [number, message, state]
    StmtPtr ParseTryCatch(std::size_t start);
    StmtPtr ParseThrow();
    // WITH name [(columns)] AS (select), ... SELECT ...
    StmtPtr ParseCommonTables();
    StmtPtr ParseCreateTable();
    StmtPtr ParseAlterTable();
    StmtPtr ParseCreateIndex(bool unique);
    StmtPtr ParseCreateLogin();
    StmtPtr ParseAlterLogin();
    StmtPtr ParseCreateUser();
    StmtPtr ParseAlterDatabase();
    StmtPtr ParsePermission();
    StmtPtr ParseAlterAuthorization();
    // ParserTables.cpp: CREATE TABLE, ALTER TABLE, CREATE INDEX
    ColumnDef ParseColumnDef();
    TableConstraint ParseTableConstraint(std::string name);
    CheckClause ParseCheck(std::string name);
    // The batch's text from one token up to the next one, trailing blanks dropped.
    std::string TextBetween(const Token& first, const Token& next) const;
    std::vector<LoginOption> ParseLoginOptions();
    std::vector<std::string> ParseNameList();
    // [WITH (options)] [ON filegroup]: true when the options ask for DROP_EXISTING = ON
    bool SkipIndexOptions();

    // expressions and SELECT (ParserExpressions.cpp)
    std::unique_ptr<Select> ParseSelect();
    // A SELECT inside an expression or a FROM: SQL Server nests them 32 deep.
    // A query inside a view, function, common table or another query: 1033 for ORDER BY without TOP.
    std::unique_ptr<Select> ParseNestedSelect();
    std::unique_ptr<Select> ParseSubquery();
    SelectCore ParseSelectCore();
    SelectItem ParseSelectItem();
    TableFactorPtr ParseTableSource();
    TableFactorPtr ParseTableFactor();
    void SkipTableHints();
    std::string ParseOptionalAlias();
    ExprPtr ParseExpression();
    // A condition (IF, WHILE, WHERE, HAVING, ON, WHEN): a value alone is SQL Server's 4145.
    ExprPtr ParseCondition();
    ExprPtr ParseOr();
    ExprPtr ParseAnd();
    ExprPtr ParseNot();
    ExprPtr ParsePredicate();
    ExprPtr ParseAdditive();
    ExprPtr ParseMultiplicative();
    ExprPtr ParseUnary();
    ExprPtr ParsePrimary();
    ExprPtr ParseFunction(Name name, std::size_t offset);
    ExprPtr WithoutWindow(ExprPtr call);
    ExprPtr ParseCase();
    ExprPtr ParseCastOrConvert(bool isConvert);
    DataType ParseDataType();
    bool AtSelectStart() const;

    // tokens
    const Token& Peek(std::size_t ahead = 0) const;
    const Token& Advance();
    bool AcceptWord(std::string_view word);
    bool AcceptSymbol(std::string_view symbol);
    void ExpectWord(std::string_view word);
    void ExpectSymbol(std::string_view symbol);
    bool AtEnd() const { return Peek().kind == TokenKind::End; }
    bool AtStatementEnd() const;
    bool IsNameToken(const Token& token) const;
    bool IsReserved(const Token& token) const;
    std::string ExpectName();
    Name ParseName();
    std::string TextOf(const Token& token) const;
    // Throws the not-supported error for a statement of the server this engine does not run.
    void RefuseServerStatement(const std::string& word) const;
    [[noreturn]] void SyntaxError() const;
    [[noreturn]] void SyntaxErrorAt(const Token& token) const;

    std::string_view m_batch;
    ParseOptions m_options;
    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    int m_parameterCount = 0;
    int m_caseDepth = 0;
    int m_subqueryDepth = 0;
};

// Whether a word is one of T-SQL's reserved keywords (never an alias or a bare name).
bool IsReservedKeyword(std::string_view word);

}  // namespace sqlstore::local::tsql
