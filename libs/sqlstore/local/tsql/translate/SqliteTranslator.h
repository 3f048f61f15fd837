#pragma once

#include <cstdint>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/bind/ExpressionTypes.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "libs/sqlstore/local/tsql/types/SqliteQuoting.h"

namespace sqlstore::local::tsql {

// A table-valued user function as a table source: SQLite's table-valued function that runs it.
struct TableFunctionSource {
    std::string table;  // its SQLite name
    std::size_t parameters = 0;
    std::string name;  // schema.name, for messages
};

// What the translator asks of the session while it writes SQLite's SQL.
class TranslationContext {
public:
    virtual ~TranslationContext() = default;
    // Throws engine::EngineError "Must declare the scalar variable "@x"." when undeclared.
    virtual SqlValue VariableValue(const std::string& name) = 0;
    virtual SqlValue SystemVariableValue(const std::string& name) = 0;
    virtual SqlValue ParameterValue(int index) = 0;
    virtual std::string CurrentDatabase() const = 0;
    // A variable's declared type, or nullopt when unknown.
    virtual std::optional<DataType> VariableType(const std::string& name) {
        (void)name;
        return std::nullopt;
    }
    // The declared type of a column of the table a statement names (a user table, #table or
    // table variable), or nullopt when it has no such column or the name is no such table.
    virtual std::optional<DataType> TableColumnType(const Name& table, const std::string& column) {
        (void)table, (void)column;
        return std::nullopt;
    }
    // Whether the name is a user-defined function of the current database.
    virtual bool IsUserFunction(const Name& name) {
        (void)name;
        return false;
    }
    virtual bool DatabaseExists(const std::string& name) const = 0;
    // Whether the current database's catalogue holds a table or view of that name: names
    // resolve only there, never to what SQLite would find under the name. A #table's name:
    // whether the session holds it.
    virtual bool IsCataloguedTable(const std::string& name) = 0;
    // The view of that name in the current database (its CREATE), or nullptr.
    virtual const CreateModuleStmt* View(const Name& name) {
        (void)name;
        return nullptr;
    }
    // The object_id of the scalar user function of that name, or nullopt. viaView: named
    // inside a view the statement reads (the view's ownership chain covers it).
    virtual std::optional<std::int64_t> ScalarFunction(const Name& name, bool viaView) {
        (void)name, (void)viaView;
        return std::nullopt;
    }
    // The table-valued user function of that name, or nullopt.
    virtual std::optional<TableFunctionSource> TableFunction(const Name& name, bool viaView) {
        (void)name, (void)viaView;
        return std::nullopt;
    }
    // The SQLite table holding a declared table variable, or empty.
    virtual std::string TableVariable(const std::string& name) {
        (void)name;
        return {};
    }
    // ERROR_NUMBER() and the other ERROR_ functions' value in a CATCH block; nullopt for another name.
    virtual std::optional<SqlValue> ErrorFunction(const std::string& name) {
        (void)name;
        return std::nullopt;
    }
};

// The catalog views a statement reads; the executor fills their temporary tables first.
// Keys: "information_schema.columns", "sys.objects", ...
bool IsCatalogView(const std::string& key);
std::string CatalogViewTable(const std::string& key);  // temp."$dbu_view_..."
std::vector<std::string> CatalogViewKeys();

struct SelectOptions {
    bool leadingRowid = false;  // first column: the single table's rowid (cursors)
    bool rowidFilter = false;   // WHERE replaced by "rowid = ?" (bound last), no ORDER BY/TOP
    bool intoTable = false;     // SELECT ... INTO: the rows, the executor makes the table
};

// Writes SQLite SQL from the tree: T-SQL names quoted, literals, functions and operators
// mapped, every variable, '?' and @@value bound as a parameter. Never splices a value.
class SqliteTranslator : private NameTypes {
public:
    explicit SqliteTranslator(TranslationContext& context) : m_context(context) {}

    std::string Expression(const Expr& expr);
    // a op b for + - * / % ^ & | with T-SQL's errors (operands already translated, in order);
    // result: the letter ArithmeticLetter gives the result's type.
    static std::string ArithmeticSql(const std::string& op, const std::string& a, const std::string& b,
                                     char result = 'n');
    std::string SelectSql(const Select& select, const SelectOptions& options = {});
    // A user table's SQLite name, quoted; throws "Invalid object name 'X'." for names this
    // engine cannot hold (other databases and schemas, reserved names, catalog views).
    std::string UserTable(const Name& name);
    // Any FROM-able table: a user table or a catalog view.
    std::string TableReference(const Name& name);
    std::string TableSourceSql(const TableFactor& factor);
    // A table-valued function's call with its arguments.
    std::string FunctionSourceSql(const TableFactor& factor);
    // The single plain table of a one-table SELECT (for cursors), or empty.
    static const TableFactor* SingleTable(const Select& select);

