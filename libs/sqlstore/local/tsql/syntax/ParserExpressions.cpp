/*
 * Builds expression trees, SELECT trees and data types from the parser's token list by recursive
 * descent. ParseExpression passes control down from ParseOr through ParseAnd, ParseNot,
 * ParsePredicate, ParseAdditive, ParseMultiplicative and ParseUnary to ParsePrimary, and a method
 * further down binds tighter. Parentheses, arguments and subqueries lead back up to
 * ParseExpression or ParseSelect. The methods share the token position, the parameter count and
 * the CASE and subquery depths, and a method leaves the tokens it does not recognise to its
 * caller. Errors are thrown, so a caller gets a finished tree or none.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/syntax/Nesting.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"

namespace sqlstore::local::tsql {

namespace {

ExprPtr MakeExpr(ExprKind kind, std::size_t offset) {
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->offset = offset;
    return expr;
}

ExprPtr MakeBinary(std::string op, ExprPtr left, ExprPtr right) {
    // The offset is read before left is moved into args below; afterwards left is null. The node
    // for "a + b" so carries the position of a, not of the operator.
    auto expr = MakeExpr(ExprKind::Binary_, left->offset);
    expr->text = std::move(op);
    expr->args.push_back(std::move(left));
    expr->args.push_back(std::move(right));
    return expr;
}

// A number token of digits only (a type's length, precision, scale) that fits; nullopt otherwise.
constexpr long long kLargestSize = 2147483647;
std::optional<long long> WholeNumber(const Token& token) {
    if (!token.is(TokenKind::Number) || token.value.empty() ||
        token.value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // The largest size has ten digits, and a ten-digit number fits a long long. Longer text is not
    // converted, because stoll could throw on it; it becomes 2147483648 instead, one more than
    // kLargestSize, so the callers' "too large" checks catch it.
    if (token.value.size() > 10) return kLargestSize + 1;
    return std::stoll(token.value);
}

// One level of a nesting the parser limits by count (CASE, subqueries), for its lifetime.
class Counted {
public:
    explicit Counted(int& depth) : m_depth(++depth) {}
    // This runs while an exception unwinds too, so an error deep inside a nesting leaves the
    // counter as it was before.
    ~Counted() { --m_depth; }
    // A copy would count the same level down a second time.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    int& m_depth;
};

}  // namespace

std::string Name::text() const {
    // Empty parts keep their dots: the parts "db", "" and "t" give "db..t". Nothing is quoted, so
    // the text cannot be split back reliably when a part itself contains a dot.
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) result += '.';
        result += parts[i];
    }
    return result;
}

bool IsReservedKeyword(std::string_view word) {
    static constexpr std::array kWords = {"ADD",         "ALL",        "ALTER",        "AND",
                                          "ANY",         "AS",         "ASC",          "AUTHORIZATION",
                                          "BACKUP",      "BEGIN",      "BETWEEN",      "BREAK",
                                          "BROWSE",      "BULK",       "BY",           "CASCADE",
                                          "CASE",        "CHECK",      "CHECKPOINT",   "CLOSE",
                                          "CLUSTERED",   "COLLATE",    "COLUMN",       "COMMIT",
                                          "COMPUTE",     "CONSTRAINT", "CONTAINS",     "CONTINUE",
                                          "CONVERT",     "CREATE",     "CROSS",        "CURRENT",
                                          "CURSOR",      "DATABASE",   "DBCC",         "DEALLOCATE",
                                          "DECLARE",     "DEFAULT",    "DELETE",       "DENY",
                                          "DESC",        "DISTINCT",   "DISTRIBUTED",  "DROP",
                                          "DUMP",        "ELSE",       "END",          "ESCAPE",
                                          "EXCEPT",      "EXEC",       "EXECUTE",      "EXISTS",
                                          "EXIT",        "EXTERNAL",   "FETCH",        "FILE",
                                          "FOR",         "FOREIGN",    "FROM",         "FULL",
                                          "FUNCTION",    "GOTO",       "GRANT",        "GROUP",
                                          "HAVING",      "HOLDLOCK",   "IDENTITY",     "IF",
                                          "IN",          "INDEX",      "INNER",        "INSERT",
                                          "INTERSECT",   "INTO",       "IS",           "JOIN",
                                          "KEY",         "KILL",       "LEFT",         "LIKE",
                                          "MERGE",       "NOCHECK",    "NONCLUSTERED", "NOT",
                                          "NULL",        "OF",         "OFF",          "ON",
                                          "OPEN",        "OPTION",     "OR",           "ORDER",
                                          "OUTER",       "OVER",       "PERCENT",      "PIVOT",
                                          "PLAN",        "PRIMARY",    "PRINT",        "PROC",
                                          "PROCEDURE",   "PUBLIC",     "RAISERROR",    "READ",
                                          "RECONFIGURE", "REFERENCES", "REPLICATION",  "RESTORE",
                                          "RETURN",      "REVERT",     "REVOKE",       "RIGHT",
                                          "ROLLBACK",    "ROWCOUNT",   "RULE",         "SAVE",
                                          "SCHEMA",      "SELECT",     "SET",          "SHUTDOWN",
                                          "SOME",        "TABLE",      "THEN",         "TO",
                                          "TOP",         "TRAN",       "TRANSACTION",  "TRIGGER",
                                          "TRUNCATE",    "UNION",      "UNIQUE",       "UNPIVOT",
                                          "UPDATE",      "USE",        "VALUES",       "VARYING",
                                          "VIEW",        "WAITFOR",    "WHEN",         "WHERE",
                                          "WHILE",       "WITH",       "GO",           "THROW"};
    // asked of every word the parser meets: a binary search, without building a string
    static const auto sorted = [] {
        // Sorted once, on the first call, because binary_search needs order and the list above is
        // not fully in order: GO and THROW stand at its end. A new word can therefore be added
        // anywhere, but in capitals.
        std::array<std::string_view, kWords.size()> words{};
        std::copy(kWords.begin(), kWords.end(), words.begin());
        std::sort(words.begin(), words.end());
        return words;
    }();
    constexpr std::size_t kLongest = 16;
    // The longest word of the list, AUTHORIZATION, has 13 letters, so a longer input than the
    // buffer cannot match. The test must stay before the copy, which has no bounds check of its
    // own; a reserved word of more than 16 letters would need a larger kLongest.
    if (word.size() > kLongest) return false;
    char upper[kLongest];
    for (std::size_t i = 0; i < word.size(); ++i)
        upper[i] = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    return std::binary_search(sorted.begin(), sorted.end(), std::string_view(upper, word.size()));
}

ExprPtr Parser::ParseStandaloneExpression() {
    ExprPtr expr = ParseExpression();
    // Tokens left over, as in "a b", are an error here, whereas ParseExpression itself simply
    // stops in front of them for its caller.
    if (!AtEnd()) SyntaxError();
    return expr;
}

bool Parser::AtSelectStart() const {
    // Looks past any number of opening parentheses without consuming them. It therefore works both
    // for callers still standing on the "(", such as ParsePrimary, and for those that have
    // consumed it, such as the IN and EXISTS branches.
    std::size_t i = 0;
    while (Peek(i).isSymbol("(")) ++i;
    return Peek(i).isWord("SELECT");
}

std::unique_ptr<Select> Parser::ParseSubquery() {
    // The limit is tested before this level is counted, so kMaxSubqueryNesting levels are accepted
    // and the next one is refused. Views, common tables and inline functions call
    // ParseNestedSelect directly and do not use up a level.
    if (m_subqueryDepth >= kMaxSubqueryNesting) NestedTooDeeply();
    const Counted counted(m_subqueryDepth);
    return ParseNestedSelect();
}

std::unique_ptr<Select> Parser::ParseNestedSelect() {
    // The query is read to its end first, because ORDER BY comes after the last core. A TOP in any
    // one of the cores is enough to allow it.
    auto select = ParseSelect();
    // rows inside another query have no order of their own; TOP is what ORDER BY is for there
    if (!select->orderBy.empty() && std::none_of(select->cores.begin(), select->cores.end(),
                                                 [](const SelectCore& core) { return core.top != nullptr; }))
        throw errors::OrderByInSubquery();
    return select;
}

std::unique_ptr<Select> Parser::ParseSelect() {
    const NestingLevel level;
    // Cores and operators form two flat lists in source order, with one operator fewer than cores:
    // "A UNION B EXCEPT C" gives the cores A, B, C and the operators UNION, EXCEPT. No precedence
    // between the operators is worked out here.
    auto select = std::make_unique<Select>();
    while (true) {
        if (AcceptSymbol("(")) {
            // (SELECT ...) UNION (SELECT ...): the parentheses only group a core here.
            auto inner = ParseSelect();
            ExpectSymbol(")");
            // Only the single core is taken over from the inner Select, so a set operation or an
            // ORDER BY within the parentheses has nowhere to go and is refused.
            if (inner->cores.size() != 1 || !inner->orderBy.empty()) SyntaxError();
            select->cores.push_back(std::move(inner->cores.front()));
        } else {
            select->cores.push_back(ParseSelectCore());
        }
        if (AcceptWord("UNION")) {
            select->operators.push_back(AcceptWord("ALL") ? "UNION ALL" : "UNION");
        } else if (AcceptWord("EXCEPT")) {
            select->operators.push_back("EXCEPT");
        } else if (AcceptWord("INTERSECT")) {
            select->operators.push_back("INTERSECT");
        } else {
            break;
        }
    }
    // Read after the loop, so in a UNION the ordering belongs to the whole result and not to the
    // last core.
    if (AcceptWord("ORDER")) {
        ExpectWord("BY");
        do {
            OrderItem item;
            item.expr = ParseExpression();
            if (AcceptWord("DESC"))
                item.descending = true;
            else
                AcceptWord("ASC");
            select->orderBy.push_back(std::move(item));
        } while (AcceptSymbol(","));
    }
    // Three tokens are examined before any is consumed, so another OPTION clause stays in place
    // and meets the refusal further down.
    if (Peek().isWord("OPTION") && Peek(1).isSymbol("(") && Peek(2).isWord("MAXRECURSION")) {
        Advance();
        Advance();
        Advance();
        const Token& limit = Advance();
        const auto value = WholeNumber(limit);
        if (!value) SyntaxErrorAt(limit);
        // A number too long to convert arrives as 2147483648 and ends here as well. The message
        // quotes the token's own text, not that substitute value.
        if (*value > 32767) throw errors::MaxRecursionTooLarge(MessageText(limit.value, 64));
        select->maxRecursion = *value;
        ExpectSymbol(")");
    }
    // These clauses are refused here by name, at the word that opens them, and not left over for
    // whoever called.
    if (Peek().isWord("OPTION") ||
        (Peek().isWord("FOR") && (Peek(1).isWord("XML") || Peek(1).isWord("JSON") || Peek(1).isWord("BROWSE"))))
        SyntaxError();
    return select;
}

SelectCore Parser::ParseSelectCore() {
    SelectCore core;
    ExpectWord("SELECT");
    if (AcceptWord("DISTINCT"))
        core.distinct = true;
    else
        AcceptWord("ALL");
    if (AcceptWord("TOP")) {
        // In parentheses TOP takes a whole expression, without them a single number or variable.
        // ParsePrimary is used for the latter because ParseExpression would read the star of "TOP
        // 5 * FROM t" as a multiplication.
        if (AcceptSymbol("(")) {
            core.top = ParseExpression();
            ExpectSymbol(")");
        } else {
            const Token& number = Peek();
            if (!number.is(TokenKind::Number) && !number.is(TokenKind::Variable)) SyntaxError();
            core.top = ParsePrimary();
        }
        if (AcceptWord("PERCENT")) core.topPercent = true;
        // Peeks at both words, since a WITH followed by something else is not part of TOP.
        if (Peek().isWord("WITH") && Peek(1).isWord("TIES")) throw errors::NotSupported("TOP ... WITH TIES");
    }
    do {
        core.items.push_back(ParseSelectItem());
    } while (AcceptSymbol(","));
    if (AcceptWord("INTO")) core.into = ParseName();
    if (AcceptWord("FROM")) {
        do {
            core.from.push_back(ParseTableSource());
        } while (AcceptSymbol(","));
    }
    // WHERE and HAVING go through ParseCondition, which refuses a plain value such as "WHERE a";
    // select items and GROUP BY take any expression.
    if (AcceptWord("WHERE")) core.where = ParseCondition();
    if (AcceptWord("GROUP")) {
        ExpectWord("BY");
        do {
            core.groupBy.push_back(ParseExpression());
        } while (AcceptSymbol(","));
    }
    if (AcceptWord("HAVING")) core.having = ParseCondition();
    return core;
}

SelectItem Parser::ParseSelectItem() {
    SelectItem item;
    // The forms are tried from the most specific to the most general. The ones with "=" have to
    // come before ParseExpression, which would otherwise turn them into comparisons.
    const Token& first = Peek();
    if (first.isSymbol("*")) {
        item.expr = MakeExpr(ExprKind::Star, first.offset);
        Advance();
        return item;
    }
    // qualifier.*
    {
        // Steps over pairs of name and dot by lookahead only. For "dbo.t.*" i goes from 0 to 2 to
        // 4 and finds the star there; for "a.b" it stops at 2 on b, and since nothing was consumed
        // the item is parsed as an expression.
        std::size_t i = 0;
        while (IsNameToken(Peek(i)) && Peek(i + 1).isSymbol(".")) i += 2;
        if (i > 0 && Peek(i).isSymbol("*")) {
            item.expr = MakeExpr(ExprKind::Star, first.offset);
            // Each round consumes two tokens, the name it keeps and the dot it drops. The Advance
            // after the loop takes the star.
            for (std::size_t k = 0; k < i; k += 2) item.expr->name.parts.push_back(Advance().value), Advance();
            Advance();
            return item;
        }
    }
    // "@v = a + 1" in a select list assigns to the variable. The left side goes to assignTo and
    // only the right side becomes the expression.
    if (first.is(TokenKind::Variable) && Peek(1).isSymbol("=")) {
        item.assignTo = Advance().value;
        Advance();
        item.expr = ParseExpression();
        return item;
    }
    // "total = a + b" is the older spelling of "a + b AS total", so the left side is an alias and
    // not a column being compared.
    if ((IsNameToken(first) || first.is(TokenKind::String)) && Peek(1).isSymbol("=")) {
        item.alias = Advance().value;
        item.hasAlias = true;
        Advance();
        item.expr = ParseExpression();
        return item;
    }
    item.expr = ParseExpression();
    if (AcceptWord("AS")) {
        const Token& alias = Advance();
        // Checked only after Advance, so the error has to name the consumed token; SyntaxErrorAt
        // takes it as an argument.
        if (!alias.isName() && !alias.is(TokenKind::String)) SyntaxErrorAt(alias);
        item.alias = alias.value;
        item.hasAlias = true;
    } else if ((IsNameToken(Peek()) && !IsReserved(Peek())) || Peek().is(TokenKind::String)) {
        // Without AS a reserved word is not taken as the alias. Otherwise the FROM in "SELECT a
        // FROM t" would become the name of column a.
        item.alias = Advance().value;
        item.hasAlias = true;
    }
    return item;
}

std::string Parser::ParseOptionalAlias() {
    if (AcceptWord("AS")) {
        if (!IsNameToken(Peek())) SyntaxError();
        return Advance().value;
    }
    // The reserved word check keeps "a LEFT JOIN b" from reading LEFT as an alias of a. An empty
    // result means there was no alias, which ParseTableFactor relies on to refuse a derived table
    // without one.
    if (IsNameToken(Peek()) && !IsReserved(Peek())) return Advance().value;
    return {};
}

void Parser::SkipTableHints() {
    // WITH (NOLOCK), (NOLOCK): locking hints mean nothing to this engine.
    if (Peek().isWord("WITH") && Peek(1).isSymbol("(")) {
        Advance();
    } else if (!(Peek().isSymbol("(") && Peek(1).isWord("NOLOCK"))) {
        // A bare parenthesis counts as hints only when NOLOCK comes first in it. Anything else is
        // left untouched, with no token consumed.
        return;
    }
    ExpectSymbol("(");
    do {
        const Token& hint = Advance();
        static constexpr std::array kHints = {"NOLOCK",   "READUNCOMMITTED", "READCOMMITTED", "ROWLOCK", "UPDLOCK",
                                              "HOLDLOCK", "TABLOCK",         "TABLOCKX",      "PAGLOCK", "NOWAIT",
                                              "READPAST", "REPEATABLEREAD",  "SERIALIZABLE",  "XLOCK"};
        const std::string upper = Upper(hint.value);
        if (hint.kind != TokenKind::Word && hint.kind != TokenKind::Symbol) SyntaxErrorAt(hint);
        // Hints have no effect, but their names are still checked, so a misspelt one is an error
        // and does not vanish silently.
        if (std::find(kHints.begin(), kHints.end(), upper) == kHints.end()) SyntaxErrorAt(hint);
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
}

TableFactorPtr Parser::ParseTableFactor() {
    auto factor = std::make_unique<TableFactor>();
    if (Peek().isSymbol("(")) {
        // "(SELECT ...)" is a derived table and must have an alias. Any other parenthesis, as in
        // "(a JOIN b ON ...)", only groups a table source, whose own node is returned without a
        // wrapper.
        if (AtSelectStart()) {
            Advance();
            factor->kind = TableFactor::Kind::Derived;
            factor->select = ParseSubquery();
            ExpectSymbol(")");
            factor->alias = ParseOptionalAlias();
            if (factor->alias.empty()) SyntaxError();
            return factor;
        }
        Advance();
        auto inner = ParseTableSource();
        ExpectSymbol(")");
        return inner;
    }
    if ((!IsNameToken(Peek()) || IsReserved(Peek())) && !Peek().is(TokenKind::Variable)) SyntaxError();
    factor->kind = TableFactor::Kind::Table;
    factor->name = ParseName();
    // "t (NOLOCK)" looks like a call but is a table with a hint, so that word is tested before the
    // parenthesis is taken for an argument list.
    if (Peek().isSymbol("(") && !Peek(1).isWord("NOLOCK")) {
        // a table-valued function and its arguments
        Advance();
        factor->kind = TableFactor::Kind::Function;
        if (!AcceptSymbol(")")) {
            do factor->args.push_back(ParseExpression());
            while (AcceptSymbol(","));
            ExpectSymbol(")");
        }
    }
    // Hints may stand on either side of the alias, "t WITH (NOLOCK) a" or "t a WITH (NOLOCK)",
    // hence the second call after it.
    SkipTableHints();
    factor->alias = ParseOptionalAlias();
    SkipTableHints();
    return factor;
}

TableFactorPtr Parser::ParseTableSource() {
    const NestingLevel level;
    TableFactorPtr left = ParseTableFactor();
    // Joins are gathered in a list beside the first factor and not nested: "a JOIN b ON x LEFT
    // JOIN c ON y" gives left a and the joins INNER b and LEFT c, in the order they are written.
    std::vector<JoinClause> joins;
    while (true) {
        std::string type;
        if (AcceptWord("JOIN")) {
            type = "INNER";
        } else if (Peek().isWord("INNER") && Peek(1).isWord("JOIN")) {
            Advance(), Advance();
            type = "INNER";
        } else if (Peek().isWord("LEFT") || Peek().isWord("RIGHT") || Peek().isWord("FULL")) {
            type = Upper(Advance().value);
            // OUTER is optional noise after LEFT, RIGHT and FULL, so "LEFT JOIN" and "LEFT OUTER
            // JOIN" are both stored as LEFT.
            AcceptWord("OUTER");
            ExpectWord("JOIN");
        } else if (Peek().isWord("CROSS") && Peek(1).isWord("JOIN")) {
            Advance(), Advance();
            type = "CROSS";
        } else if ((Peek().isWord("CROSS") || Peek().isWord("OUTER")) && Peek(1).isWord("APPLY")) {
            type = Upper(Advance().value) + " APPLY";
            Advance();
        } else {
            break;
        }
        JoinClause join;
        join.type = type;
        join.factor = ParseTableFactor();
        // CROSS JOIN and both forms of APPLY have no ON, and their join.on stays unset. The other
        // types must have one directly after their factor.
        if (type != "CROSS" && type.find("APPLY") == std::string::npos) {
            ExpectWord("ON");
            join.on = ParseCondition();
        }
        joins.push_back(std::move(join));
    }
    // A single table is returned as it is, so a Joined node has at least one join.
    if (joins.empty()) return left;
    auto joined = std::make_unique<TableFactor>();
    joined->kind = TableFactor::Kind::Joined;
    joined->left = std::move(left);
    joined->joins = std::move(joins);
    return joined;
}

ExprPtr Parser::ParseExpression() {
    const NestingLevel level;
    return ParseOr();
}

ExprPtr Parser::ParseOr() {
    // AND is collected one level down, so "a OR b AND c" becomes OR(a, AND(b, c)).
    ExprPtr left = ParseAnd();
    // a chain is built in this loop; the tree's users walk its left edge without recursion
    while (AcceptWord("OR")) left = MakeBinary("OR", std::move(left), ParseAnd());
    return left;
}

ExprPtr Parser::ParseAnd() {
    ExprPtr left = ParseNot();
    while (AcceptWord("AND")) left = MakeBinary("AND", std::move(left), ParseNot());
    return left;
}

ExprPtr Parser::ParseNot() {
    if (Peek().isWord("NOT")) {
        // NOT calls itself, so each one in a run such as "NOT NOT a" holds a NestingLevel. The
        // loops of the neighbouring methods need none.
        const NestingLevel level;
        const std::size_t offset = Advance().offset;
        auto expr = MakeExpr(ExprKind::Unary, offset);
        expr->text = "NOT";
        // The operand is a further NOT or a whole predicate but never an AND: "NOT a = 1 AND b =
        // 2" is read as (NOT a = 1) AND b = 2.
        expr->args.push_back(ParseNot());
        return expr;
    }
    return ParsePredicate();
}

ExprPtr Parser::ParsePredicate() {
    // Both sides of a predicate come from ParseAdditive, and there is no loop. In "a = b = c" the
    // second "=" is left to the caller and is not chained.
    ExprPtr left = ParseAdditive();
    static constexpr std::array kComparisons = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
    const Token& op = Peek();
    if (op.kind == TokenKind::Symbol &&
        std::find(kComparisons.begin(), kComparisons.end(), op.value) != kComparisons.end()) {
        std::string text = Advance().value;
        // Comparisons quantified with ALL, ANY or SOME are refused at that word.
        if (Peek().isWord("ALL") || Peek().isWord("ANY") || Peek().isWord("SOME")) SyntaxError();
        return MakeBinary(std::move(text), std::move(left), ParseAdditive());
    }
    if (AcceptWord("IS")) {
        auto expr = MakeExpr(ExprKind::IsNull, left->offset);
        expr->negated = AcceptWord("NOT");
        ExpectWord("NULL");
        expr->args.push_back(std::move(left));
        return expr;
    }
    bool negated = false;
    // NOT after an operand is consumed only together with the word it negates. The flag is then
    // stored in the predicate's node, so "a NOT IN (1)" gets no separate NOT node.
    if (Peek().isWord("NOT") && (Peek(1).isWord("IN") || Peek(1).isWord("LIKE") || Peek(1).isWord("BETWEEN"))) {
        Advance();
        negated = true;
    }
    if (AcceptWord("IN")) {
        ExpectSymbol("(");
        if (AtSelectStart()) {
            auto expr = MakeExpr(ExprKind::InSelect, left->offset);
            expr->negated = negated;
            expr->args.push_back(std::move(left));
            expr->select = ParseSubquery();
            ExpectSymbol(")");
            return expr;
        }
        // The tested value is args[0] and the candidates follow it: "a IN (1, 2)" gives a, 1, 2.
        // At least one candidate is needed, because ParseExpression fails on the closing
        // parenthesis of an empty list.
        auto expr = MakeExpr(ExprKind::InList, left->offset);
        expr->negated = negated;
        expr->args.push_back(std::move(left));
        do {
            expr->args.push_back(ParseExpression());
        } while (AcceptSymbol(","));
        ExpectSymbol(")");
        return expr;
    }
    if (AcceptWord("LIKE")) {
        auto expr = MakeExpr(ExprKind::Like, left->offset);
        expr->negated = negated;
        expr->args.push_back(std::move(left));
        expr->args.push_back(ParseAdditive());
        // With ESCAPE there are three args, value, pattern and escape; without it two.
        if (AcceptWord("ESCAPE")) expr->args.push_back(ParseAdditive());
        return expr;
    }
    if (AcceptWord("BETWEEN")) {
        auto expr = MakeExpr(ExprKind::Between, left->offset);
        expr->negated = negated;
        expr->args.push_back(std::move(left));
        // Bounds are read below the level of AND, so the separator is not swallowed. In "x BETWEEN
        // 1 AND 2 AND y = 3" the args are x, 1 and 2, and the second AND is left for ParseAnd.
        expr->args.push_back(ParseAdditive());
        ExpectWord("AND");
        expr->args.push_back(ParseAdditive());
        return expr;
    }
    if (negated) SyntaxError();
    return left;
}

ExprPtr Parser::ParseAdditive() {
    // The loop groups from the left, so "10 - 4 - 3" is (10 - 4) - 3, which is 3. The bit
    // operators share this level with plus and minus.
    ExprPtr left = ParseMultiplicative();
    while (Peek().isSymbol("+") || Peek().isSymbol("-") || Peek().isSymbol("&") || Peek().isSymbol("|") ||
           Peek().isSymbol("^")) {
        std::string op = Advance().value;
        left = MakeBinary(std::move(op), std::move(left), ParseMultiplicative());
    }
    return left;
}

ExprPtr Parser::ParseMultiplicative() {
    ExprPtr left = ParseUnary();
    while (Peek().isSymbol("*") || Peek().isSymbol("/") || Peek().isSymbol("%")) {
        std::string op = Advance().value;
        left = MakeBinary(std::move(op), std::move(left), ParseUnary());
    }
    return left;
}

ExprPtr Parser::ParseUnary() {
    if (Peek().isSymbol("-") || Peek().isSymbol("+") || Peek().isSymbol("~")) {
        const NestingLevel level;
        const Token& op = Advance();
        auto expr = MakeExpr(ExprKind::Unary, op.offset);
        expr->text = op.value;
        // The sign covers one operand, so "-2 * 3" is (-2) * 3. COLLATE is read within that
        // operand and binds tighter than the sign.
        expr->args.push_back(ParseUnary());
        return expr;
    }
    ExprPtr primary = ParsePrimary();
    while (Peek().isWord("COLLATE")) {
        Advance();
        auto collated = MakeExpr(ExprKind::Collate, primary->offset);
        if (!IsNameToken(Peek())) SyntaxError();
        collated->text = Advance().value;
        collated->args.push_back(std::move(primary));
        primary = std::move(collated);
    }
    return primary;
}

ExprPtr Parser::ParsePrimary() {
    const Token& token = Peek();
    // a token that is a whole expression: its text is the value
    const auto Leaf = [&](ExprKind kind) {
        Advance();
        auto expr = MakeExpr(kind, token.offset);
        expr->text = token.value;
        return expr;
    };
    switch (token.kind) {
        case TokenKind::Number:
            // A point or an exponent makes the number a Decimal: "12" is an Integer, "1.5" and
            // "1e5" are Decimals. The text is kept unconverted, so size plays no part here.
            return Leaf(token.value.find_first_of(".eE") == std::string::npos ? ExprKind::Integer : ExprKind::Decimal);
        case TokenKind::String: {
            const bool national = token.national;
            auto expr = Leaf(ExprKind::String);
            expr->national = national;
            return expr;
        }
        case TokenKind::Binary:
            return Leaf(ExprKind::Binary);
        case TokenKind::Variable:
            return Leaf(ExprKind::Variable);
        case TokenKind::SystemVariable:
            return Leaf(ExprKind::SystemVariable);
        case TokenKind::Parameter: {
            Advance();
            auto expr = MakeExpr(ExprKind::Parameter, token.offset);
            // Parameters are numbered in the order in which they are parsed. Reading the same
            // tokens twice would shift the numbers, which is why choices in this parser are made
            // with Peek.
            expr->index = m_parameterCount++;
            return expr;
        }
        case TokenKind::QuotedName:
            // With quotedIdentifier off, double quotes enclose a string. With it on, the token
            // leaves the switch and is read as a name below.
            if (!m_options.quotedIdentifier) {
                Advance();
                auto expr = MakeExpr(ExprKind::String, token.offset);
                expr->text = token.value;
                return expr;
            }
            break;
        case TokenKind::Symbol:
            if (token.isSymbol("(")) {
                if (AtSelectStart()) {
                    Advance();
                    auto expr = MakeExpr(ExprKind::Subquery, token.offset);
                    expr->select = ParseSubquery();
                    ExpectSymbol(")");
                    return expr;
                }
                Advance();
                // Grouping parentheses leave no node of their own; the shape of the tree alone
                // records them.
                ExprPtr inner = ParseExpression();
                ExpectSymbol(")");
                return inner;
            }
            SyntaxError();
        default:
            break;
    }
    if (token.kind == TokenKind::Word) {
        if (token.isWord("NULL")) {
            Advance();
            return MakeExpr(ExprKind::Null, token.offset);
        }
        if (token.isWord("CASE")) return ParseCase();
        // Only the call form is special. CAST is not in the list of IsReservedKeyword, so without
        // a parenthesis it can go on as an ordinary name.
        if (token.isWord("CAST") && Peek(1).isSymbol("(")) return ParseCastOrConvert(false);
        if (token.isWord("CONVERT") && Peek(1).isSymbol("(")) return ParseCastOrConvert(true);
        if (token.isWord("EXISTS")) {
            Advance();
            ExpectSymbol("(");
            if (!AtSelectStart()) SyntaxError();
            auto expr = MakeExpr(ExprKind::Exists, token.offset);
            expr->select = ParseSubquery();
            ExpectSymbol(")");
            return expr;
        }
        static constexpr std::array kNiladic = {"CURRENT_TIMESTAMP", "CURRENT_USER", "SYSTEM_USER", "SESSION_USER",
                                                "USER"};
        for (const char* niladic : kNiladic) {
            // These are calls written without parentheses and become Function nodes with no args
            // and an uppercase name. Followed by "(" the word takes the normal path below.
            if (token.isWord(niladic) && !Peek(1).isSymbol("(")) {
                Advance();
                auto expr = MakeExpr(ExprKind::Function, token.offset);
                expr->name.parts.push_back(Upper(token.value));
                return expr;
            }
        }
        // LEFT and RIGHT are reserved for joins but also name string functions, so they pass when
        // a parenthesis follows.
        if (IsReserved(token) && !(Peek(1).isSymbol("(") && (token.isWord("LEFT") || token.isWord("RIGHT"))))
            SyntaxError();
    }
    if (!IsNameToken(token)) SyntaxError();
    const std::size_t offset = token.offset;
    Name name = ParseName();
    // The whole dotted name is read before the parenthesis decides between a call and a column, so
    // "dbo.f(1)" becomes a Function with a two-part name.
    if (Peek().isSymbol("(")) return ParseFunction(std::move(name), offset);
    auto expr = MakeExpr(ExprKind::Column, offset);
    expr->name = std::move(name);
    return expr;
}

ExprPtr Parser::ParseFunction(Name name, std::size_t offset) {
    // IIF(condition, a, b) is the server's shorthand of a searched CASE
    if (name.parts.size() == 1 && Upper(name.object()) == "IIF") {
        ExpectSymbol("(");
        // The args have the layout that ParseCase gives "CASE WHEN condition THEN a ELSE b END",
        // namely condition, a, b with hasElse set, so users of the tree need no case for IIF.
        auto iif = MakeExpr(ExprKind::Case, offset);
        iif->hasElse = true;
        iif->args.push_back(ParseCondition());
        while (AcceptSymbol(",")) iif->args.push_back(ParseExpression());
        ExpectSymbol(")");
        // Counted after the closing parenthesis, so two or four arguments give the error about
        // their number and not a syntax error.
        if (iif->args.size() != 3) throw errors::IifArgumentCount();
        return iif;
    }
    auto expr = MakeExpr(ExprKind::Function, offset);
    expr->name = std::move(name);
    ExpectSymbol("(");
    if (AcceptSymbol(")")) return WithoutWindow(std::move(expr));
    // Both tokens are checked so that only "(*)" matches. The call then has star set and no args,
    // as for COUNT(*).
    if (Peek().isSymbol("*") && Peek(1).isSymbol(")")) {
        Advance(), Advance();
        expr->star = true;
        return WithoutWindow(std::move(expr));
    }
    if (AcceptWord("DISTINCT")) expr->distinct = true;
    do {
        expr->args.push_back(ParseExpression());
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    return WithoutWindow(std::move(expr));
}

ExprPtr Parser::WithoutWindow(ExprPtr call) {
    // window functions and ordered aggregates are the server's; this engine has neither
    if (Peek().isWord("OVER")) throw errors::NotSupported("The OVER clause of " + Upper(call->name.object()));
    if (Peek().isWord("WITHIN")) throw errors::NotSupported("WITHIN GROUP");
    return call;
}

namespace {

bool IsCondition(const Expr& expr) {
    switch (expr.kind) {
        // Arithmetic operators are listed, and what remains counts as a condition: the
        // comparisons, AND and OR. An operator added to ParseAdditive or ParseMultiplicative must
        // be added here too, or its result would pass as a truth value.
        case ExprKind::Binary_:
            return expr.text != "+" && expr.text != "-" && expr.text != "*" && expr.text != "/" && expr.text != "%" &&
                   expr.text != "&" && expr.text != "|" && expr.text != "^";
        case ExprKind::Unary:
            return expr.text == "NOT";
        case ExprKind::IsNull:
        case ExprKind::InList:
        case ExprKind::InSelect:
        case ExprKind::Between:
        case ExprKind::Like:
        case ExprKind::Exists:
            return true;
        default:
            return false;
    }
}

}  // namespace

ExprPtr Parser::ParseCondition() {
    ExprPtr condition = ParseExpression();
    if (!IsCondition(*condition)) {
        // the server names the token after the expression, or its last one at the end
        const Token& near = AtEnd() && m_pos > 0 ? m_tokens[m_pos - 1] : Peek();
        const std::string text =
            near.kind == TokenKind::String || near.kind == TokenKind::BracketName || near.kind == TokenKind::QuotedName
                ? near.value
                : TextOf(near);
        throw errors::NonBooleanCondition(text);
    }
    return condition;
}

ExprPtr Parser::ParseCase() {
    auto expr = MakeExpr(ExprKind::Case, Peek().offset);
    ExpectWord("CASE");
    // Tested before the level is counted, like the subquery limit. The count lasts until END, so a
    // CASE in the operand, a WHEN, a THEN or the ELSE is one level deeper.
    if (m_caseDepth >= kMaxCaseNesting) throw errors::CaseNestedTooDeep();
    const Counted counted(m_caseDepth);
    if (!Peek().isWord("WHEN")) {
        expr->hasOperand = true;
        expr->args.push_back(ParseExpression());
    }
    if (!Peek().isWord("WHEN")) SyntaxError();
    while (AcceptWord("WHEN")) {
        // The args are one flat list: the operand if there is one, then pairs of WHEN and THEN,
        // then the ELSE. "CASE x WHEN 1 THEN 'a' ELSE 'b' END" gives x, 1, 'a', 'b', and only
        // hasOperand and hasElse tell how to read it. With an operand WHEN holds a value to
        // compare, without one a condition.
        expr->args.push_back(expr->hasOperand ? ParseExpression() : ParseCondition());
        ExpectWord("THEN");
        expr->args.push_back(ParseExpression());
    }
    if (AcceptWord("ELSE")) {
        expr->hasElse = true;
        expr->args.push_back(ParseExpression());
    }
    ExpectWord("END");
    return expr;
}

ExprPtr Parser::ParseCastOrConvert(bool isConvert) {
    auto expr = MakeExpr(ExprKind::Cast, Peek().offset);
    expr->text = isConvert ? "CONVERT" : "CAST";
    Advance();
    ExpectSymbol("(");
    // CONVERT names the type first and CAST last, but in both the value ends up in args[0]. The
    // optional third argument of CONVERT becomes args[1].
    if (isConvert) {
        expr->type = ParseDataType();
        ExpectSymbol(",");
        expr->args.push_back(ParseExpression());
        if (AcceptSymbol(",")) expr->args.push_back(ParseExpression());
    } else {
        expr->args.push_back(ParseExpression());
        ExpectWord("AS");
        expr->type = ParseDataType();
    }
    ExpectSymbol(")");
    return expr;
}

DataType Parser::ParseDataType() {
    DataType type;
    const Token& token = Peek();
    if (!IsNameToken(token)) SyntaxError();
    Name name = ParseName();
    // A type may be qualified only by sys, as in "sys.int". The error names the first token of the
    // type, which is why it was kept before ParseName moved on.
    if (name.parts.size() > 2 || (name.parts.size() == 2 && Upper(name.parts[0]) != "SYS")) SyntaxErrorAt(token);
    type.name += Lower(name.object());
    // "double precision" is the one type name of two words handled here. PRECISION is consumed
    // only after double.
    if (type.name == "double" && AcceptWord("PRECISION")) type.name = "float";
    if (AcceptSymbol("(")) {
        if (AcceptWord("MAX")) {
            // A length of -1 stands for MAX.
            type.length = -1;
        } else {
            const Token& length = Advance();
            const auto size = WholeNumber(length);
            if (!size) SyntaxErrorAt(length);
            if (*size > kLargestSize) throw errors::SizeTooLarge(length.value, "type", type.name, "8000");
            type.length = *size;
            if (AcceptSymbol(",")) {
                const Token& scale = Advance();
                const auto digits = WholeNumber(scale);
                if (!digits) SyntaxErrorAt(scale);
                // "decimal(10, 2)" gives length 10 and scale 2, while "decimal(5, 7)" is refused.
                // As the size is at most 2147483647 by now, this check also ensures that the scale
                // fits the int below.
                if (*digits > *size) throw errors::ScaleOverPrecision();
                type.scale = static_cast<int>(*digits);
            }
        }
        ExpectSymbol(")");
    }
    return type;
}

}  // namespace sqlstore::local::tsql
