#include <gtest/gtest.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"

using namespace sqlstore::local::tsql;

namespace {

struct TokenCase {
    const char* text;
    std::vector<std::pair<TokenKind, std::string>> tokens;  // End left out
};

}  // namespace

TEST(Tokenizer, TokensAndTheirValues) {
    const TokenCase cases[] = {
        {"SELECT 'it''s'", {{TokenKind::Word, "SELECT"}, {TokenKind::String, "it's"}}},
        {"N'x'", {{TokenKind::String, "x"}}},
        {"[a]]b] \"c\"\"d\"", {{TokenKind::BracketName, "a]b"}, {TokenKind::QuotedName, "c\"d"}}},
        {"@v @@ROWCOUNT ?",
         {{TokenKind::Variable, "@v"}, {TokenKind::SystemVariable, "@@ROWCOUNT"}, {TokenKind::Parameter, "?"}}},
        {"a/* x /* y */ z */b -- c\nd", {{TokenKind::Word, "a"}, {TokenKind::Word, "b"}, {TokenKind::Word, "d"}}},
        {"1.5e3 .5 0x1F", {{TokenKind::Number, "1.5e3"}, {TokenKind::Number, ".5"}, {TokenKind::Binary, "0x1F"}}},
        {"a<>b!=c<=d",
         {{TokenKind::Word, "a"},
          {TokenKind::Symbol, "<>"},
          {TokenKind::Word, "b"},
          {TokenKind::Symbol, "!="},
          {TokenKind::Word, "c"},
          {TokenKind::Symbol, "<="},
          {TokenKind::Word, "d"}}},
        {"'--not a comment' '/*'", {{TokenKind::String, "--not a comment"}, {TokenKind::String, "/*"}}},
        {"{CALL Security}",
         {{TokenKind::Symbol, "{"},
          {TokenKind::Word, "CALL"},
          {TokenKind::Word, "Security"},
          {TokenKind::Symbol, "}"}}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Token> tokens = Tokenize(c.text);
        ASSERT_EQ(tokens.size(), c.tokens.size() + 1);
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].kind, c.tokens[i].first) << i;
            EXPECT_EQ(tokens[i].value, c.tokens[i].second) << i;
        }
        EXPECT_EQ(tokens.back().kind, TokenKind::End);
    }
}

TEST(Tokenizer, UnclosedTextsAreErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT 'abc", "Unclosed quotation mark after the character string 'abc'."},
        {"SELECT [abc", "Unclosed quotation mark after the character string 'abc'."},
        {"/* open /* nested */", "Missing end comment mark '*/'."},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            Tokenize(text);
            ADD_FAILURE() << "accepted";
        } catch (const sqlstore::engine::EngineError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST(Parser, StatementsOfABatchWithoutSemicolons) {
    Parser parser("SET NOCOUNT ON IF EXISTS (SELECT 1) BEGIN PRINT 'a' END ELSE PRINT 'b' SELECT 1 x, y = 2");
    const auto statements = parser.ParseBatch();
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0]->kind, StmtKind::SetOption);
    ASSERT_EQ(statements[1]->kind, StmtKind::If);
    const auto& ifStmt = static_cast<const IfStmt&>(*statements[1]);
    EXPECT_EQ(ifStmt.then->kind, StmtKind::Block);
    ASSERT_TRUE(ifStmt.otherwise);
    EXPECT_EQ(ifStmt.otherwise->kind, StmtKind::Print);
    const auto& select = static_cast<const SelectStmt&>(*statements[2]);
    ASSERT_EQ(select.select->cores[0].items.size(), 2u);
    EXPECT_EQ(select.select->cores[0].items[0].alias, "x");
    EXPECT_EQ(select.select->cores[0].items[1].alias, "y");
}

TEST(Parser, ModuleKeepsItsWholeTextEncryptionParametersAndBody) {
    const std::string text =
        "CREATE PROCEDURE [dbo].[P] (@a AS int = -1, @b varchar(10) OUT) WITH ENCRYPTION, EXECUTE AS CALLER AS\r\n"
        "SELECT 1\r\nIF @a > 0 PRINT 'x'\r\n";
    Parser parser(text);
    const auto statements = parser.ParseBatch();
    ASSERT_EQ(statements.size(), 1u);
    const auto& module = static_cast<const CreateModuleStmt&>(*statements[0]);
    EXPECT_EQ(module.definition, text.substr(0, text.size() - 2));
    EXPECT_TRUE(module.encrypted);
    EXPECT_EQ(module.executeAs, "CALLER");
    EXPECT_EQ(module.name.object(), "P");
    ASSERT_EQ(module.parameters.size(), 2u);
    EXPECT_TRUE(module.parameters[0].hasDefault);
    EXPECT_FALSE(module.parameters[0].output);
    EXPECT_EQ(module.parameters[1].type.name, "varchar");
    EXPECT_TRUE(module.parameters[1].output);
    EXPECT_EQ(module.body.size(), 2u);
}

TEST(Parser, ProcedureBodyIsCheckedAtCreate) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"CREATE PROC P AS SELEC 1", "Incorrect syntax near 'SELEC'."},
        {"CREATE PROC P AS BEGIN IF 1 = 1 BEGIN USE master END END",
         "a USE database statement is not allowed in a procedure, function or trigger."},
        {"CREATE PROC P @a int AS GOTO x", "GOTO is not supported by the local engine."},
    };
    for (const auto& c : cases) {
        Parser parser(c.text);
        try {
            parser.ParseBatch();
            ADD_FAILURE() << c.text << " parsed";
        } catch (const sqlstore::engine::EngineError& error) {
            EXPECT_STREQ(error.what(), c.error) << c.text;
        }
    }
}

TEST(Parser, QuotedIdentifierOffMakesDoubleQuotesText) {
    Parser on("SELECT \"a\"", ParseOptions{true});
    const auto named = on.ParseBatch();
    EXPECT_EQ(static_cast<const SelectStmt&>(*named[0]).select->cores[0].items[0].expr->kind, ExprKind::Column);
    Parser off("SELECT \"a\"", ParseOptions{false});
    const auto text = off.ParseBatch();
    EXPECT_EQ(static_cast<const SelectStmt&>(*text[0]).select->cores[0].items[0].expr->kind, ExprKind::String);
}