    std::vector<SqlValue>& Binds() { return m_binds; }
    const std::set<std::string>& Views() const { return m_views; }
    bool ReadsUserTables() const { return m_readsUserTables; }
    // The tables, views and table-valued functions the statement names itself (not those
    // inside a view), for their SELECT permission.
    const std::vector<Name>& ReadObjects() const { return m_readObjects; }
    void Bind(SqlValue value) { m_binds.push_back(std::move(value)); }
    // The types of the query's result columns as its select lists give them; nullopt for
    // what is unknown. A * in the list leaves fewer than the columns.
    std::vector<std::optional<DataType>> ResultTypes(const Select& select);
    // Column names of an UPDATE's or DELETE's SET and WHERE resolve in its FROM, or without
    // one in its target table, for the whole statement.
    void ResolveColumnsIn(const Name& table, const std::vector<TableFactorPtr>& from);
    // The expression's type on the server, its columns resolved in the tables of the FROM being written.
    std::optional<DataType> TypeOf(const Expr& expr) { return ExpressionType(expr, *this); }
    // The first column name written so far that the FROM clauses around it do not hold (207) or
    // hold twice (209): thrown before SQLite sees the statement. Names whose tables the context
    // cannot tell of are left to SQLite.
    void RequireResolvedColumns() const;

private:
    std::optional<DataType> VariableType(const std::string& name) override { return m_context.VariableType(name); }
    std::optional<DataType> ColumnType(const Name& column) override;
    // Whether a table of a FROM clause has the column (its type, when known, in type), or may
    // have it: a derived table's or a view's query types its columns, the catalogue a table's;
    // a function's, a common table's and a catalogue view's are not known.
    enum class Lookup { Absent, Present, Unknown };
    Lookup FindColumn(const TableFactor& table, const std::string& name, std::optional<DataType>& type,
                      bool typed = true);
    Lookup LookUpColumn(const TableFactor& table, const std::string& name, std::optional<DataType>& type, bool typed);
    // Notes a column name that does not resolve in the FROM clauses around it.
    void CheckColumnName(const Name& name);
    // The column's type as the query's select lists give it (every branch of a UNION).
    std::optional<DataType> QueryColumnType(const Select& select, std::size_t index);

    std::string CoreSql(const SelectCore& core, const SelectOptions& options, bool withTop,
                        const std::vector<std::optional<DataType>>* columnTypes = nullptr);
    std::string FunctionSql(const Expr& expr);
    // CAST / CONVERT of the translated value to type, with its style when one is given.
    std::string ConvertSql(const DataType& type, const Expr& value, const std::string& valueSql,
                           const std::string* styleSql);
    // The type compared operands meet in when the server converts one of them to it (text beside
    // a number or a date, one date type beside another; ExpressionAs converts them); nullopt when
    // none is converted.
    std::optional<DataType> ComparedType(const std::vector<const Expr*>& operands);
    // An operand of LIKE: a value other than text as the text CAST makes of it.
    std::string LikeText(const Expr& operand);
    // The expression as a value of type, converted where the server would convert it.
    // converted: set when it was.
    std::string ExpressionAs(const Expr& expr, const std::optional<DataType>& type, bool* converted = nullptr);
    std::string Comparison(const std::string& op, const Expr& left, const Expr& right);
    // A comparison's operand: under the character collation unless a column of either side gives it.
    std::string Operand(const Expr& operand, const Expr& other);
    static std::string Collated(const std::string& sql);
    // The leading operand of IN, BETWEEN or CASE: under a COLLATE clause any operand gives,
    // else as Operand() has it.
    std::string LeadOperand(const Expr& operand, const std::vector<const Expr*>& others, const std::string& operation);
    // "int" or "bigint" when the expression's operands give it that type on the server, else empty.
    std::string IntegerType(const Expr& expr);
    // A left-deep chain of + - * / % ^ as flat calls, left to right (see Arithmetic.h).
    std::string ChainSql(const Expr& expr);
    // a AND b AND c ... (or OR) without one level of parentheses per term.
    std::string ConditionChainSql(const Expr& expr);
    // Whether the expression is nchar or nvarchar text on the server (as far as its own form tells).
    bool IsNationalText(const Expr& expr);
    // A GROUP BY or ORDER BY term.
    std::string Grouping(const Expr& expr);
    std::string ColumnSql(const Name& name);
    // A name of another database: refused, as not supported when it exists (208 when not).
    void CheckDatabase(const Name& name);

    // A view as a derived table of its query, named after its column list when it has one.
    std::string ViewSql(const CreateModuleStmt& view);
    // WITH RECURSIVE ... of the statement's common tables; a recursive one counts its levels.
    std::string WithSql(const Select& select);
    std::string SelectSqlWithout(const Select& select, const SelectOptions& options);
    std::string OrderBySql(const Select& select);

    TranslationContext& m_context;
    int m_viewDepth = 0;
    std::map<std::string, std::string> m_commonTables;  // lower-case name: its SQLite name
    std::vector<SqlValue> m_binds;
    std::set<std::string> m_views;
    bool m_readsUserTables = false;
    std::vector<Name> m_readObjects;
    // the FROM clauses column names resolve in, innermost last
    std::vector<const std::vector<TableFactorPtr>*> m_scopes;
    std::vector<TableFactorPtr> m_statementTable;  // an UPDATE's or DELETE's target
    std::optional<errors::ServerError> m_unresolvedColumn;
    struct KnownColumn {
        const TableFactor* table;
        std::string name;
        Lookup lookup;
        std::optional<DataType> type;
        bool typed;  // type was asked for
    };
    std::vector<KnownColumn> m_knownColumns;  // the context's answers for the tables of this statement
    bool m_orderByTerms = false;              // they may name the select list's aliases too
};

}  // namespace sqlstore::local::tsql
