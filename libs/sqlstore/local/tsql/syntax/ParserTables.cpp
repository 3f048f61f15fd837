/*
 * Reads table and index DDL from the token stream into statement objects; nothing is executed
 * here. The three statement parsers hand each comma-separated item to the column or
 * table-constraint parser, and those share the helpers for CHECK clauses and index options. All of
 * them move one token cursor, so each must stop exactly on the token its caller expects next.
 * Defaults, checks and index filters are kept twice, as a parsed expression and as the source text
 * cut from the batch. Options without effect here are read and dropped, while some that would
 * change behaviour are refused.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/Collations.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/syntax/ParserHelpers.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

// CREATE TABLE, ALTER TABLE and CREATE INDEX.
namespace sqlstore::local::tsql {

namespace {

// Every character column has the engine's case-insensitive collation: a column declared
// with another one is refused rather than compared the wrong way.
void RequireColumnCollation(const std::string& name) {
    if (CollationOf(name) != Collation::CaseInsensitive) throw errors::NotSupported("COLLATE " + name + " on a column");
}

}  // namespace

using parsing::Make;
using parsing::ToInteger;

namespace {

// For syntax that is well formed but not supported; malformed text goes to SyntaxError instead.
// Being noreturn, it can end a branch without a value to return.
[[noreturn]] void Refuse(const std::string& what) {
    throw errors::NotSupported(what);
}

}  // namespace

// Cuts the source from the start of first up to the start of next, then trims the blanks left
// before next. For "DEFAULT 0 , b INT" with first at 0 and next at the comma, the slice "0 "
// becomes "0". Comments inside the range stay in the text.
std::string Parser::TextBetween(const Token& first, const Token& next) const {
    const std::size_t end = next.is(TokenKind::End) ? m_batch.size() : next.offset;
    // The offsets are unsigned, so a next that does not lie after first must give an empty text; a
    // plain subtraction would wrap to a huge count and take the rest of the batch.
    std::string text(m_batch.substr(first.offset, end > first.offset ? end - first.offset : 0));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// Expects the word CHECK to be consumed already. The name may be empty, for an unnamed constraint
// or a caller that keeps the name itself.
CheckClause Parser::ParseCheck(std::string name) {
    CheckClause check;
    check.name = std::move(name);
    if (Peek().isWord("NOT") && Peek(1).isWord("FOR")) {
        Advance(), Advance();
        ExpectWord("REPLICATION");
    }
    // The token references are read after the cursor has moved on, so this relies on Peek handing
    // out tokens that stay in place.
    const Token& open = Peek();
    ExpectSymbol("(");
    check.expr = ParseExpression();
    const Token& close = Peek();
    ExpectSymbol(")");
    // The text includes both parentheses: for "(a > 0)" with the opening one at offset 10 and the
    // closing one at 16, it takes 16 + 1 - 10 = 7 characters.
    check.text = std::string(m_batch.substr(open.offset, close.offset + close.length - open.offset));
    return check;
}

// ON DELETE / ON UPDATE of a foreign key, kept in SQLite's words.
static std::string ReferentialAction(const std::string& event, const std::string& action) {
    return " ON " + event + " " + action;
}

// Reads name and type, then loops over the options, which may come in any order. The loop ends at
// the first token that starts no option, normally the comma or closing parenthesis the caller
// checks for.
ColumnDef Parser::ParseColumnDef() {
    ColumnDef column;
    column.name = ExpectName();
    column.type = ParseDataType();
    std::string pending;  // CONSTRAINT name, for the constraint that follows
    while (true) {
        if (AcceptWord("COLLATE")) {
            RequireColumnCollation(ExpectName());
        } else if (AcceptWord("IDENTITY")) {
            column.identity = true;
            if (AcceptSymbol("(")) {
                // The tokenizer never makes a sign part of a number, so IDENTITY(-5, 1) arrives as
                // "-" and "5" and the sign has to be applied here. Without parentheses, seed and
                // step keep the initial values of ColumnDef.
                bool negative = AcceptSymbol("-");
                column.identitySeed = ToInteger(Advance()) * (negative ? -1 : 1);
                ExpectSymbol(",");
                negative = AcceptSymbol("-");
                column.identityStep = ToInteger(Advance()) * (negative ? -1 : 1);
                ExpectSymbol(")");
            }
        } else if (Peek().isWord("NOT") && Peek(1).isWord("NULL")) {
            // NOT is consumed only once the word after it is known, because NOT NULL and NOT FOR
            // REPLICATION begin alike.
            Advance(), Advance();
            column.nullable = false;
        } else if (Peek().isWord("NOT") && Peek(1).isWord("FOR")) {
            Advance(), Advance();
            ExpectWord("REPLICATION");
        } else if (AcceptWord("NULL")) {
            column.nullable = true;
        } else if (AcceptWord("CONSTRAINT")) {
            pending = ExpectName();
        } else if (AcceptWord("PRIMARY")) {
            ExpectWord("KEY");
            column.primaryKey = true;
            // The exchange hands the name over and empties pending, so one CONSTRAINT name cannot
            // end up on two constraints.
            column.primaryKeyName = std::exchange(pending, {});
            // Only the departure from SQL Server's default is recorded: a primary key is clustered
            // unless told otherwise, a unique constraint nonclustered. The word for the default is
            // read and dropped.
            if (AcceptWord("NONCLUSTERED"))
                column.primaryKeyNonclustered = true;
            else
                AcceptWord("CLUSTERED");
            SkipIndexOptions();
        } else if (AcceptWord("UNIQUE")) {
            column.unique = true;
            column.uniqueName = std::exchange(pending, {});
            if (AcceptWord("CLUSTERED"))
                column.uniqueClustered = true;
            else
                AcceptWord("NONCLUSTERED");
            SkipIndexOptions();
        } else if (AcceptWord("DEFAULT")) {
            column.defaultName = std::exchange(pending, {});
            // Must be taken before ParseUnary moves the cursor, as it marks where the default's
            // source text begins.
            const Token& start = Peek();
            column.defaultValue = ParseUnary();
            column.defaultText = TextBetween(start, Peek());
            if (Peek().isWord("WITH") && Peek(1).isWord("VALUES")) {
                Advance(), Advance();
                column.withValues = true;
            }
        } else if (Peek().isWord("REFERENCES") || Peek().isWord("FOREIGN")) {
            // REFERENCES alone is enough on a column; FOREIGN KEY in front of it is optional and
            // adds nothing.
            if (AcceptWord("FOREIGN")) ExpectWord("KEY");
            ExpectWord("REFERENCES");
            column.referencesName = std::exchange(pending, {});
            column.references = ParseName();
            if (AcceptSymbol("(")) {
                column.referencesColumns = ParseNameList();
                ExpectSymbol(")");
            }
            // ON is looked at together with the next word, so an ON that begins something else is
            // left unread.
            while (Peek().isWord("ON") && (Peek(1).isWord("DELETE") || Peek(1).isWord("UPDATE"))) {
                Advance();
                const std::string event = Upper(Advance().value);
                if (AcceptWord("CASCADE")) {
                    // Each action starts with a space, so several can be appended in turn: ON
                    // DELETE CASCADE ON UPDATE SET NULL yields " ON DELETE CASCADE ON UPDATE SET
                    // NULL". NO ACTION appends nothing.
                    column.referentialActions += ReferentialAction(event, "CASCADE");
                } else if (AcceptWord("NO")) {
                    ExpectWord("ACTION");
                } else {
                    ExpectWord("SET");
                    // The comma operator first demands the word DEFAULT and then yields the text,
                    // so SET followed by anything but NULL or DEFAULT is an error.
                    column.referentialActions += ReferentialAction(
                        event, AcceptWord("NULL") ? "SET NULL" : (ExpectWord("DEFAULT"), "SET DEFAULT"));
                }
            }
            if (Peek().isWord("NOT") && Peek(1).isWord("FOR")) {
                Advance(), Advance();
                ExpectWord("REPLICATION");
            }
        } else if (AcceptWord("CHECK")) {
            column.checks.push_back(ParseCheck(std::exchange(pending, {})));
        } else if (AcceptWord("ROWGUIDCOL") || AcceptWord("SPARSE")) {
        } else {
            break;
        }
    }
    // A CONSTRAINT name that no constraint took is an error rather than being lost silently.
    if (!pending.empty()) SyntaxError();
    return column;
}

// Reads an optional WITH list in either form and an optional ON clause, and consumes nothing when
// neither is there. The result says whether DROP_EXISTING was requested; only CREATE INDEX uses
// it, the other callers ignore it.
bool Parser::SkipIndexOptions() {
    bool dropExisting = false;
    // the older form without parentheses: WITH FILLFACTOR = 80, PAD_INDEX
    if (Peek().isWord("WITH") && (Peek(1).isWord("FILLFACTOR") || Peek(1).isWord("PAD_INDEX") ||
                                  Peek(1).isWord("SORT_IN_TEMPDB") || Peek(1).isWord("STATISTICS_NORECOMPUTE") ||
                                  Peek(1).isWord("DROP_EXISTING") || Peek(1).isWord("IGNORE_DUP_KEY"))) {
        Advance();
        do {
            const std::string name = Upper(Advance().value);
            // This option makes SQL Server skip duplicate rows instead of failing the insert, so
            // dropping it unnoticed would change what statements do.
            if (name == "IGNORE_DUP_KEY") Refuse("IGNORE_DUP_KEY");
            dropExisting = dropExisting || name == "DROP_EXISTING";
            if (AcceptSymbol("=")) Advance();
        } while (AcceptSymbol(","));
    }
    if (Peek().isWord("WITH") && Peek(1).isSymbol("(")) {
        Advance(), Advance();
        do {
            const Token& option = Advance();
            if (!option.is(TokenKind::Word)) SyntaxErrorAt(option);
            // An option without a value counts as ON: a bare IGNORE_DUP_KEY is refused, while
            // IGNORE_DUP_KEY = OFF passes.
            std::string value = "ON";
            if (AcceptSymbol("=")) {
                const Token& given = Advance();
                // Taking the delimiter as the value would swallow the end of the option or of the
                // whole list.
                if (given.isSymbol(")") || given.isSymbol(",")) SyntaxErrorAt(given);
                value = Upper(given.value);
                if (AcceptSymbol("(")) {  // DATA_COMPRESSION = PAGE ON PARTITIONS (...)
                    // Starts at 1 because the opening parenthesis is already consumed; "(1, (2))"
                    // runs 1, 2, 1, 0. If the batch ends first, the loop stops and the
                    // ExpectSymbol after the list meets the end.
                    int depth = 1;
                    while (depth > 0 && !AtEnd()) {
                        const Token& token = Advance();
                        depth += token.isSymbol("(") ? 1 : token.isSymbol(")") ? -1 : 0;
                    }
                }
            }
            const std::string name = Upper(option.value);
            if (name == "IGNORE_DUP_KEY" && value == "ON") Refuse("IGNORE_DUP_KEY = ON");
            if (name == "DROP_EXISTING") dropExisting = value == "ON";
        } while (AcceptSymbol(","));
        ExpectSymbol(")");
    }
    if (AcceptWord("ON")) {
        // Storage placement, either a name or a name with one column in parentheses; both are read
        // and dropped.
        ExpectName();
        if (AcceptSymbol("(")) {
            ExpectName();
            ExpectSymbol(")");
        }
    }
    return dropExisting;
}

// Starts at the word that gives the kind; the caller has already consumed CONSTRAINT and its name,
// and passes an empty name when there was none.
TableConstraint Parser::ParseTableConstraint(std::string name) {
    TableConstraint constraint;
    constraint.name = std::move(name);
    if (AcceptWord("CHECK")) {
        // The name already sits in constraint, so the clause gets an empty one and only its
        // expression and text are moved over.
        CheckClause check = ParseCheck({});
        constraint.kind = TableConstraint::Kind::Check;
        constraint.check = std::move(check.expr);
        constraint.checkText = std::move(check.text);
        return constraint;
    }
    if (AcceptWord("DEFAULT")) {
        constraint.kind = TableConstraint::Kind::Default;
        const Token& start = Peek();
        // For the Default kind, check and checkText hold the default value, not a condition, so
        // readers must look at kind first.
        constraint.check = ParseUnary();
        constraint.checkText = TextBetween(start, Peek());
        ExpectWord("FOR");
        constraint.columns.push_back(ExpectName());
        if (Peek().isWord("WITH") && Peek(1).isWord("VALUES")) Advance(), Advance();
        return constraint;
    }
    if (AcceptWord("PRIMARY")) {
        ExpectWord("KEY");
        constraint.kind = TableConstraint::Kind::PrimaryKey;
    } else if (AcceptWord("UNIQUE")) {
        constraint.kind = TableConstraint::Kind::Unique;
    } else if (AcceptWord("FOREIGN")) {
        ExpectWord("KEY");
        constraint.kind = TableConstraint::Kind::ForeignKey;
    } else {
        SyntaxError();
    }
    if (AcceptWord("CLUSTERED"))
        constraint.clustered = true;
    else if (AcceptWord("NONCLUSTERED"))
        constraint.nonclustered = true;
    ExpectSymbol("(");
    do {
        constraint.columns.push_back(ExpectName());
        if (!AcceptWord("ASC")) AcceptWord("DESC");
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    if (constraint.kind == TableConstraint::Kind::ForeignKey) {
        ExpectWord("REFERENCES");
        constraint.references = ParseName();
        if (AcceptSymbol("(")) {
            constraint.referencesColumns = ParseNameList();
            ExpectSymbol(")");
        }
        while (Peek().isWord("ON") && (Peek(1).isWord("DELETE") || Peek(1).isWord("UPDATE"))) {
            Advance();
            const std::string event = Upper(Advance().value);
            if (AcceptWord("CASCADE")) {
                constraint.referentialActions += ReferentialAction(event, "CASCADE");
            } else if (AcceptWord("NO")) {
                ExpectWord("ACTION");
            } else {
                ExpectWord("SET");
                constraint.referentialActions +=
                    ReferentialAction(event, AcceptWord("NULL") ? "SET NULL" : (ExpectWord("DEFAULT"), "SET DEFAULT"));
            }
        }
        if (Peek().isWord("NOT") && Peek(1).isWord("FOR")) {
            Advance(), Advance();
            ExpectWord("REPLICATION");
        }
    } else {
        // A foreign key has no index of its own, so index options are read only for PRIMARY KEY
        // and UNIQUE.
        SkipIndexOptions();
    }
    return constraint;
}

// Tells a table constraint from a column definition. Only plain words match, so a column named
// [check] is still read as a column. DEFAULT is left out because it can open an item only in ALTER
// TABLE ADD, which tests for it separately.
static bool AtConstraintStart(const Token& token) {
    return token.isWord("CONSTRAINT") || token.isWord("PRIMARY") || token.isWord("UNIQUE") || token.isWord("FOREIGN") ||
           token.isWord("CHECK");
}

StmtPtr Parser::ParseCreateTable() {
    auto stmt = Make<CreateTableStmt>(Advance().offset);
    if (IsReserved(Peek())) SyntaxError();  // a keyword names a table only in brackets
    stmt->table = ParseName();
    ExpectSymbol("(");
    do {
        if (AcceptWord("CONSTRAINT")) {
            std::string name = ExpectName();
            stmt->constraints.push_back(ParseTableConstraint(std::move(name)));
        } else if (AtConstraintStart(Peek())) {
            stmt->constraints.push_back(ParseTableConstraint({}));
        } else {
            stmt->columns.push_back(ParseColumnDef());
        }
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    SkipIndexOptions();
    if (AcceptWord("TEXTIMAGE_ON")) ExpectName();
    // ParseTableConstraint also accepts DEFAULT ... FOR, which belongs to ALTER TABLE, so a named
    // one in a CREATE TABLE list gets this far and is rejected here.
    for (const auto& constraint : stmt->constraints)
        if (constraint.kind == TableConstraint::Kind::Default) SyntaxError();
    return stmt;
}

// Handles one action per statement: ADD, DROP, ALTER COLUMN or CHECK CONSTRAINT. Each fills its
// own members of the statement.
StmtPtr Parser::ParseAlterTable() {
    auto stmt = Make<AlterTableStmt>(Advance().offset);
    stmt->table = ParseName();
    if (Peek().isWord("WITH") && (Peek(1).isWord("CHECK") || Peek(1).isWord("NOCHECK"))) {
        Advance();
        stmt->with = Upper(Advance().value);
        // The prefix goes only with ADD or CHECK, as in WITH CHECK CHECK CONSTRAINT ALL, where the
        // first CHECK belongs to WITH and the second is the action.
        if (!Peek().isWord("ADD") && !Peek().isWord("CHECK")) SyntaxError();
    }
    if (AcceptWord("ADD")) {
        do {
            if (AcceptWord("CONSTRAINT")) {
                std::string name = ExpectName();
                stmt->addConstraints.push_back(ParseTableConstraint(std::move(name)));
            } else if (AtConstraintStart(Peek()) || Peek().isWord("DEFAULT")) {
                stmt->addConstraints.push_back(ParseTableConstraint({}));
            } else {
                stmt->addColumns.push_back(ParseColumnDef());
            }
        } while (AcceptSymbol(","));
    } else if (AcceptWord("DROP")) {
        // Lives outside the loop because the kind carries over commas: DROP COLUMN a, b,
        // CONSTRAINT c drops two columns and one constraint. With no word at all the name is taken
        // as a constraint.
        bool column = false;
        do {
            if (AcceptWord("COLUMN"))
                column = true;
            else if (AcceptWord("CONSTRAINT"))
                column = false;
            AlterTableDrop drop;
            drop.column = column;
            if (Peek().isWord("IF") && Peek(1).isWord("EXISTS")) {
                Advance(), Advance();
                drop.ifExists = true;
            }
            drop.name = ExpectName();
            stmt->drops.push_back(std::move(drop));
        } while (AcceptSymbol(","));
    } else if (AcceptWord("ALTER")) {
        ExpectWord("COLUMN");
        ColumnDef column;
        column.name = ExpectName();
        column.type = ParseDataType();
        // Unlike in ParseColumnDef, the order is fixed here: type, then COLLATE, then NULL or NOT
        // NULL.
        if (AcceptWord("COLLATE")) RequireColumnCollation(ExpectName());
        if (Peek().isWord("NOT") && Peek(1).isWord("NULL")) {
            Advance(), Advance();
            column.nullable = false;
        } else if (AcceptWord("NULL")) {
            column.nullable = true;
        }
        if (Peek().isWord("ADD") || Peek().isWord("DROP") || Peek().isWord("ROWGUIDCOL") || Peek().isWord("SPARSE"))
            Refuse("ALTER TABLE ALTER COLUMN " + Upper(Peek().value));
        stmt->alterColumn = std::move(column);
    } else if (Peek().isWord("CHECK") || Peek().isWord("NOCHECK")) {
        if (Advance().isWord("NOCHECK")) Refuse("ALTER TABLE NOCHECK CONSTRAINT");
        ExpectWord("CONSTRAINT");
        if (AcceptWord("ALL")) {
            // "*" stands for ALL, so code reading the list must treat it as every constraint and
            // not as a name.
            stmt->checkConstraints.push_back("*");
        } else {
            stmt->checkConstraints = ParseNameList();
        }
    } else {
        // An unhandled action word is reported as unsupported and named in the message, as with
        // ALTER TABLE t REBUILD; a missing action or a stray symbol is a syntax error.
        if (Peek().is(TokenKind::Word) && !AtEnd() && !AtStatementEnd()) Refuse("ALTER TABLE " + Upper(Peek().value));
        SyntaxError();
    }
    return stmt;
}

// The caller has consumed everything before INDEX and passes on whether UNIQUE was among it.
StmtPtr Parser::ParseCreateIndex(bool unique) {
    auto stmt = Make<CreateIndexStmt>(Peek().offset);
    ExpectWord("INDEX");
    stmt->unique = unique;
    stmt->name = ExpectName();
    ExpectWord("ON");
    stmt->table = ParseName();
    ExpectSymbol("(");
    do {
        stmt->columns.push_back(ExpectName());
        bool descending = false;
        if (AcceptWord("DESC"))
            descending = true;
        else
            AcceptWord("ASC");
        // Pushed once per column so that both lists stay parallel: (a, b DESC) gives columns a, b
        // and descending false, true.
        stmt->descending.push_back(descending);
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    if (AcceptWord("INCLUDE")) {
        ExpectSymbol("(");
        stmt->include = ParseNameList();
        ExpectSymbol(")");
    }
    if (AcceptWord("WHERE")) {
        const Token& start = Peek();
        stmt->where = ParseExpression();
        // The text ends at the first token after the expression, so WHERE a > 0 WITH (FILLFACTOR =
        // 80) keeps just "a > 0" and leaves WITH for the option parser.
        stmt->whereText = TextBetween(start, Peek());
    }
    stmt->dropExisting = SkipIndexOptions();
    return stmt;
}

}  // namespace sqlstore::local::tsql
