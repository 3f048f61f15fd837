/*
 * Turns the text of one batch into a list of statement trees by recursive descent over a token
 * list that the constructor makes up front. ParseBatch calls ParseStatement until the tokens run
 * out, and ParseStatementBody picks a routine by the leading keyword. The routines share one
 * cursor, m_pos, which moves forward only: the Accept calls consume a token if it matches, the
 * Expect calls throw if it does not. Choices are therefore made by peeking before anything is
 * consumed. The first error leaves by exception, so a caller gets the whole batch or nothing.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/syntax/Nesting.h"
#include "libs/sqlstore/local/tsql/syntax/ParserHelpers.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"

namespace sqlstore::local::tsql {

using parsing::Make;
using parsing::ToInteger;

// The tokens are made from the argument, once; m_batch stays beside them so that source text can
// be cut out by token offset.
Parser::Parser(std::string_view batch, ParseOptions options)
    : m_batch(batch), m_options(options), m_tokens(Tokenize(batch)) {}

// ---- tokens ----

const Token& Parser::Peek(std::size_t ahead) const {
    // Looking past the end gives the last token, so callers can use Peek(1) without a length
    // check. The list must hold at least one token: with none, size() - 1 would wrap around.
    const std::size_t index = std::min(m_pos + ahead, m_tokens.size() - 1);
    return m_tokens[index];
}

const Token& Parser::Advance() {
    // The reference is to the element in m_tokens, not to the cursor, so callers can hold it while
    // they advance further.
    const Token& token = m_tokens[m_pos];
    // The cursor stays on the last token, so advancing there returns the same token again. A loop
    // that advances until it meets something needs its own test for the end.
    if (m_pos + 1 < m_tokens.size()) ++m_pos;
    return token;
}

bool Parser::AcceptWord(std::string_view word) {
    if (!Peek().isWord(word)) return false;
    Advance();
    return true;
}

bool Parser::AcceptSymbol(std::string_view symbol) {
    if (!Peek().isSymbol(symbol)) return false;
    Advance();
    return true;
}

void Parser::ExpectWord(std::string_view word) {
    if (!AcceptWord(word)) SyntaxError();
}

void Parser::ExpectSymbol(std::string_view symbol) {
    if (!AcceptSymbol(symbol)) SyntaxError();
}

bool Parser::IsNameToken(const Token& token) const {
    // Double-quoted text is a name only while the quotedIdentifier option is on.
    if (token.kind == TokenKind::QuotedName) return m_options.quotedIdentifier;
    return token.kind == TokenKind::Word || token.kind == TokenKind::BracketName;
}

bool Parser::IsReserved(const Token& token) const {
    // Only a bare word can be reserved: a bracketed [order] stays usable as a name although its
    // value spells a keyword.
    return token.kind == TokenKind::Word && IsReservedKeyword(token.value);
}

// A statement ends at ';', at the end, or where the next statement's keyword begins.
bool Parser::AtStatementEnd() const {
    const Token& token = Peek();
    // Any reserved word counts as the start of the next statement, even one that could continue
    // this one. A caller that allows such a word here must test for it separately, as ParseExec
    // does for DEFAULT.
    return token.is(TokenKind::End) || token.isSymbol(";") || IsReserved(token);
}

std::string Parser::ExpectName() {
    const Token& token = Peek();
    // Tested before Advance, because SyntaxError reports the token at the cursor. Code that has
    // already consumed the bad token must pass it to SyntaxErrorAt instead.
    if (!IsNameToken(token) || IsReserved(token)) SyntaxError();
    return Advance().value;
}

Name Parser::ParseName() {
    Name name;
    const Token& first = Peek();
    if (first.is(TokenKind::Variable)) {
        // a table variable: one part
        name.parts.push_back(Advance().value);
        return name;
    }
    if (!IsNameToken(first)) SyntaxError();
    name.parts.push_back(Advance().value);
    // At most four parts are read; a dot after the fourth is left for the caller.
    while (Peek().isSymbol(".") && name.parts.size() < 4) {
        Advance();
        // The second dot is only peeked at, so the next turn of the loop takes it as a separator:
        // db..t gives the parts db, empty, t.
        if (Peek().isSymbol(".")) {
            name.parts.emplace_back();  // db..table: the default schema
            continue;
        }
        if (!IsNameToken(Peek())) SyntaxError();
        name.parts.push_back(Advance().value);
    }
    return name;
}

std::string Parser::TextOf(const Token& token) const {
    // Gives the spelling the batch used, since it cuts from the source and not from token.value.
    return std::string(m_batch.substr(token.offset, token.length));
}

void Parser::SyntaxError() const {
    const Token& token = Peek();
    // The end has no text to show, so the token before it is named: DROP TABLE with nothing after
    // it is reported near TABLE.
    if (token.is(TokenKind::End) && m_pos > 0) SyntaxErrorAt(m_tokens[m_pos - 1]);
    SyntaxErrorAt(token);
}

void Parser::SyntaxErrorAt(const Token& token) const {
    // The call for the earlier token goes one level deep at most, because that token is known not
    // to be the end.
    if (token.is(TokenKind::End)) {
        // the server names the last word the batch has
        if (m_tokens.size() >= 2 && !m_tokens[m_tokens.size() - 2].is(TokenKind::End))
            SyntaxErrorAt(m_tokens[m_tokens.size() - 2]);
        // Reached when no earlier word can be named, as when the end token stands alone.
        throw errors::SyntaxAtEnd();
    }
    // Strings and delimited names are shown by their value, other tokens as they are written in
    // the batch.
    std::string text =
        token.kind == TokenKind::String || token.kind == TokenKind::BracketName || token.kind == TokenKind::QuotedName
            ? token.value
            : TextOf(token);
    throw errors::IncorrectSyntaxNear(text);
}

// ---- statements ----

std::vector<StmtPtr> Parser::ParseBatch() {
    std::vector<StmtPtr> statements;
    // Cleared after the first statement, not by leading semicolons. It decides whether a procedure
    // may be called without EXEC and whether CREATE SCHEMA is allowed.
    bool first = true;
    while (true) {
        while (AcceptSymbol(";")) {
        }
        if (AtEnd()) break;
        // No separator is required between statements: the next one starts at whatever token this
        // one left.
        statements.push_back(ParseStatement(first));
        first = false;
    }
    return statements;
}

StmtPtr Parser::ParseStatement(bool firstInBatch) {
    // Held until the statement is parsed, so an IF inside a block inside a WHILE adds a level for
    // each. Too deep a nesting ends in NestedTooDeeply rather than in an exhausted stack.
    const NestingLevel level;
    const Token& start = Peek();
    StmtPtr stmt = ParseStatementBody(firstInBatch);
    // Replaces whatever offset the body chose. ParseCreateLogin, for one, builds its node at the
    // word LOGIN, and this moves it back to CREATE.
    stmt->offset = start.offset;
    // A body that has set its own leadWord keeps it, as ParseDrop does with its two words.
    if (stmt->leadWord.empty()) stmt->leadWord = start.value;
    AcceptSymbol(";");
    return stmt;
}

StmtPtr Parser::ParseStatementBody(bool firstInBatch) {
    const Token& token = Peek();
    if (token.isSymbol("{")) return ParseCallEscape();
    // A parenthesis may open a statement only in front of a query. Anything else falls through to
    // the kind test below, which refuses it as a symbol.
    if (token.isSymbol("("))
        if (AtSelectStart()) {
            auto stmt = Make<SelectStmt>(token.offset);
            stmt->select = ParseSelect();
            return stmt;
        }
    if (token.kind != TokenKind::Word) SyntaxError();
    const std::string word = Upper(token.value);
    if (word == "SELECT") {
        // SELECT is left at the cursor for ParseSelect to read, while the branches that parse in
        // place, such as TRUNCATE, consume their keyword first.
        auto stmt = Make<SelectStmt>(token.offset);
        stmt->select = ParseSelect();
        return stmt;
    }
    if (word == "WITH") return ParseCommonTables();
    if (word == "INSERT") return ParseInsert();
    if (word == "UPDATE") return ParseUpdate();
    if (word == "DELETE") return ParseDelete();
    if (word == "TRUNCATE") {
        Advance();
        ExpectWord("TABLE");
        auto stmt = Make<TruncateStmt>(token.offset);
        stmt->table = ParseName();
        return stmt;
    }
    if (word == "CREATE") return ParseCreate(firstInBatch);
    if (word == "ALTER") return ParseAlter(firstInBatch);
    if (word == "DROP") return ParseDrop();
    if (word == "DECLARE") return ParseDeclare();
    if (word == "SET") return ParseSet();
    if (word == "IF") return ParseIf();
    if (word == "WHILE") return ParseWhile();
    if (word == "BEGIN") return ParseBlockOrTransaction();
    if (word == "COMMIT" || word == "ROLLBACK") {
        Advance();
        // At most one of the three nouns is consumed. The last result is ignored because a plain
        // COMMIT or ROLLBACK is complete.
        if (!AcceptWord("TRANSACTION") && !AcceptWord("TRAN")) AcceptWord("WORK");
        // A transaction name is passed over and not stored. The reserved test protects a following
        // statement: in COMMIT SELECT 1 the word SELECT stays unread.
        if (IsNameToken(Peek()) && !IsReserved(Peek())) Advance();
        auto stmt = Make<TransactionStmt>(token.offset);
        stmt->action = word;
        return stmt;
    }
    if (word == "BREAK" || word == "CONTINUE") {
        Advance();
        return std::make_unique<SimpleStmt>(word == "BREAK" ? StmtKind::Break : StmtKind::Continue);
    }
    if (word == "RETURN") {
        Advance();
        auto stmt = std::make_unique<SimpleStmt>(StmtKind::Return);
        // RETURN followed by a statement keyword carries no value, so in RETURN SELECT 1 the
        // SELECT becomes the next statement.
        if (!AtStatementEnd()) stmt->value = ParseExpression();
        return stmt;
    }
    if (word == "PRINT") {
        Advance();
        auto stmt = Make<PrintStmt>(token.offset);
        stmt->value = ParseExpression();
        return stmt;
    }
    if (word == "RAISERROR") return ParseRaiserror();
    if (word == "THROW") return ParseThrow();
    if (word == "EXEC" || word == "EXECUTE") {
        Advance();
        if (Peek().isWord("AS")) {
            Advance();
            auto stmt = Make<ExecuteAsStmt>(token.offset);
            // Consumed before it is checked, so a wrong word must be reported through
            // SyntaxErrorAt(kind); SyntaxError would name the token after it.
            const Token& kind = Advance();
            stmt->principalKind = Upper(kind.value);
            if (stmt->principalKind == "USER" || stmt->principalKind == "LOGIN") {
                ExpectSymbol("=");
                const Token& name = Advance();
                if (!name.is(TokenKind::String)) SyntaxErrorAt(name);
                stmt->principal = name.value;
                if (AcceptWord("WITH")) {
                    // Only the fact that options were given is kept; their tokens are skipped up
                    // to the end of the statement.
                    stmt->withOptions = true;
                    while (!AtStatementEnd()) Advance();
                }
            } else if (stmt->principalKind != "CALLER") {
                // CALLER passes without a principal; any other word fails here.
                SyntaxErrorAt(kind);
            }
            return stmt;
        }
        return ParseExec(true);
    }
    if (word == "REVERT") {
        Advance();
        auto stmt = std::make_unique<SimpleStmt>(StmtKind::Revert);
        stmt->offset = token.offset;
        return stmt;
    }
    if (word == "USE") {
        Advance();
        auto stmt = Make<UseStmt>(token.offset);
        stmt->database = ExpectName();
        return stmt;
    }
    if (word == "OPEN") return ParseCursorStatement(StmtKind::OpenCursor);
    if (word == "CLOSE") return ParseCursorStatement(StmtKind::CloseCursor);
    if (word == "DEALLOCATE") return ParseCursorStatement(StmtKind::DeallocateCursor);
    if (word == "FETCH") return ParseFetch();
    if (word == "GRANT" || word == "DENY" || word == "REVOKE") return ParsePermission();
    // Has to come before the call without EXEC. DISABLE and ENABLE are not reserved, so DISABLE
    // TRIGGER at the start of a batch would otherwise be parsed as a procedure named DISABLE.
    RefuseServerStatement(word);
    // The first statement of a batch may name a procedure without EXEC.
    if (firstInBatch && !IsReserved(token)) return ParseExec(false);
    // Reached by a word that begins no statement, and by a bare name anywhere but at the start of
    // the batch.
    SyntaxError();
}

void Parser::RefuseServerStatement(const std::string& word) const {
    // statements of the server this engine does not run; the first ones named with their next word
    static constexpr std::array<std::string_view, 8> kTwoWords = {"BACKUP", "BULK",    "DBCC", "DISABLE",
                                                                  "ENABLE", "RESTORE", "SAVE", "WAITFOR"};
    static constexpr std::array<std::string_view, 10> kOneWord = {"CHECKPOINT", "GOTO",        "KILL",    "MERGE",
                                                                  "READTEXT",   "RECONFIGURE", "SETUSER", "SHUTDOWN",
                                                                  "UPDATETEXT", "WRITETEXT"};
    const bool two = std::find(kTwoWords.begin(), kTwoWords.end(), word) != kTwoWords.end();
    // Returning means the word is not one of these, and the caller goes on to its other readings.
    if (!two && std::find(kOneWord.begin(), kOneWord.end(), word) == kOneWord.end()) return;
    // words the server does not reserve: only its statements, not a procedure of that name
    if ((word == "DISABLE" || word == "ENABLE") && !Peek(1).isWord("TRIGGER")) return;
    std::string statement = word;
    // The statement's keyword is still at the cursor, so Peek(1) is the word after it: BACKUP
    // DATABASE x is reported as BACKUP DATABASE, but KILL 5 as KILL alone.
    if (two && Peek(1).kind == TokenKind::Word) statement += " " + Upper(Peek(1).value);
    throw errors::NotSupported(MessageText(statement, 128));
}

StmtPtr Parser::ParseBlockOrTransaction() {
    const Token& begin = Advance();
    // BEGIN opens a transaction, a TRY or a block, and the next word decides. The block comes last
    // because it has no word of its own.
    if (AcceptWord("TRANSACTION") || AcceptWord("TRAN")) {
        // As with COMMIT, the name is skipped but a reserved word is left for the next statement.
        if (IsNameToken(Peek()) && !IsReserved(Peek())) Advance();
        auto stmt = Make<TransactionStmt>(begin.offset);
        stmt->action = "BEGIN";
        return stmt;
    }
    if (Peek().isWord("TRY")) return ParseTryCatch(begin.offset);
    if (Peek().isWord("DISTRIBUTED") || Peek().isWord("CATCH")) SyntaxError();
    auto block = Make<BlockStmt>(begin.offset);
    while (true) {
        while (AcceptSymbol(";")) {
        }
        // Tested before a statement is asked for, so BEGIN END gives an empty block and semicolons
        // before END do no harm.
        if (AcceptWord("END")) break;
        if (AtEnd()) SyntaxError();
        // Not first in the batch even when the block is, so a bare procedure name or CREATE SCHEMA
        // is refused inside it.
        block->statements.push_back(ParseStatement(false));
    }
    return block;
}

StmtPtr Parser::ParseIf() {
    auto first = Make<IfStmt>(Advance().offset);
    // ELSE IF ... ELSE IF ...: each link parsed in this loop, not one level deeper each
    IfStmt* stmt = first.get();
    while (true) {
        stmt->condition = ParseCondition();
        // Semicolons between the condition and its statement are skipped.
        while (AcceptSymbol(";")) {
        }
        if (AtEnd()) SyntaxError();
        // ParseStatement takes one semicolon itself. The loop after it takes another only when
        // ELSE follows directly, so SELECT 1;; ELSE still finds its ELSE and other semicolons are
        // left alone.
        stmt->then = ParseStatement(false);
        while (Peek().isSymbol(";") && Peek(1).isWord("ELSE")) Advance();
        // An ELSE belongs to the nearest IF: in IF a IF b S1 ELSE S2 the inner IF is parsed by the
        // call above and has taken the ELSE before this test runs.
        if (!AcceptWord("ELSE")) break;
        if (AtEnd()) SyntaxError();
        if (!Peek().isWord("IF")) {
            stmt->otherwise = ParseStatement(false);
            break;
        }
        const Token& start = Advance();
        auto next = Make<IfStmt>(start.offset);
        // A link made here does not pass through ParseStatement, so its offset and leadWord have
        // to be set by hand.
        next->leadWord = start.value;
        // Taken before the move, which empties next. The node itself stays where it is, owned by
        // the IF above it.
        IfStmt* link = next.get();
        stmt->otherwise = std::move(next);
        stmt = link;
    }
    // The first IF owns the whole chain through its otherwise fields.
    return first;
}

StmtPtr Parser::ParseWhile() {
    auto stmt = Make<WhileStmt>(Advance().offset);
    stmt->condition = ParseCondition();
    if (AtEnd()) SyntaxError();
    // The body is a single statement; several need a block.
    stmt->body = ParseStatement(false);
    return stmt;
}

StmtPtr Parser::ParseDeclare() {
    const Token& declare = Advance();
    // A variable is not a name token, so DECLARE @x goes on to the second half and a plain name
    // means a cursor.
    if (IsNameToken(Peek()) && !Peek().is(TokenKind::Variable)) {
        // DECLARE name [INSENSITIVE] [SCROLL] CURSOR [options] FOR select [FOR UPDATE [OF ...] | FOR READ ONLY]
        auto stmt = Make<DeclareCursorStmt>(declare.offset);
        stmt->name = ExpectName();
        // Any word but the two allowed ones throws, the end of the text included, so the loop
        // cannot run on.
        while (!Peek().isWord("CURSOR")) {
            if (!AcceptWord("INSENSITIVE") && !AcceptWord("SCROLL")) SyntaxError();
        }
        Advance();
        while (!Peek().isWord("FOR")) {
            const Token& option = Peek();
            const std::string upper = Upper(option.value);
            static constexpr std::array kOptions = {"LOCAL",     "GLOBAL",       "FORWARD_ONLY", "SCROLL",
                                                    "STATIC",    "KEYSET",       "DYNAMIC",      "FAST_FORWARD",
                                                    "READ_ONLY", "SCROLL_LOCKS", "OPTIMISTIC",   "TYPE_WARNING"};
            if (option.kind != TokenKind::Word || std::find(kOptions.begin(), kOptions.end(), upper) == kOptions.end())
                SyntaxError();
            // Options without a branch below, such as STATIC or DYNAMIC, are accepted and leave no
            // trace in the tree. If both LOCAL and GLOBAL appear, the later one wins.
            Advance();
            if (upper == "LOCAL")
                stmt->local = true;
            else if (upper == "GLOBAL")
                stmt->local = false;
            else if (upper == "KEYSET")
                stmt->keyset = true;
            else if (upper == "READ_ONLY" || upper == "FAST_FORWARD")
                stmt->readOnly = true;
        }
        ExpectWord("FOR");
        const std::size_t selectStart = Peek().offset;
        stmt->select = ParseSelect();
        // Runs up to the start of the next token, so blanks after the query stay in the text;
        // ParseExec trims them from its own.
        stmt->selectText = std::string(m_batch.substr(selectStart, Peek().offset - selectStart));
        if (AcceptWord("FOR")) {
            if (AcceptWord("UPDATE")) {
                stmt->forUpdate = true;
                // The column list is checked for form and then dropped.
                if (AcceptWord("OF")) ParseNameList();
            } else {
                ExpectWord("READ");
                ExpectWord("ONLY");
                stmt->readOnly = true;
            }
        }
        return stmt;
    }
    auto stmt = Make<DeclareStmt>(declare.offset);
    do {
        const Token& variable = Advance();
        if (!variable.is(TokenKind::Variable)) SyntaxErrorAt(variable);
        VariableDecl decl;
        decl.name = variable.value;
        AcceptWord("AS");
        if (Peek().isWord("CURSOR")) SyntaxError();
        if (AcceptWord("TABLE")) {
            // A table variable is held as a CREATE TABLE named after the variable, so
            // ParseTableBody can fill it like any table.
            decl.table = std::make_shared<CreateTableStmt>();
            decl.table->table.parts.push_back(decl.name);
            ParseTableBody(*decl.table);
            stmt->variables.push_back(std::move(decl));
            // In a do-while, continue jumps to the condition, so a comma after the table body
            // still leads to the next variable.
            continue;
        }
        decl.type = ParseDataType();
        if (AcceptSymbol("=")) decl.init = ParseExpression();
        stmt->variables.push_back(std::move(decl));
    } while (AcceptSymbol(","));
    return stmt;
}

StmtPtr Parser::ParseSet() {
    const Token& set = Advance();
    // A variable after SET means an assignment; every other form sets an option.
    if (Peek().is(TokenKind::Variable)) {
        auto stmt = Make<SetVariableStmt>(set.offset);
        stmt->name = Advance().value;
        static constexpr std::array kOps = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
        const Token& op = Advance();
        // The kind is tested as well as the value, so a string literal '=' is not mistaken for the
        // operator.
        if (op.kind != TokenKind::Symbol || std::find(kOps.begin(), kOps.end(), op.value) == kOps.end())
            SyntaxErrorAt(op);
        stmt->op = op.value;
        if (Peek().isWord("CURSOR")) SyntaxError();
        stmt->value = ParseExpression();
        return stmt;
    }
    auto stmt = Make<SetOptionStmt>(set.offset);
    // The options that take ON or OFF and may share one SET. Those with another form of value are
    // handled before this list is used.
    static constexpr std::array kOnOff = {"NOCOUNT",
                                          "ANSI_NULLS",
                                          "QUOTED_IDENTIFIER",
                                          "ANSI_PADDING",
                                          "ANSI_WARNINGS",
                                          "ARITHABORT",
                                          "CONCAT_NULL_YIELDS_NULL",
                                          "NUMERIC_ROUNDABORT",
                                          "XACT_ABORT",
                                          "ANSI_NULL_DFLT_ON",
                                          "ANSI_NULL_DFLT_OFF",
                                          "IMPLICIT_TRANSACTIONS",
                                          "CURSOR_CLOSE_ON_COMMIT",
                                          "ANSI_DEFAULTS",
                                          "FMTONLY",
                                          "NOEXEC",
                                          "ARITHIGNORE",
                                          "FORCEPLAN",
                                          "PARSEONLY",
                                          "SHOWPLAN_ALL",
                                          "SHOWPLAN_TEXT",
                                          "STATISTICS"};
    const Token& first = Peek();
    const std::string name = Upper(first.value);
    if (first.kind != TokenKind::Word) SyntaxError();
    if (name == "DATEFORMAT" || name == "LANGUAGE" || name == "DATEFIRST" || name == "DEADLOCK_PRIORITY" ||
        name == "LOCK_TIMEOUT" || name == "TEXTSIZE" || name == "ROWCOUNT") {
        Advance();
        stmt->options.push_back(name);
        const Token& value = Advance();
        // A value is required: SET ROWCOUNT; fails at the semicolon.
        if (value.kind == TokenKind::End || value.isSymbol(";")) SyntaxErrorAt(value);
        stmt->value = value.value;
        return stmt;
    }
    if (name == "IDENTITY_INSERT") {
        Advance();
        stmt->options.push_back(name);
        // The table stands between the option and its ON or OFF, which is why this option has its
        // own branch.
        stmt->table = ParseName();
        const Token& value = Advance();
        if (!value.isWord("ON") && !value.isWord("OFF")) SyntaxErrorAt(value);
        stmt->value = Upper(value.value);
        return stmt;
    }
    if (name == "TRANSACTION") {
        Advance();
        ExpectWord("ISOLATION");
        ExpectWord("LEVEL");
        // Collects words up to the next reserved one, in upper case with single blanks: Read
        // Committed becomes READ COMMITTED. The level's name is not checked here.
        std::string level;
        while (Peek().kind == TokenKind::Word && !AtStatementEnd())
            level += (level.empty() ? "" : " ") + Upper(Advance().value);
        stmt->options.push_back("TRANSACTION ISOLATION LEVEL");
        stmt->value = level;
        return stmt;
    }
    // One value serves the whole list: SET NOCOUNT, XACT_ABORT ON stores two options and a single
    // ON.
    do {
        const Token& option = Advance();
        const std::string upper = Upper(option.value);
        if (option.kind != TokenKind::Word || std::find(kOnOff.begin(), kOnOff.end(), upper) == kOnOff.end())
            SyntaxErrorAt(option);
        stmt->options.push_back(upper);
    } while (AcceptSymbol(","));
    const Token& value = Advance();
    if (!value.isWord("ON") && !value.isWord("OFF")) SyntaxErrorAt(value);
    stmt->value = Upper(value.value);
    return stmt;
}

StmtPtr Parser::ParseExec(bool keywordSeen) {
    // With keywordSeen the caller has just consumed EXEC, so the token before the cursor is where
    // the statement starts. Calling this after any further Advance would give a wrong start.
    const std::size_t start = keywordSeen ? m_tokens[m_pos - 1].offset : Peek().offset;
    // Only after the keyword can a parenthesis open a string to run; without it the caller has
    // already made sure that the statement starts with a word.
    if (keywordSeen && Peek().isSymbol("(")) {
        auto stmt = Make<ExecStringStmt>(start);
        Advance();
        do {
            stmt->parts.push_back(ParseExpression());
        } while (AcceptSymbol("+"));
        ExpectSymbol(")");
        if (Peek().isWord("AS") || Peek().isWord("AT")) SyntaxError();
        return stmt;
    }
    auto stmt = Make<ExecStmt>(start);
    // The second token decides: EXEC @r = p stores @r as the return variable. A variable without =
    // is no name token and fails at the next check.
    if (Peek().is(TokenKind::Variable) && Peek(1).isSymbol("=")) {
        stmt->returnVariable = Advance().value;
        Advance();
    }
    if (!IsNameToken(Peek())) SyntaxError();
    stmt->procedure = ParseName();
    // AtStatementEnd takes the reserved word DEFAULT for a new statement, so it is let through
    // here as a first argument.
    if (!AtStatementEnd() || Peek().isWord("DEFAULT")) {
        do {
            ExecArgument arg;
            // Same look ahead as above: @p = 1 names the parameter, while @p alone is left to be
            // read as a value.
            if (Peek().is(TokenKind::Variable) && Peek(1).isSymbol("=")) {
                arg.parameter = Advance().value;
                Advance();
            }
            if (AcceptWord("DEFAULT")) {
                // left null: the parameter's default
            } else if (Peek().kind == TokenKind::Word && !IsReserved(Peek()) && !Peek(1).isSymbol(".") &&
                       !Peek(1).isSymbol("(")) {
                // EXEC sp_addrolemember db_datareader, someone: bare words are strings
                auto text = std::make_unique<Expr>();
                text->kind = ExprKind::String;
                text->offset = Peek().offset;
                text->text = Advance().value;
                arg.value = std::move(text);
            } else if (Peek().kind == TokenKind::BracketName) {
                // A bracketed argument is a string too, whatever token comes after it.
                auto text = std::make_unique<Expr>();
                text->kind = ExprKind::String;
                text->offset = Peek().offset;
                text->text = Advance().value;
                arg.value = std::move(text);
            } else {
                // Variables, numbers, quoted strings and the like are read by ParseUnary, not by
                // the ParseExpression that ParseCallEscape uses for its arguments.
                arg.value = ParseUnary();
            }
            if (AcceptWord("OUTPUT") || AcceptWord("OUT")) arg.output = true;
            stmt->args.push_back(std::move(arg));
        } while (AcceptSymbol(","));
    }
    if (Peek().isWord("WITH")) SyntaxError();
    // Starts at EXEC, or at the procedure's name when EXEC was left out, and ends at the next
    // token.
    stmt->callText = std::string(m_batch.substr(start, Peek().offset - start));
    // Trims the blanks before that token. The cast is needed because std::isspace is undefined for
    // negative values, which bytes above 127 have where char is signed.
    while (!stmt->callText.empty() && std::isspace(static_cast<unsigned char>(stmt->callText.back())))
        stmt->callText.pop_back();
    return stmt;
}

StmtPtr Parser::ParseCallEscape() {
    // {CALL name [(args)]}: the ODBC call escape.
    const Token& open = Advance();
    auto stmt = Make<ExecStmt>(open.offset);
    stmt->callEscape = true;
    ExpectWord("CALL");
    stmt->procedure = ParseName();
    if (AcceptSymbol("(")) {
        // Empty parentheses and none at all both give no arguments.
        if (!AcceptSymbol(")")) {
            do {
                ExecArgument arg;
                arg.value = ParseExpression();
                stmt->args.push_back(std::move(arg));
            } while (AcceptSymbol(","));
            ExpectSymbol(")");
        }
    }
    ExpectSymbol("}");
    // The token before the cursor is now the closing brace, one character long, so + 1 includes
    // it. In {CALL p()} the braces are at 0 and 9, which gives 9 + 1 - 0 = 10 characters.
    stmt->callText = std::string(m_batch.substr(open.offset, m_tokens[m_pos - 1].offset + 1 - open.offset));
    // Set here because ParseStatement would otherwise use the opening brace.
    stmt->leadWord = "CALL";
    return stmt;
}

StmtPtr Parser::ParseRaiserror() {
    auto stmt = Make<RaiserrorStmt>(Advance().offset);
    ExpectSymbol("(");
    do {
        stmt->args.push_back(ParseExpression());
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    // Message, severity and state are required; further arguments are values for the message.
    if (stmt->args.size() < 3) SyntaxError();
    if (AcceptWord("WITH")) {
        do {
            // Only LOG is recorded; NOWAIT and SETERROR are accepted and dropped.
            if (AcceptWord("LOG"))
                stmt->withLog = true;
            else if (!AcceptWord("NOWAIT") && !AcceptWord("SETERROR"))
                SyntaxError();
        } while (AcceptSymbol(","));
    }
    return stmt;
}

StmtPtr Parser::ParseCursorStatement(StmtKind kind) {
    // Made without an offset, which ParseStatement fills in afterwards.
    auto stmt = std::make_unique<CursorStmt>(kind);
    Advance();
    // GLOBAL is allowed but not stored.
    AcceptWord("GLOBAL");
    stmt->cursor = ExpectName();
    return stmt;
}

StmtPtr Parser::ParseFetch() {
    auto stmt = std::make_unique<CursorStmt>(StmtKind::FetchCursor);
    Advance();
    if (Peek().isWord("NEXT") || Peek().isWord("PRIOR") || Peek().isWord("FIRST") || Peek().isWord("LAST") ||
        Peek().isWord("ABSOLUTE") || Peek().isWord("RELATIVE")) {
        stmt->direction = Upper(Advance().value);
        // Recognised in order to be refused: left out of the test above, ABSOLUTE would be read as
        // the cursor's name.
        if (stmt->direction == "ABSOLUTE" || stmt->direction == "RELATIVE") SyntaxError();
        // FROM is required after a direction and optional without one, so FETCH c and FETCH NEXT
        // FROM c both parse.
        ExpectWord("FROM");
    } else {
        AcceptWord("FROM");
    }
    AcceptWord("GLOBAL");
    stmt->cursor = ExpectName();
    if (AcceptWord("INTO")) {
        do {
            const Token& variable = Advance();
            if (!variable.is(TokenKind::Variable)) SyntaxErrorAt(variable);
            stmt->into.push_back(variable.value);
        } while (AcceptSymbol(","));
    }
    return stmt;
}

StmtPtr Parser::ParseInsert() {
    auto stmt = Make<InsertStmt>(Advance().offset);
    AcceptWord("INTO");
    stmt->table = ParseName();
    SkipTableHints();
    // The parenthesis may open a column list or a query, as in INSERT t (SELECT 1). AtSelectStart
    // settles it before the parenthesis is consumed.
    if (Peek().isSymbol("(") && !AtSelectStart()) {
        Advance();
        stmt->columns = ParseNameList();
        ExpectSymbol(")");
    }
    if (AcceptWord("DEFAULT")) {
        ExpectWord("VALUES");
        stmt->defaultValues = true;
    } else if (AcceptWord("VALUES")) {
        do {
            ExpectSymbol("(");
            // Row lengths are not compared here, neither with each other nor with the column list.
            std::vector<ExprPtr> row;
            do {
                row.push_back(ParseExpression());
            } while (AcceptSymbol(","));
            ExpectSymbol(")");
            stmt->rows.push_back(std::move(row));
        } while (AcceptSymbol(","));
    } else if (AtSelectStart()) {
        stmt->select = ParseSelect();
    } else {
        SyntaxError();
    }
    return stmt;
}

StmtPtr Parser::ParseUpdate() {
    auto stmt = Make<UpdateStmt>(Advance().offset);
    stmt->top = ParseDataTop();
    stmt->table = ParseName();
    SkipTableHints();
    ExpectWord("SET");
    do {
        Assignment assignment;
        // The target is a variable or a column, and a column may be qualified, hence ParseName.
        if (Peek().is(TokenKind::Variable)) {
            assignment.variable = Advance().value;
        } else {
            assignment.column = ParseName();
        }
        const Token& op = Advance();
        static constexpr std::array kOps = {"=", "+=", "-=", "*=", "/=", "%="};
        if (op.kind != TokenKind::Symbol || std::find(kOps.begin(), kOps.end(), op.value) == kOps.end())
            SyntaxErrorAt(op);
        assignment.op = op.value;
        assignment.value = ParseExpression();
        stmt->sets.push_back(std::move(assignment));
    } while (AcceptSymbol(","));
    ParseRowSource(stmt->from, stmt->where, stmt->currentOf);
    return stmt;
}

ExprPtr Parser::ParseDataTop() {
    // Null means that there was no TOP. The parentheses are required for UPDATE and DELETE, as in
    // TOP (5).
    if (!AcceptWord("TOP")) return nullptr;
    ExpectSymbol("(");
    ExprPtr top = ParseExpression();
    ExpectSymbol(")");
    return top;
}

// Fills the caller's fields in place for both UPDATE and DELETE. At most one of where and
// currentOf is set: WHERE CURRENT OF names a cursor, any other WHERE holds a condition, and
// without WHERE both stay as they were.
void Parser::ParseRowSource(std::vector<TableFactorPtr>& from, ExprPtr& where, std::string& currentOf) {
    if (AcceptWord("FROM")) {
        do {
            from.push_back(ParseTableSource());
        } while (AcceptSymbol(","));
    }
    if (AcceptWord("WHERE")) {
        if (AcceptWord("CURRENT")) {
            ExpectWord("OF");
            AcceptWord("GLOBAL");
            currentOf = ExpectName();
        } else {
            where = ParseCondition();
        }
    }
}

StmtPtr Parser::ParseDelete() {
    auto stmt = Make<DeleteStmt>(Advance().offset);
    stmt->top = ParseDataTop();
    // This FROM belongs to the target and may be left out. A second one, as in DELETE FROM t FROM
    // u, is read by ParseRowSource.
    AcceptWord("FROM");
    stmt->table = ParseName();
    SkipTableHints();
    ParseRowSource(stmt->from, stmt->where, stmt->currentOf);
    return stmt;
}

std::vector<std::string> Parser::ParseNameList() {
    std::vector<std::string> names;
    do {
        // At least one name is needed, each of a single part. Unlike ExpectName this lets reserved
        // words through, so a principal such as public is accepted even if the word is reserved.
        if (!IsNameToken(Peek())) SyntaxError();
        names.push_back(Advance().value);
    } while (AcceptSymbol(","));
    return names;
}

StmtPtr Parser::ParseCreate(bool firstInBatch) {
    const Token& create = Advance();
    if (AcceptWord("OR")) {
        ExpectWord("ALTER");
        // The last two flags tell the forms apart: false, false for CREATE, true, false for ALTER,
        // and false, true for CREATE OR ALTER.
        return ParseModule(create.offset, firstInBatch, false, true);
    }
    // Only peeked at, because routines such as ParseCreateLogin consume this word themselves.
    const Token& what = Peek();
    if (what.isWord("TABLE")) return ParseCreateTable();
    if (what.isWord("PROC") || what.isWord("PROCEDURE") || what.isWord("FUNCTION") || what.isWord("VIEW") ||
        what.isWord("TRIGGER"))
        return ParseModule(create.offset, firstInBatch, false, false);
    if (what.isWord("UNIQUE") || what.isWord("CLUSTERED") || what.isWord("NONCLUSTERED") || what.isWord("INDEX")) {
        const bool unique = AcceptWord("UNIQUE");
        const bool clustered = AcceptWord("CLUSTERED");
        if (!clustered) AcceptWord("NONCLUSTERED");
        auto stmt = ParseCreateIndex(unique);
        // The cast is unchecked, so ParseCreateIndex must go on returning a CreateIndexStmt.
        static_cast<CreateIndexStmt&>(*stmt).clustered = clustered;
        return stmt;
    }
    if (what.isWord("LOGIN")) return ParseCreateLogin();
    if (what.isWord("USER")) return ParseCreateUser();
    if (what.isWord("ROLE")) {
        Advance();
        auto stmt = Make<CreateRoleStmt>(create.offset);
        stmt->name = ExpectName();
        if (AcceptWord("AUTHORIZATION")) stmt->owner = ExpectName();
        return stmt;
    }
    if (what.isWord("SCHEMA")) {
        Advance();
        auto stmt = Make<CreateSchemaStmt>(create.offset);
        stmt->name = ExpectName();
        if (AcceptWord("AUTHORIZATION")) stmt->owner = ExpectName();
        // Tested after the name and owner are read, so a syntax error in them is reported first.
        if (!firstInBatch) throw errors::MustBeFirstInBatch("CREATE SCHEMA");
        return stmt;
    }
    SyntaxErrorAt(what);
}

StmtPtr Parser::ParseAlter(bool firstInBatch) {
    const Token& alter = Advance();
    const Token& what = Peek();
    if (what.isWord("TABLE")) return ParseAlterTable();
    if (what.isWord("PROC") || what.isWord("PROCEDURE") || what.isWord("FUNCTION") || what.isWord("VIEW") ||
        what.isWord("TRIGGER"))
        return ParseModule(alter.offset, firstInBatch, true, false);
    if (what.isWord("DATABASE")) return ParseAlterDatabase();
    if (what.isWord("LOGIN")) return ParseAlterLogin();
    if (what.isWord("AUTHORIZATION")) return ParseAlterAuthorization();
    // SERVER counts only together with ROLE, and both words are peeked at before either is
    // consumed.
    if (what.isWord("ROLE") || (what.isWord("SERVER") && Peek(1).isWord("ROLE"))) {
        const bool server = what.isWord("SERVER");
        Advance();
        if (server) Advance();
        auto stmt = std::make_unique<AlterRoleStmt>(server ? StmtKind::AlterServerRole : StmtKind::AlterRole);
        stmt->role = ExpectName();
        if (AcceptWord("ADD"))
            stmt->add = true;
        else if (AcceptWord("DROP"))
            stmt->add = false;
        else
            SyntaxError();
        ExpectWord("MEMBER");
        stmt->member = ExpectName();
        return stmt;
    }
    SyntaxErrorAt(what);
}

StmtPtr Parser::ParseDrop() {
    auto stmt = Make<DropStmt>(Advance().offset);
    const Token& what = Advance();
    std::string upper = Upper(what.value);
    // Folded to one spelling, so objectKind and leadWord read the same for DROP PROC and DROP
    // PROCEDURE.
    if (upper == "PROC") upper = "PROCEDURE";
    static constexpr std::array kKinds = {"TABLE", "PROCEDURE", "FUNCTION", "VIEW",   "TRIGGER",
                                          "LOGIN", "USER",      "ROLE",     "SCHEMA", "INDEX"};
    if (what.kind != TokenKind::Word || std::find(kKinds.begin(), kKinds.end(), upper) == kKinds.end())
        SyntaxErrorAt(what);
    stmt->objectKind = upper;
    // Both words are tested first, so neither is consumed unless the pair is complete.
    if (Peek().isWord("IF") && Peek(1).isWord("EXISTS")) {
        Advance(), Advance();
        stmt->ifExists = true;
    }
    do {
        stmt->names.push_back(ParseName());
        // For indexes, onTables runs parallel to names: DROP INDEX a ON t, b gives two names and
        // two tables, the second one empty. For other kinds it stays empty.
        if (upper == "INDEX") {
            if (AcceptWord("ON"))
                stmt->onTables.push_back(ParseName());
            else
                stmt->onTables.emplace_back();
        }
    } while (AcceptSymbol(","));
    stmt->leadWord = "DROP " + upper;
    return stmt;
}

std::vector<LoginOption> Parser::ParseLoginOptions() {
    std::vector<LoginOption> options;
    do {
        LoginOption option;
        const Token& name = Advance();
        if (name.kind != TokenKind::Word) SyntaxErrorAt(name);
        option.name = Upper(name.value);
        static constexpr std::array kNames = {"PASSWORD",     "DEFAULT_DATABASE", "DEFAULT_LANGUAGE",
                                              "CHECK_POLICY", "CHECK_EXPIRATION", "SID",
                                              "NAME",         "OLD_PASSWORD"};
        if (std::find(kNames.begin(), kNames.end(), option.name) == kNames.end()) SyntaxErrorAt(name);
        ExpectSymbol("=");
        const Token& value = Advance();
        // A value is exactly one token. ON and OFF pass as words, since IsNameToken does not
        // refuse reserved ones.
        if (value.kind == TokenKind::String || value.kind == TokenKind::Binary || value.kind == TokenKind::Number ||
            IsNameToken(value))
            option.value = value.value;
        else
            SyntaxErrorAt(value);
        if (option.name == "PASSWORD") {
            // These words may follow in any order; only HASHED is recorded.
            while (true) {
                if (AcceptWord("HASHED"))
                    option.hashed = true;
                else if (!AcceptWord("MUST_CHANGE") && !AcceptWord("UNLOCK"))
                    break;
            }
        }
        // The option is moved away here, so the code below reads it through options.back().
        options.push_back(std::move(option));
        // PASSWORD = 'new' OLD_PASSWORD = 'old': no comma between the two
        if (options.back().name == "PASSWORD" && Peek(0).isWord("OLD_PASSWORD")) {
            Advance();
            ExpectSymbol("=");
            const Token& old = Advance();
            if (old.kind != TokenKind::String) SyntaxErrorAt(old);
            // Stored as an option of its own, the same as if a comma had stood between the two.
            options.push_back(LoginOption{"OLD_PASSWORD", old.value, false});
        }
    } while (AcceptSymbol(","));
    return options;
}

StmtPtr Parser::ParseCreateLogin() {
    auto stmt = Make<CreateLoginStmt>(Advance().offset);
    stmt->name = ExpectName();
    if (AcceptWord("FROM")) {
        if (!AcceptWord("WINDOWS")) SyntaxError();
        stmt->fromWindows = true;
        if (AcceptWord("WITH")) stmt->options = ParseLoginOptions();
    } else {
        // WITH is required here, since a login made without FROM WINDOWS gets its password from
        // these options.
        ExpectWord("WITH");
        stmt->options = ParseLoginOptions();
    }
    return stmt;
}

StmtPtr Parser::ParseAlterLogin() {
    auto stmt = Make<AlterLoginStmt>(Advance().offset);
    stmt->name = ExpectName();
    if (AcceptWord("ENABLE")) {
        stmt->action = "ENABLE";
    } else if (AcceptWord("DISABLE")) {
        stmt->action = "DISABLE";
    } else {
        // Options are filled for this action only; ENABLE and DISABLE take none.
        ExpectWord("WITH");
        stmt->action = "WITH";
        stmt->options = ParseLoginOptions();
    }
    return stmt;
}

StmtPtr Parser::ParseCreateUser() {
    auto stmt = Make<CreateUserStmt>(Advance().offset);
    stmt->name = ExpectName();
    // The clause is optional. Without it neither login nor withoutLogin is set, so whoever runs
    // the statement must handle that third case.
    if (AcceptWord("FOR") || AcceptWord("FROM")) {
        ExpectWord("LOGIN");
        stmt->login = ExpectName();
    } else if (AcceptWord("WITHOUT")) {
        ExpectWord("LOGIN");
        stmt->withoutLogin = true;
    }
    if (AcceptWord("WITH")) {
        const Token& option = Advance();
        if (!option.isWord("DEFAULT_SCHEMA")) SyntaxErrorAt(option);
        ExpectSymbol("=");
        stmt->defaultSchema = ExpectName();
    }
    return stmt;
}

StmtPtr Parser::ParseAlterDatabase() {
    auto stmt = Make<AlterDatabaseStmt>(Advance().offset);
    // With CURRENT the database field is left unset.
    if (!AcceptWord("CURRENT")) stmt->database = ExpectName();
    ExpectWord("SET");
    const Token& option = Advance();
    const std::string upper = Upper(option.value);
    if (option.kind != TokenKind::Word) SyntaxErrorAt(option);
    if (upper == "SINGLE_USER" || upper == "MULTI_USER" || upper == "RESTRICTED_USER") {
        stmt->option = upper;
        if (AcceptWord("WITH")) {
            if (AcceptWord("NO_WAIT")) {
                stmt->termination = "NO_WAIT";
            } else {
                ExpectWord("ROLLBACK");
                if (AcceptWord("IMMEDIATE")) {
                    stmt->termination = "ROLLBACK IMMEDIATE";
                } else {
                    ExpectWord("AFTER");
                    // The number goes through ToInteger and is then dropped; termination records
                    // only that a delay was given.
                    ToInteger(Advance());
                    AcceptWord("SECONDS");
                    stmt->termination = "ROLLBACK AFTER";
                }
            }
        }
        return stmt;
    }
    if (upper == "COMPATIBILITY_LEVEL") {
        stmt->option = upper;
        ExpectSymbol("=");
        stmt->level = ToInteger(Advance());
        return stmt;
    }
    SyntaxErrorAt(option);
}

StmtPtr Parser::ParsePermission() {
    auto stmt = Make<PermissionStmt>(Peek().offset);
    stmt->action = Upper(Advance().value);
    // Refused before the words are collected, or REVOKE GRANT OPTION FOR SELECT would be stored as
    // one long permission name.
    if (stmt->action == "REVOKE" && Peek().isWord("GRANT") && Peek(1).isWord("OPTION")) SyntaxError();
    // permissions: words up to ON / TO / FROM
    std::string current;
    // Words gather in current until a separator: create table, select ON gives CREATE TABLE and
    // SELECT.
    while (true) {
        const Token& token = Peek();
        if (token.isWord("ON") || token.isWord("TO") || token.isWord("FROM") || token.isSymbol(",") || AtEnd()) {
            // Catches a separator with no word before it, as in GRANT ON or two commas in a row.
            if (current.empty()) SyntaxError();
            stmt->permissions.push_back(current);
            current.clear();
            // Only a comma leads to another permission. ON, TO and FROM stay at the cursor for the
            // code below, and a text that ends here fails there for want of TO.
            if (!AcceptSymbol(",")) break;
            continue;
        }
        if (token.kind != TokenKind::Word) SyntaxError();
        std::string word = Upper(Advance().value);
        // EXEC and EXECUTE are the same permission, so one spelling is stored.
        if (word == "EXEC") word = "EXECUTE";
        current += (current.empty() ? "" : " ") + word;
    }
    if (AcceptWord("ON")) {
        // A class such as SCHEMA::s shows only by its second token, so that is looked at before
        // the first is taken for a name.
        if (Peek(1).isSymbol("::")) {
            stmt->securableClass = Upper(Advance().value);
            Advance();
        }
        stmt->on = ParseName();
    }
    // TO and FROM are accepted alike for all three actions.
    if (!AcceptWord("TO") && !AcceptWord("FROM")) SyntaxError();
    stmt->principals = ParseNameList();
    if (stmt->action == "GRANT" && AcceptWord("WITH")) {
        ExpectWord("GRANT");
        ExpectWord("OPTION");
        stmt->withGrantOption = true;
    }
    // CASCADE is accepted after DENY and REVOKE but not stored; the name after AS is likewise read
    // and dropped.
    if (stmt->action != "GRANT") AcceptWord("CASCADE");
    if (AcceptWord("AS")) ExpectName();
    return stmt;
}

StmtPtr Parser::ParseAlterAuthorization() {
    auto stmt = Make<AlterAuthorizationStmt>(Advance().offset);
    ExpectWord("ON");
    if (Peek(1).isSymbol("::")) {
        stmt->securableClass = Upper(Advance().value);
        Advance();
    } else {
        // Filled in when no class is written, whereas ParsePermission leaves the field unset in
        // that case.
        stmt->securableClass = "OBJECT";
    }
    stmt->on = ParseName();
    ExpectWord("TO");
    if (Peek().isWord("SCHEMA") && Peek(1).isWord("OWNER")) SyntaxError();
    stmt->principal = ExpectName();
    return stmt;
}

}  // namespace sqlstore::local::tsql
