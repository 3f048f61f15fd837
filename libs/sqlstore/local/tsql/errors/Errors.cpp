/*
 * Turns each failure the engine can report into a ServerError with its number, class, SQLSTATE,
 * scope and finished text. A factory builds a temporary ErrorEntry and passes it to Raise with its
 * own parameters; their order in that list decides which one replaces %1, %2 and so on. Raise
 * copies the arguments into the text, so the views need to live only until the factory returns.
 * The factories return the error and leave throwing it to the caller, share no state, and can be
 * called in any order. Parameters are nearly all string views, so the compiler does not notice two
 * that are swapped.
 */
#include "libs/sqlstore/local/tsql/errors/Errors.h"

#include "libs/sqlstore/local/tsql/errors/ErrorEntry.h"

// Each entry: number, class, state, SQLSTATE, what it ends, text.
namespace sqlstore::local::tsql::errors {

// names and objects

ServerError InvalidObjectName(std::string_view name) {
    // The inner braces fill ErrorEntry by position: 208 is the number, 16 the class, 1 the state,
    // then SQLSTATE, scope and text. The outer list holds the arguments: with name "T" the text
    // becomes "Invalid object name 'T'."
    return Raise({208, 16, 1, "42S02", Scope::Batch, "Invalid object name '%1'."}, {name});
}

// SQLSTATE 42S22 is ODBC's "column not found", as 42S02 above is its "table not found", so a
// client that looks at the SQLSTATE alone can still tell the two apart.
ServerError InvalidColumnName(std::string_view name) {
    return Raise({207, 16, 1, "42S22", Scope::Batch, "Invalid column name '%1'."}, {name});
}

// The name exists more than once among the sources, so this differs from InvalidColumnName, where
// it exists in none. It has the general SQLSTATE 42000; clients tell it by number 209.
ServerError AmbiguousColumnName(std::string_view name) {
    return Raise({209, 16, 1, "42000", Scope::Batch, "Ambiguous column name '%1'."}, {name});
}

// For a name with a qualifier, such as a.b; the whole dotted name goes into the one place. The
// text puts it in double quotes, where the single-name errors above use single quotes.
ServerError MultiPartNotBound(std::string_view name) {
    return Raise({4104, 16, 1, "42000", Scope::Batch, "The multi-part identifier \"%1\" could not be bound."}, {name});
}

// SQLSTATE 42S01 is ODBC's "table already exists", but the text says only "object", so it serves
// for other kinds of object as well. The text adds the quotes; the name comes without them.
ServerError ObjectAlreadyExists(std::string_view name) {
    return Raise({2714, 16, 1, "42S01", Scope::Batch, "There is already an object named '%1' in the database."},
                 {name});
}

// The kind comes before the name and is printed without quotes, so it must read as a noun after
// "the": "table" and "T" give "Cannot drop the table 'T', because it does not exist or you do not
// have permission."
ServerError CannotDropMissing(std::string_view kind, std::string_view name) {
    return Raise({3701, 16, 1, "42000", Scope::Batch,
                  "Cannot drop the %1 '%2', because it does not exist or you do not have permission."},
                 {kind, name});
}

// The same reason as CannotDropMissing but under number 15151, for statements that look an object
// up without dropping it. The text names both causes, absence and lack of permission, so it does
// not tell the client which one applied.
ServerError CannotFindMissing(std::string_view kind, std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch,
                  "Cannot find the %1 '%2', because it does not exist or you do not have permission."},
                 {kind, name});
}

// The action has to carry the verb and the kind with its article, since the text supplies only
// "Cannot" before it: "alter the role" and "r" give "Cannot alter the role 'r', because it does
// not exist or you do not have permission."
ServerError CannotActOnMissing(std::string_view action, std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch,
                  "Cannot %1 '%2', because it does not exist or you do not have permission."},
                 {action, name});
}

// The argument is the statement's keywords, not the offending name: "CREATE VIEW" gives "'CREATE
// VIEW' does not allow specifying the database name as a prefix to the object name."
ServerError DatabasePrefixNotAllowed(std::string_view statement) {
    return Raise({166, 16, 1, "42000", Scope::Batch,
                  "'%1' does not allow specifying the database name as a prefix to the object name."},
                 {statement});
}

// The schema goes in without the object's name after it, because the text speaks of a schema name
// only. As with the errors for missing objects, the text does not say whether the schema is absent
// or out of reach.
ServerError SchemaNotFound(std::string_view schema) {
    return Raise({2760, 16, 1, "42000", Scope::Batch,
                  "The specified schema name \"%1\" either does not exist or you do not have permission to "
                  "use it."},
                 {schema});
}

ServerError StoredProcedureNotFound(std::string_view name) {
    return Raise({2812, 16, 1, "42000", Scope::Batch, "Could not find stored procedure '%1'."}, {name});
}

// The type name is printed bare, with nothing around it but the closing full stop: "foo" gives
// "Cannot find data type foo."
ServerError DataTypeNotFound(std::string_view name) {
    return Raise({2715, 16, 1, "42000", Scope::Batch, "Cannot find data type %1."}, {name});
}

ServerError NotBuiltInFunction(std::string_view name) {
    return Raise({195, 16, 1, "42000", Scope::Batch, "'%1' is not a recognized built-in function name."}, {name});
}

// Takes the part before the dot first and the full name second: for a call of dbo.f(1), "dbo" and
// "dbo.f" give "Cannot find either column "dbo" or the user-defined function or aggregate "dbo.f",
// or the name is ambiguous."
ServerError ColumnOrFunctionNotFound(std::string_view column, std::string_view name) {
    return Raise({4121, 16, 1, "42000", Scope::Batch,
                  "Cannot find either column \"%1\" or the user-defined function or aggregate \"%2\", or "
                  "the name is ambiguous."},
                 {column, name});
}

ServerError NoTableToSelectFrom() {
    return Raise({263, 16, 1, "42000", Scope::Batch, "Must specify table to select from."});
}

// The name includes its @, as the text adds only the double quotes: "@t" gives "Must declare the
// table variable "@t"." Scalar variables have their own number, 137, in ScalarVariableNotDeclared.
ServerError TableVariableNotDeclared(std::string_view name) {
    return Raise({1087, 16, 1, "42000", Scope::Batch, "Must declare the table variable \"%1\"."}, {name});
}

// Takes only the start of the identifier, as the text says, so the caller does the shortening. The
// limit of 128 is written into the text and must agree with the length the caller tests.
ServerError NameTooLong(std::string_view start) {
    return Raise(
        {103, 16, 1, "42000", Scope::Batch, "The identifier that starts with '%1' is too long. Maximum length is 128."},
        {start});
}

// Has no argument since there is no name to show. The doubled quotes and brackets in the text are
// literal characters, and the text has no % for Raise to replace.
ServerError EmptyName() {
    return Raise({1038, 16, 1, "42000", Scope::Batch,
                  "An object or column name is missing or empty. For SELECT INTO statements, verify each "
                  "column has a name. For other statements, look for empty alias names. Aliases defined as "
                  "\"\" or [] are not allowed. Change the alias to a valid name."});
}

// syntax

ServerError IncorrectSyntaxNear(std::string_view text) {
    // The text adds the single quotes, so the argument is the bare piece of source: ")" gives
    // "Incorrect syntax near ')'." If the batch ends too early there is no such piece, and
    // SyntaxAtEnd is the one to use.
    return Raise({102, 16, 1, "42000", Scope::Batch, "Incorrect syntax near '%1'."}, {text});
}

// Shares number 102 with IncorrectSyntaxNear, so a handler that looks at numbers treats both as
// one syntax error. It has its own wording because an empty argument there would print "near ''."
ServerError SyntaxAtEnd() {
    return Raise({102, 16, 1, "42000", Scope::Batch, "Incorrect syntax near the end of the batch."});
}

// The argument is the text that follows the opening quote. A % sign in it is harmless, since Raise
// copies arguments without scanning them: the input %1 is shown as %1.
ServerError UnclosedQuotationMark(std::string_view text) {
    return Raise({105, 16, 1, "42000", Scope::Batch, "Unclosed quotation mark after the character string '%1'."},
                 {text});
}

ServerError MissingEndComment() {
    return Raise({113, 16, 1, "42000", Scope::Batch, "Missing end comment mark '*/'."});
}

ServerError MustBeFirstInBatch(std::string_view statement) {
    return Raise({111, 16, 1, "42000", Scope::Batch, "'%1' must be the first statement in a query batch."},
                 {statement});
}

// The counts are text and not a number, so that a range fits: "round" and "2 to 3" give "The round
// function requires 2 to 3 argument(s)."
ServerError FunctionArgumentCount(std::string_view function, std::string_view counts) {
    return Raise({174, 16, 1, "42000", Scope::Batch, "The %1 function requires %2 argument(s)."}, {function, counts});
}

// Number 174 like FunctionArgumentCount, but with fixed wording: this text ends in "3 arguments."
// where the general one would print "3 argument(s)."
ServerError IifArgumentCount() {
    return Raise({174, 16, 1, "42000", Scope::Batch, "The iif function requires 3 arguments."});
}

// The argument is the token next to the expression, to show the place, and not the expression's
// type. It is quoted by the text: "THEN" gives "near 'THEN'."
ServerError NonBooleanCondition(std::string_view text) {
    return Raise({4145, 16, 1, "42000", Scope::Batch,
                  "An expression of non-boolean type specified in a context where a condition is expected, "
                  "near '%1'."},
                 {text});
}

// The limit of 10 is part of the text. Whoever changes the depth that the caller allows has to
// change it here too, or the message names a limit that is no longer the one enforced.
ServerError CaseNestedTooDeep() {
    return Raise({125, 16, 1, "42000", Scope::Batch, "Case expressions may only be nested to level 10."});
}

// For depth in general, where CaseNestedTooDeep is for CASE alone. The text names no limit, so the
// caller's own limit can change without touching this entry.
ServerError NestingTooDeep() {
    return Raise({191, 16, 1, "42000", Scope::Batch,
                  "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
                  "into smaller queries."});
}

ServerError OrderByInSubquery() {
    return Raise({1033, 16, 1, "42000", Scope::Batch,
                  "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, "
                  "and common table expressions, unless TOP, OFFSET or FOR XML is also specified."});
}

// The argument is the value the statement asked for; the maximum of 32767 is fixed in the text.
// Asking for 40000 gives "The value 40000 specified for the MAXRECURSION option exceeds the
// allowed maximum of 32767."
ServerError MaxRecursionTooLarge(std::string_view value) {
    return Raise({310, 16, 1, "42000", Scope::Batch,
                  "The value %1 specified for the MAXRECURSION option exceeds the allowed maximum of 32767."},
                 {value});
}

// Equality is allowed: DECIMAL(5,5) is valid by this rule and DECIMAL(5,6) is not.
ServerError ScaleOverPrecision() {
    return Raise({192, 16, 1, "42000", Scope::Batch, "The scale must be less than or equal to the precision."});
}

// The text begins with a small letter, as SQL Server's own does. It has no argument, so the same
// words serve for a procedure, a function and a trigger.
ServerError UseInModule() {
    return Raise({154, 16, 1, "42000", Scope::Batch,
                  "a USE database statement is not allowed in a procedure, function or trigger."});
}

// queries

ServerError SubqueryReturnsManyColumns() {
    // Concerns the number of columns and not of rows. EXISTS is exempt because it tests only
    // whether a row is there, so its select list can hold more than one expression.
    return Raise({116, 16, 1, "42000", Scope::Batch,
                  "Only one expression can be specified in the select list when the subquery is not "
                  "introduced with EXISTS."});
}

// After UNION, INTERSECT or EXCEPT only the combined columns are left to sort by. SELECT DISTINCT
// has a similar rule but a number of its own, 145, so the two cases cannot share one entry.
ServerError UnionOrderByNotSelected() {
    return Raise({104, 16, 1, "42000", Scope::Batch,
                  "ORDER BY items must appear in the select list if the statement contains a UNION, "
                  "INTERSECT or EXCEPT operator."});
}

// Once duplicates are removed, a column outside the select list could have several values for one
// remaining row, so there would be no single value to sort by.
ServerError DistinctOrderByNotSelected() {
    return Raise({145, 16, 1, "42000", Scope::Batch,
                  "ORDER BY items must appear in the select list if SELECT DISTINCT is specified."});
}

// Takes the position as text, as it takes no part in arithmetic here. With two items selected,
// ORDER BY 3 gives "The ORDER BY position number 3 is out of range of the number of items in the
// select list."
ServerError OrderByPositionOutOfRange(std::string_view position) {
    return Raise({108, 16, 1, "42000", Scope::Batch,
                  "The ORDER BY position number %1 is out of range of the number of items in the select "
                  "list."},
                 {position});
}

// One of three errors for the same grouping rule, which differ by the clause where the column
// stands: 8120 for the select list, 8121 for HAVING, 8127 for ORDER BY. The clause is in the fixed
// text, so choosing the factory chooses the clause.
ServerError NotGroupedInSelectList(std::string_view column) {
    return Raise({8120, 16, 1, "42000", Scope::Batch,
                  "Column '%1' is invalid in the select list because it is not contained in either an "
                  "aggregate function or the GROUP BY clause."},
                 {column});
}

ServerError NotGroupedInHaving(std::string_view column) {
    return Raise({8121, 16, 1, "42000", Scope::Batch,
                  "Column '%1' is invalid in the HAVING clause because it is not contained in either an "
                  "aggregate function or the GROUP BY clause."},
                 {column});
}

ServerError NotGroupedInOrderBy(std::string_view column) {
    return Raise({8127, 16, 1, "42000", Scope::Batch,
                  "Column '%1' is invalid in the ORDER BY clause because it is not contained in either an "
                  "aggregate function or the GROUP BY clause."},
                 {column});
}

// The column has no name, so its position stands in for one, and the position comes first: "2" and
// "d" give "No column name was specified for column 2 of 'd'."
ServerError UnnamedColumn(std::string_view number, std::string_view table) {
    return Raise({8155, 16, 1, "42000", Scope::Batch, "No column name was specified for column %1 of '%2'."},
                 {number, table});
}

// The text also explains the likely cause: a hint written in brackets after a table name without
// WITH looks like a call with arguments.
ServerError ParametersForNonFunction(std::string_view name) {
    return Raise({215, 16, 1, "42000", Scope::Batch,
                  "Parameters supplied for object '%1' which is not a function. If the parameters are "
                  "intended as a table hint, a WITH keyword is required."},
                 {name});
}

// The two collations are quoted by the text and the operation is not: "A", "B" and "equal to" give
// "Cannot resolve the collation conflict between "A" and "B" in the equal to operation."
ServerError CollationConflict(std::string_view left, std::string_view right, std::string_view operation) {
    return Raise({468, 16, 1, "42000", Scope::Batch,
                  "Cannot resolve the collation conflict between \"%1\" and \"%2\" in the %3 operation."},
                 {left, right, operation});
}

// For one operand whose type does not suit the operator; OperandTypeClash is for two types that do
// not suit each other. The operator's name goes in as words: "bit" and "sum" give "Operand data
// type bit is invalid for sum operator."
ServerError OperandTypeInvalid(std::string_view type, std::string_view operation) {
    return Raise({8117, 16, 1, "42000", Scope::Batch, "Operand data type %1 is invalid for %2 operator."},
                 {type, operation});
}

// Has SQLSTATE 22005 where the neighbouring type error has 42000, and the text ends with the
// second type and no full stop.
ServerError OperandTypeClash(std::string_view type, std::string_view other) {
    return Raise({206, 16, 1, "22005", Scope::Batch, "Operand type clash: %1 is incompatible with %2"}, {type, other});
}

// The 1 after "parameter" is literal text and not a place for an argument, because no % stands
// before it. The entry therefore fits only a fault in a function's first parameter.
ServerError InvalidFunctionParameter(std::string_view function) {
    return Raise({1023, 16, 1, "42000", Scope::Batch, "Invalid parameter 1 specified for %1."}, {function});
}

// The bad option comes first and the function second: "foo" and "dateadd" give "'foo' is not a
// recognized dateadd option."
ServerError NotAFunctionOption(std::string_view part, std::string_view function) {
    return Raise({155, 16, 1, "42000", Scope::Batch, "'%1' is not a recognized %2 option."}, {part, function});
}

// Gives the same number and the same words as NotAFunctionOption called with "datediff", so a
// change to one wording has to be made in both.
ServerError NotADatediffOption(std::string_view part) {
    return Raise({155, 16, 1, "42000", Scope::Batch, "'%1' is not a recognized datediff option."}, {part});
}

// variables and parameters of a batch

ServerError ScalarVariableNotDeclared(std::string_view name) {
    // The name includes its @, since the text adds quotes only: "@x" gives "Must declare the
    // scalar variable "@x"."
    return Raise({137, 16, 1, "42000", Scope::Batch, "Must declare the scalar variable \"%1\"."}, {name});
}

// Here the name stands in single quotes while the undeclared-variable error uses double ones.
// Clients and tests that compare the text exactly depend on such details.
ServerError VariableAlreadyDeclared(std::string_view name) {
    return Raise({134, 16, 1, "42000", Scope::Batch,
                  "The variable name '%1' has already been declared. Variable names must be unique within "
                  "a query batch or stored procedure."},
                 {name});
}

// Concerns a SELECT that does both at once, such as SELECT @a = x, y: one item assigns and the
// other would return a column to the client.
ServerError AssignmentWithRetrieval() {
    return Raise({141, 16, 1, "42000", Scope::Batch,
                  "A SELECT statement that assigns a value to a variable must not be combined with "
                  "data-retrieval operations."});
}

// SQLSTATE 07002 is ODBC's code for a wrong count of parameters. It sets this apart from
// ParameterMissing, which reports a missing argument of a procedure with number 201 and SQLSTATE
// 42000.
ServerError ParameterizedQueryMissing(std::string_view parameter) {
    return Raise({8178, 16, 1, "07002", Scope::Batch,
                  "The parameterized query expects the parameter '%1', which was not supplied."},
                 {parameter});
}

// The text equals that of TooManyArguments for "sp_executesql", and the number 8144 is the same;
// the SQLSTATE differs, 07002 here and 42000 there. Replacing this by a call of the other would
// change what an ODBC client sees.
ServerError ExecuteSqlTooManyArguments() {
    return Raise(
        {8144, 16, 1, "07002", Scope::Batch, "Procedure or function sp_executesql has too many arguments specified."});
}

// The value is shown as the statement gave it: "xyz" gives "SET DATEFORMAT date order 'xyz' is
// invalid."
ServerError InvalidDateformat(std::string_view value) {
    return Raise({2741, 16, 1, "42000", Scope::Batch, "SET DATEFORMAT date order '%1' is invalid."}, {value});
}

// data statements

ServerError InsertValuesMismatch() {
    // Names neither table nor column, as the counts or names as a whole do not fit. One entry
    // covers both too many and too few values.
    return Raise({213, 16, 1, "42000", Scope::Batch,
                  "Column name or number of supplied values does not match table definition."});
}

ServerError IdentityInsertOff(std::string_view table) {
    return Raise({544, 16, 1, "42000", Scope::Batch,
                  "Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is "
                  "set to OFF."},
                 {table});
}

// Takes the column, while IdentityInsertOff takes the table. An update has no counterpart to
// IDENTITY_INSERT, so this text offers no setting to change.
ServerError CannotUpdateIdentity(std::string_view column) {
    return Raise({8102, 16, 1, "42000", Scope::Batch, "Cannot update identity column '%1'."}, {column});
}

// Truncation and dropping each have their own number, 4712 and 3726, though the obstacle is the
// same foreign key. The argument is the referenced table, not the one that holds the key.
ServerError TruncateReferencedTable(std::string_view table) {
    return Raise({4712, 16, 1, "42000", Scope::Batch,
                  "Cannot truncate table '%1' because it is being referenced by a FOREIGN KEY constraint."},
                 {table});
}

ServerError DropReferencedObject(std::string_view name) {
    return Raise({3726, 16, 1, "42000", Scope::Batch,
                  "Could not drop object '%1' because it is referenced by a FOREIGN KEY constraint."},
                 {name});
}

// constraints: these end only their statement

ServerError NullNotAllowed(std::string_view column, std::string_view table, std::string_view statement) {
    // Takes the column before the table, and the statement's verb last, where it starts a
    // sentence: "a", "T" and "INSERT" give "Cannot insert the value NULL into column 'a', table
    // 'T'; column does not allow nulls. INSERT fails."
    return Raise({515, 16, 1, "23000", Scope::Statement,
                  "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. "
                  "%3 fails."},
                 {column, table, statement});
}

// Here the table comes before the column, the reverse of NullNotAllowed. The value is the
// shortened one, as the text calls it the truncated value; this factory does no cutting.
ServerError StringTruncated(std::string_view table, std::string_view column, std::string_view value) {
    return Raise({2628, 16, 1, "22001", Scope::Statement,
                  "String or binary data would be truncated in table '%1', column '%2'. Truncated value: "
                  "'%3'."},
                 {table, column, value});
}

// For a unique index; DuplicateKey is for a constraint. Nothing separates %3 from the full stop
// before it, so the value must be a whole sentence with a leading blank, such as " The duplicate
// key value is (5).", or be empty, which ends the text at the index name.
ServerError DuplicateKeyRow(std::string_view object, std::string_view index, std::string_view value) {
    return Raise({2601, 14, 1, "23000", Scope::Statement,
                  "Cannot insert duplicate key row in object '%1' with unique index '%2'.%3"},
                 {object, index, value});
}

// The kind is the constraint's type in words, printed without quotes: "PRIMARY KEY" and "PK_T"
// give "Violation of PRIMARY KEY constraint 'PK_T'." As in DuplicateKeyRow, the last argument
// follows a full stop directly and brings its own blank, or is empty.
ServerError DuplicateKey(std::string_view kind, std::string_view name, std::string_view object,
                         std::string_view value) {
    return Raise({2627, 14, 1, "23000", Scope::Statement,
                  "Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.%4"},
                 {kind, name, object, value});
}

// The side that holds the foreign key: a row points to a key that is not there. The column is
// required and goes in bare, because the text has the word and the quotes around it, unlike the
// other conflict errors that take a whole column clause.
ServerError ForeignKeyConflict(std::string_view statement, std::string_view name, std::string_view database,
                               std::string_view table, std::string_view column) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The %1 statement conflicted with the FOREIGN KEY constraint \"%2\". The conflict "
                  "occurred in database \"%3\", table \"dbo.%4\", column '%5'."},
                 {statement, name, database, table, column});
}

// The referenced side: rows elsewhere still point to the key being removed or changed. %5 stands
// between the closing quote and the full stop, so the column argument is a clause such as ",
// column 'a'" or empty. The table is given without its schema, as the text adds "dbo."
ServerError ReferenceConflict(std::string_view statement, std::string_view name, std::string_view database,
                              std::string_view table, std::string_view column) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The %1 statement conflicted with the REFERENCE constraint \"%2\". The conflict occurred "
                  "in database \"%3\", table \"dbo.%4\"%5."},
                 {statement, name, database, table, column});
}

// For a conflict whose constraint is not known by name. With the name gone the places move up: the
// database is %2 here and %3 in ReferenceConflict, so the two argument lists are not
// interchangeable.
ServerError ReferenceConflictUnnamed(std::string_view statement, std::string_view database, std::string_view table) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The %1 statement conflicted with the REFERENCE constraint. The conflict occurred in "
                  "database \"%2\", table \"dbo.%3\"."},
                 {statement, database, table});
}

// The column clause may be left empty, which suits a condition that does not belong to one column:
// "INSERT", "CK", "D", "T" and "" end in "table "dbo.T"."; with ", column 'a'" the clause comes
// before the full stop.
ServerError CheckConflict(std::string_view statement, std::string_view name, std::string_view database,
                          std::string_view table, std::string_view column) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The %1 statement conflicted with the CHECK constraint \"%2\". The conflict occurred in "
                  "database \"%3\", table \"dbo.%4\"%5."},
                 {statement, name, database, table, column});
}

// The verb is fixed and the constraint's kind varies, the reverse of the factories above. So the
// first argument is a kind, "CHECK" or "REFERENCE", and a verb passed there would print
// "conflicted with the UPDATE constraint".
ServerError UpdateConflict(std::string_view kind, std::string_view name, std::string_view database,
                           std::string_view table, std::string_view column) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The UPDATE statement conflicted with the %1 constraint \"%2\". The conflict occurred in "
                  "database \"%3\", table \"dbo.%4\"%5."},
                 {kind, name, database, table, column});
}

// For rows already in the table that break a key being added. The column is a clause with its own
// comma and quotes, or empty, while ForeignKeyConflict takes the bare column name.
ServerError AlterForeignKeyConflict(std::string_view name, std::string_view database, std::string_view table,
                                    std::string_view column) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The ALTER TABLE statement conflicted with the FOREIGN KEY constraint \"%1\". The "
                  "conflict occurred in database \"%2\", table \"dbo.%3\"%4."},
                 {name, database, table, column});
}

// Takes the same four arguments in the same order as AlterForeignKeyConflict. Like the other
// conflicts of this group it has number 547, so the number says only that a constraint was broken;
// which one stands in the text.
ServerError AlterCheckConflict(std::string_view name, std::string_view database, std::string_view table,
                               std::string_view column) {
    return Raise({547, 16, 1, "23000", Scope::Statement,
                  "The ALTER TABLE statement conflicted with the CHECK constraint \"%1\". The conflict "
                  "occurred in database \"%2\", table \"dbo.%3\"%4."},
                 {name, database, table, column});
}

// This entry has Scope::Batch, unlike the constraint errors above it. The brackets around %3 are
// in the text, so the value comes bare: "5" gives "The duplicate key value is (5)."
ServerError UniqueIndexDuplicate(std::string_view table, std::string_view index, std::string_view value) {
    return Raise({1505, 16, 1, "23000", Scope::Batch,
                  "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the "
                  "object name 'dbo.%1' and the index name '%2'. The duplicate key value is (%3)."},
                 {table, index, value});
}

// conversions and arithmetic

ServerError DateOutOfRange(std::string_view type) {
    // The source type is fixed as varchar and only the target varies. It means a date that can be
    // read but does not exist or fit; text that cannot be read as a date is DateConversionFailed.
    return Raise({242, 16, 1, "42000", Scope::Batch,
                  "The conversion of a varchar data type to a %1 data type resulted in an out-of-range "
                  "value."},
                 {type});
}

// Not even CAST or CONVERT helps here. ImplicitConversionNotAllowed is the milder case, where its
// text sends the user to CONVERT, so mixing them up would give advice that cannot work.
ServerError ExplicitConversionNotAllowed(std::string_view from, std::string_view to) {
    return Raise({529, 16, 1, "42000", Scope::Batch, "Explicit conversion from data type %1 to %2 is not allowed."},
                 {from, to});
}

ServerError ImplicitConversionNotAllowed(std::string_view from, std::string_view to) {
    return Raise({257, 16, 1, "42000", Scope::Batch,
                  "Implicit conversion from data type %1 to %2 is not allowed. Use the CONVERT function to "
                  "run this query."},
                 {from, to});
}

// Shows the value between its two types: "varchar", "abc" and "int" give "Conversion failed when
// converting the varchar value 'abc' to data type int." The two type names are printed without
// quotes.
ServerError ConversionFailed(std::string_view source, std::string_view value, std::string_view type) {
    return Raise(
        {245, 16, 1, "22018", Scope::Batch, "Conversion failed when converting the %1 value '%2' to data type %3."},
        {source, value, type});
}

// Has Scope::Statement, while the conversion errors around it have Scope::Batch. The source is a
// word for what was converted: "expression" and "int" give "Arithmetic overflow error converting
// expression to data type int."
ServerError ArithmeticOverflowFrom(std::string_view source, std::string_view type) {
    return Raise({8115, 16, 1, "22003", Scope::Statement, "Arithmetic overflow error converting %1 to data type %2."},
                 {source, type});
}

// Names the two types and not the value, so it is the choice where the value is not to be shown or
// is not at hand. ConversionFailed is the one that shows it.
ServerError DataTypeConversionError(std::string_view from, std::string_view to) {
    return Raise({8114, 16, 1, "22018", Scope::Batch, "Error converting data type %1 to %2."}, {from, to});
}

// The target type is part of the text and the failing value is not shown. The SQLSTATE 22018 is
// the same as in ConversionFailed, so ODBC clients see both as a bad value for a cast.
ServerError UniqueidentifierConversionFailed() {
    return Raise({8169, 16, 1, "22018", Scope::Batch,
                  "Conversion failed when converting from a character string to uniqueidentifier."});
}

// SQLSTATE 22007 means a badly formed date or time. DateOutOfRange has 42000 and another number,
// so a client can tell unreadable text from an impossible date.
ServerError DateConversionFailed() {
    return Raise({241, 16, 1, "22007", Scope::Batch,
                  "Conversion failed when converting date and/or time from character string."});
}

// Three names without quotes, in the order part, function, type: "hour", "dateadd" and "date" give
// "The datepart hour is not supported by date function dateadd for data type date."
ServerError DatepartNotSupported(std::string_view part, std::string_view function, std::string_view type) {
    return Raise(
        {9810, 16, 1, "42000", Scope::Batch, "The datepart %1 is not supported by date function %2 for data type %3."},
        {part, function, type});
}

// The argument is the type of the date and not a column's name, though the text says column:
// "datetime" gives "Adding a value to a 'datetime' column caused an overflow."
ServerError DateAddOverflow(std::string_view type) {
    return Raise({517, 16, 1, "22008", Scope::Batch, "Adding a value to a '%1' column caused an overflow."}, {type});
}

// The result of datediff is an int, so the count of parts between two dates can be too large even
// if both dates are valid. The text therefore advises a coarser part, such as minute instead of
// second.
ServerError DatediffOverflow() {
    return Raise({535, 16, 1, "22003", Scope::Batch,
                  "The datediff function resulted in an overflow. The number of dateparts separating two "
                  "date/time instances is too large. Try to use datediff with a less precise datepart."});
}

// The direction is fixed in the text, from datetime to character string. The style is a number
// given as text and opens the sentence: "999" gives "999 is not a valid style number when
// converting from datetime to a character string."
ServerError InvalidDateStyle(std::string_view style) {
    return Raise({281, 16, 1, "42000", Scope::Batch,
                  "%1 is not a valid style number when converting from datetime to a character string."},
                 {style});
}

ServerError InvalidFloatingPointOperation() {
    return Raise({3623, 16, 1, "42000", Scope::Batch, "An invalid floating point operation occurred."});
}

// Ends only the statement, so a batch can go on after it, unlike InvalidFloatingPointOperation
// just above, which has Scope::Batch. SQLSTATE 22012 is the standard's code for division by zero.
ServerError DivideByZero() {
    return Raise({8134, 16, 1, "22012", Scope::Statement, "Divide by zero error encountered."});
}

// Four arguments, and the two numbers are the first and the last: "9000", "column", "c" and "8000"
// give "The size (9000) given to the column 'c' exceeds the maximum allowed for any data type
// (8000)."
ServerError SizeTooLarge(std::string_view size, std::string_view kind, std::string_view name, std::string_view limit) {
    return Raise({131, 16, 1, "42000", Scope::Batch,
                  "The size (%1) given to the %2 '%3' exceeds the maximum allowed for any data type (%4)."},
                 {size, kind, name, limit});
}

// Names the function and not the bad length, as the length is often computed: "LEFT" gives
// "Invalid length parameter passed to the LEFT function."
ServerError InvalidLengthParameter(std::string_view function) {
    return Raise({536, 16, 1, "42000", Scope::Batch, "Invalid length parameter passed to the %1 function."},
                 {function});
}

// The argument is what stood after ESCAPE, shown in double quotes whatever its length. LIKE takes
// a single character there, so "ab" is an example of an invalid one.
ServerError InvalidEscapeCharacter(std::string_view escape) {
    return Raise(
        {506, 16, 1, "42000", Scope::Batch, "The invalid escape character \"%1\" was specified in a LIKE predicate."},
        {escape});
}

ServerError InvalidCollation(std::string_view name) {
    return Raise({448, 16, 1, "42000", Scope::Batch, "Invalid collation '%1'."}, {name});
}

// table definitions

ServerError IdentityColumnType(std::string_view column) {
    // One text covers the three rules for an identity column: an integer type or a decimal, a
    // scale of 0, and no NULL. The caller need not say which rule was broken, only which column.
    return Raise({2749, 16, 1, "42000", Scope::Batch,
                  "Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or "
                  "numeric with a scale of 0, and constrained to be nonnullable."},
                 {column});
}

// Says "in this context" without naming it, so the entry fits wherever a table definition or a
// statement takes only a scalar expression.
ServerError SubqueryNotAllowed() {
    return Raise({1046, 16, 1, "42000", Scope::Batch,
                  "Subqueries are not allowed in this context. Only scalar expressions are allowed."});
}

ServerError VariableInTableDefinition() {
    return Raise({1049, 16, 1, "42000", Scope::Batch,
                  "Variables are not allowed in the ALTER TABLE or CREATE TABLE statement."});
}

// A CHECK written with a column may read that column alone; one written for the table may read
// several. The column is the one that carries the constraint, not the other one that it refers to.
ServerError CheckReferencesOtherColumn(std::string_view column, std::string_view table) {
    return Raise({8141, 16, 1, "42000", Scope::Batch,
                  "Column CHECK constraint for column '%1' references another column, table '%2'."},
                 {column, table});
}

// The table is the one that holds the key, which the text calls the referencing table. The order
// is key, column, table; ForeignKeyInvalidTable below instead takes the key and the referenced
// table.
ServerError ForeignKeyInvalidColumn(std::string_view key, std::string_view column, std::string_view table) {
    return Raise({1769, 16, 1, "42000", Scope::Batch,
                  "Foreign key '%1' references invalid column '%2' in referencing table '%3'."},
                 {key, column, table});
}

ServerError DefaultOnInvalidColumn(std::string_view column, std::string_view table) {
    return Raise(
        {1752, 16, 1, "42000", Scope::Batch, "Column '%1' in table '%2' is invalid for creating a default constraint."},
        {column, table});
}

ServerError ColumnNotInTarget(std::string_view column) {
    return Raise({1911, 16, 1, "42000", Scope::Batch, "Column name '%1' does not exist in the target table or view."},
                 {column});
}

ServerError ForeignKeyInvalidTable(std::string_view key, std::string_view table) {
    return Raise({1767, 16, 1, "42000", Scope::Batch, "Foreign key '%1' references invalid table '%2'."}, {key, table});
}

// A key that names no referenced columns means the other table's primary key, so it fails if that
// table has none. Where the columns are named and match no key, ForeignKeyNoCandidateKey applies.
ServerError ForeignKeyWithoutPrimaryKey(std::string_view key, std::string_view table) {
    return Raise({1773, 16, 1, "42000", Scope::Batch,
                  "Foreign key '%1' has implicit reference to object '%2' which does not have a primary "
                  "key defined on it."},
                 {key, table});
}

// Raised for a mismatch such as FOREIGN KEY (a, b) REFERENCES T (x), two columns against one. The
// columns are paired by position, so the counts must agree before the names can be compared.
ServerError ForeignKeyColumnCount(std::string_view table) {
    return Raise({8139, 16, 1, "42000", Scope::Batch,
                  "Number of referencing columns in foreign key differs from number of referenced columns, "
                  "table '%1'."},
                 {table});
}

// The table comes first and the key second, the reverse of ForeignKeyWithoutPrimaryKey. The table
// is given without its schema, as the text puts "dbo." before it.
ServerError ForeignKeyNoCandidateKey(std::string_view table, std::string_view key) {
    return Raise({1776, 16, 1, "42000", Scope::Batch,
                  "There are no primary or candidate keys in the referenced table 'dbo.%1' that match the "
                  "referencing column list in the foreign key '%2'."},
                 {table, key});
}

ServerError DuplicateColumnInTable(std::string_view column, std::string_view table) {
    return Raise({2705, 16, 1, "42000", Scope::Batch,
                  "Column names in each table must be unique. Column name '%1' in table '%2' is specified "
                  "more than once."},
                 {column, table});
}

// Compare IdentityColumnType: that one rejects a single column, this one the table as a whole, so
// the argument here is the table's name.
ServerError MultipleIdentityColumns(std::string_view table) {
    return Raise({2744, 16, 1, "42000", Scope::Batch,
                  "Multiple identity columns specified for table '%1'. Only one identity column per table "
                  "is allowed."},
                 {table});
}

ServerError PrimaryKeyOnNullable(std::string_view table) {
    return Raise(
        {8111, 16, 1, "42000", Scope::Batch, "Cannot define PRIMARY KEY constraint on nullable column in table '%1'."},
        {table});
}

// Number 8110 is for a key added to an existing table or given twice, and PrimaryKeyAlreadyDefined
// reports the same state with 1779. They are separate entries because SQL Server has both numbers.
ServerError MultiplePrimaryKeys(std::string_view table) {
    return Raise({8110, 16, 1, "42000", Scope::Batch, "Cannot add multiple PRIMARY KEY constraints to table '%1'."},
                 {table});
}

ServerError ConstraintNotFound(std::string_view name) {
    return Raise({4917, 16, 1, "42000", Scope::Batch, "Constraint '%1' does not exist."}, {name});
}

// The name exists but belongs to another kind of object, whereas ConstraintNotFound means that
// nothing has that name. The lookup therefore has to come before the choice between the two.
ServerError NotAConstraint(std::string_view name) {
    return Raise({3728, 16, 1, "42000", Scope::Batch, "'%1' is not a constraint."}, {name});
}

// The table is the one whose foreign key points here, not the one that owns the constraint:
// "PK_A", "B" and "FK_B" mean that FK_B in table B still needs PK_A.
ServerError ConstraintReferenced(std::string_view constraint, std::string_view table, std::string_view key) {
    return Raise({3725, 16, 1, "42000", Scope::Batch,
                  "The constraint '%1' is being referenced by table '%2', foreign key constraint '%3'."},
                 {constraint, table, key});
}

ServerError DropColumnMissing(std::string_view column, std::string_view table) {
    return Raise({4924, 16, 1, "42000", Scope::Batch,
                  "ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'."},
                 {column, table});
}

// The first argument has to hold the kind and the quoted name together, because the text adds only
// "The": "object 'CK_T'" and "a" give "The object 'CK_T' is dependent on column 'a'."
ServerError DependsOnColumn(std::string_view what, std::string_view column) {
    return Raise({5074, 16, 1, "42000", Scope::Batch, "The %1 is dependent on column '%2'."}, {what, column});
}

// Takes the column and then the table, as DropColumnMissing does. It is the limit case of
// dropping: with two data columns one can go, with one it cannot.
ServerError DropOnlyColumn(std::string_view column, std::string_view table) {
    return Raise({4923, 16, 1, "42000", Scope::Batch,
                  "ALTER TABLE DROP COLUMN failed because '%1' is the only data column in table '%2'. A "
                  "table must have at least one data column."},
                 {column, table});
}

// An existing row needs some value for the new column. NULL, a default or an identity supplies
// one, and an empty table has no rows to fill, which is why the text lists these four ways out.
ServerError ColumnCannotBeAdded(std::string_view column, std::string_view table) {
    return Raise({4901, 16, 1, "42000", Scope::Batch,
                  "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT "
                  "definition specified, or the column being added is an identity or timestamp column, or "
                  "alternatively if none of the previous conditions are satisfied the table must be empty "
                  "to allow addition of this column. Column '%1' cannot be added to non-empty table '%2' "
                  "because it does not satisfy these conditions."},
                 {column, table});
}

ServerError PrimaryKeyAlreadyDefined(std::string_view table) {
    return Raise({1779, 16, 1, "42000", Scope::Batch, "Table '%1' already has a primary key defined on it."}, {table});
}

ServerError DefaultAlreadyBound() {
    return Raise({1781, 16, 1, "42000", Scope::Batch, "Column already has a DEFAULT bound to it."});
}

// The argument is the name that was found in the expression, usually a column's.
// DefaultNotConstant has no such name to show, so it has no argument.
ServerError ColumnNameInDefault(std::string_view name) {
    return Raise({128, 16, 1, "42000", Scope::Batch,
                  "The name \"%1\" is not permitted in this context. Valid expressions are constants, "
                  "constant expressions, and (in some contexts) variables. Column names are not permitted."},
                 {name});
}

// Has number 0 and an empty SQLSTATE, unlike the other table-definition errors here, so a client
// can tell it only by its text.
ServerError DefaultNotConstant() {
    return Raise({0, 16, 1, "", Scope::Batch, "Defaults must be constants or functions without variables."});
}

// indexes

ServerError IndexNotFound(std::string_view index, std::string_view table) {
    // The index comes first and the table second, without its schema: "IX" and "T" give "Could not
    // find any index named 'IX' for table 'dbo.T'."
    return Raise({7999, 16, 1, "42000", Scope::Batch, "Could not find any index named '%1' for table 'dbo.%2'."},
                 {index, table});
}

ServerError IndexAlreadyExists(std::string_view index, std::string_view table) {
    return Raise({1913, 16, 1, "42000", Scope::Batch,
                  "The operation failed because an index or statistics with name '%1' already exists on "
                  "table 'dbo.%2'."},
                 {index, table});
}

ServerError DuplicateIndexColumn(std::string_view column) {
    return Raise({1909, 16, 1, "42000", Scope::Batch,
                  "Cannot use duplicate column names in index. Column name '%1' listed more than once."},
                 {column});
}

// The table comes first here, unlike the two index errors above. The second argument is the
// clustered index that already exists, since that is the one the text tells the user to drop, and
// not the one being created.
ServerError SecondClusteredIndex(std::string_view table, std::string_view existing) {
    return Raise({1902, 16, 1, "42000", Scope::Batch,
                  "Cannot create more than one clustered index on table 'dbo.%1'. Drop the existing "
                  "clustered index '%2' before creating another."},
                 {table, existing});
}

ServerError FilteredIndexWhere(std::string_view index, std::string_view table) {
    return Raise(
        {10609, 16, 1, "42000", Scope::Batch, "Incorrect WHERE clause for filtered index '%1' on table 'dbo.%2'."},
        {index, table});
}

// An index name is unique only within its table, so DROP INDEX has to say which table is meant.
// There is nothing to name in the message, hence no argument.
ServerError DropIndexNeedsTable() {
    return Raise({159, 16, 1, "42000", Scope::Batch,
                  "Must specify the table name and index name for the DROP INDEX statement."});
}

// The kind is printed without quotes before the word "constraint": "PK_T" and "PRIMARY KEY" end in
// "It is being used for PRIMARY KEY constraint enforcement." Such an index goes away with its
// constraint.
ServerError ConstraintIndexDrop(std::string_view index, std::string_view kind) {
    return Raise({3723, 16, 1, "42000", Scope::Batch,
                  "An explicit DROP INDEX is not allowed on index '%1'. It is being used for %2 constraint "
                  "enforcement."},
                 {index, kind});
}

// transactions, RAISERROR and THROW

ServerError CommitWithoutBegin() {
    // The commit and the rollback each have a number, 3902 and 3903, so a caller can tell which
    // statement had no open transaction without reading the text.
    return Raise(
        {3902, 16, 1, "42000", Scope::Batch, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."});
}

ServerError RollbackWithoutBegin() {
    return Raise({3903, 16, 1, "42000", Scope::Batch,
                  "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."});
}

// The count from before the call comes first: with one BEGIN left open inside a procedure called
// at count 0, "0" and "1" are passed. SQLSTATE 25000 stands for an invalid transaction state.
ServerError TransactionCountMismatch(std::string_view previous, std::string_view current) {
    return Raise({266, 16, 1, "25000", Scope::Batch,
                  "Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT "
                  "statements. Previous count = %1, current count = %2."},
                 {previous, current});
}

ServerError RaiserrorWithLogNotAllowed() {
    return Raise({2778, 16, 1, "42000", Scope::Statement,
                  "Only System Administrator can specify WITH LOG option for RAISERROR command."});
}

// The limit of 18 is part of the text: 18 itself is allowed to all, 19 is not. Like
// RaiserrorWithLogNotAllowed this ends only the statement, whereas InvalidRaiserrorNumber below
// ends the batch.
ServerError RaiserrorSeverityNotAllowed() {
    return Raise({2754, 16, 1, "42000", Scope::Statement,
                  "Error severity levels greater than 18 can only be specified by members of the sysadmin "
                  "role, using the WITH LOG option."});
}

// RAISERROR excludes 50000, and THROW allows it: for 50000 this text fits and that of
// ThrowNumberOutOfRange does not. The two statements therefore need separate range checks and
// separate entries.
ServerError InvalidRaiserrorNumber(std::string_view number) {
    return Raise({2732, 16, 1, "42000", Scope::Batch,
                  "Error number %1 is invalid. The number must be from 13000 through 2147483647 and it "
                  "cannot be 50000."},
                 {number});
}

// THROW alone raises the caught error again, so outside a CATCH block there is nothing to raise.
// THROW with parameters is not covered by this rule.
ServerError ThrowOutsideCatch() {
    return Raise(
        {10704, 16, 1, "42000", Scope::Batch, "THROW without parameters should be used inside a CATCH block."});
}

ServerError ThrowNumberOutOfRange(std::string_view number) {
    return Raise({35100, 16, 1, "42000", Scope::Batch,
                  "Error number %1 in the THROW statement is outside the valid range. Specify an error "
                  "number in the valid range of 50000 to 2147483647."},
                 {number});
}

// cursors

ServerError CursorNotFound(std::string_view name) {
    // Says that the name is unknown. A cursor that is declared but has not been opened is a
    // different state, reported by CursorNotOpen.
    return Raise({16916, 16, 1, "42000", Scope::Batch, "A cursor with the name '%1' does not exist."}, {name});
}

ServerError CursorAlreadyExists(std::string_view name) {
    return Raise({16915, 16, 1, "42000", Scope::Batch, "A cursor with the name '%1' already exists."}, {name});
}

ServerError CursorAlreadyOpen() {
    return Raise({16905, 16, 1, "42000", Scope::Batch, "The cursor is already open."});
}

ServerError CursorNotOpen() {
    return Raise({16917, 16, 1, "42000", Scope::Batch, "Cursor is not open."});
}

ServerError CursorReadOnly() {
    return Raise({16929, 16, 1, "42000", Scope::Batch, "The cursor is READ ONLY."});
}

// Applies where there is no current row, for example after a fetch beyond the last one, so a
// statement that works on the cursor's row has nothing to act on.
ServerError CursorRowNotFetched() {
    return Raise({16930, 16, 1, "42000", Scope::Batch, "The requested row is not in the fetch buffer."});
}

// Has number 0 and no SQLSTATE, unlike the cursor errors above. Both more and fewer variables than
// columns come under the same text.
ServerError CursorFetchIntoMismatch() {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "Cursorfetch: The number of variables declared in the INTO list must match that of "
                  "selected columns."});
}

// The table is the one the UPDATE or DELETE names and the cursor is the one in its WHERE CURRENT
// OF. The order matters, as both are plain names: swapped, the text would still read well but say
// the wrong thing.
ServerError CursorTargetMismatch(std::string_view table, std::string_view cursor) {
    return Raise(
        {0, 16, 1, "", Scope::Batch, "The target object '%1' of the DML statement is not the table of cursor '%2'."},
        {table, cursor});
}

// stored code

ServerError SideEffectInFunction(std::string_view what) {
    // The argument is the statement or operator that would change something outside the function:
    // "INSERT" gives "Invalid use of a side-effecting operator 'INSERT' within a function."
    return Raise(
        {443, 16, 1, "42000", Scope::Batch, "Invalid use of a side-effecting operator '%1' within a function."},
        {what});
}

// Concerns a SELECT whose rows would go to the client. One that assigns to variables returns no
// rows, so this text does not describe it.
ServerError SelectInFunction() {
    return Raise({444, 16, 1, "42000", Scope::Batch,
                  "Select statements included within a function cannot return data to a client."});
}

ServerError FunctionMustEndWithReturn() {
    return Raise({455, 16, 1, "42000", Scope::Batch,
                  "The last statement included within a function must be a return statement."});
}

// The limit of 32 is written in the text and must stay equal to the depth the caller allows. It
// counts nested calls; the rounds of a recursive query have MaximumRecursionExhausted.
ServerError NestingLevelExceeded() {
    return Raise({217, 16, 1, "42000", Scope::Batch,
                  "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."});
}

// Ends only the statement. The limit is an argument because a query can set its own with
// MAXRECURSION: "100" gives "The maximum recursion 100 has been exhausted before statement
// completion."
ServerError MaximumRecursionExhausted(std::string_view limit) {
    return Raise({530, 16, 1, "42000", Scope::Statement,
                  "The statement terminated. The maximum recursion %1 has been exhausted before statement "
                  "completion."},
                 {limit});
}

// The argument is the position of the first parameter that breaks the rule, as text. In a call
// such as p @a = 1, 2 it is "2", because the second value comes after a named one.
ServerError NamedParametersMustFollow(std::string_view number) {
    return Raise({119, 16, 1, "42000", Scope::Batch,
                  "Must pass parameter number %1 and subsequent parameters as '@name = value'. After the "
                  "form '@name = value' has been used, all subsequent parameters must be passed in the "
                  "form '@name = value'."},
                 {number});
}

ServerError TooManyArguments(std::string_view procedure) {
    return Raise({8144, 16, 1, "42000", Scope::Batch, "Procedure or function %1 has too many arguments specified."},
                 {procedure});
}

// The parameter comes first here, but second in ParameterMissing below. Both are printed without
// quotes: "@x" and "p" give "@x is not a parameter for procedure p."
ServerError NotAParameter(std::string_view parameter, std::string_view procedure) {
    return Raise({8145, 16, 1, "42000", Scope::Batch, "%1 is not a parameter for procedure %2."},
                 {parameter, procedure});
}

ServerError ParameterMissing(std::string_view procedure, std::string_view parameter) {
    return Raise({201, 16, 1, "42000", Scope::Batch,
                  "Procedure or function '%1' expects parameter '%2', which was not supplied."},
                 {procedure, parameter});
}

// The form of ParameterMissing for a case where the parameter's name is not given; it has the same
// number 201. An empty name passed to the other one would print "expects parameter ''".
ServerError ParameterNotSupplied(std::string_view procedure) {
    return Raise(
        {201, 16, 1, "42000", Scope::Batch, "Procedure or function '%1' expects parameter which was not supplied."},
        {procedure});
}

// The argument is the formal parameter's name with its @. The caller asked for OUTPUT and the
// procedure did not declare it; the opposite case, a constant given with OUTPUT, is
// OutputOfConstant.
ServerError NotAnOutputParameter(std::string_view parameter) {
    return Raise({8162, 16, 1, "42000", Scope::Batch,
                  "The formal parameter \"%1\" was not declared as an OUTPUT parameter, but the actual "
                  "parameter passed in requested output."},
                 {parameter});
}

ServerError OutputOfConstant() {
    return Raise({179, 16, 1, "42000", Scope::Batch,
                  "Cannot use the OUTPUT option when passing a constant to a stored procedure."});
}

ServerError InsufficientArguments(std::string_view procedure) {
    return Raise({313, 16, 1, "42000", Scope::Batch,
                  "An insufficient number of arguments were supplied for the procedure or function %1."},
                 {procedure});
}

// The number is the column's position as text, since it has no name: "3" ends in "no column name
// was specified for column 3." UnnamedColumn reports the same for a derived table, under another
// number.
ServerError ViewColumnUnnamed(std::string_view number) {
    return Raise({4511, 16, 1, "42000", Scope::Batch,
                  "Create View or Function failed because no column name was specified for column %1."},
                 {number});
}

ServerError ViewColumnDuplicate(std::string_view column, std::string_view function) {
    return Raise({4506, 16, 1, "42000", Scope::Batch,
                  "Column names in each view or function must be unique. Column name '%1' in view or "
                  "function '%2' is specified more than once."},
                 {column, function});
}

ServerError RenameAmbiguous(std::string_view type) {
    return Raise({15248, 16, 1, "42000", Scope::Batch,
                  "Either the parameter @objname is ambiguous or the claimed @objtype (%1) is wrong."},
                 {type});
}

// Takes the new name and the kind of thing that already bears it. The kind is printed without
// quotes: "T2" and "object" give "The new name 'T2' is already in use as a object name", the
// article being fixed.
ServerError RenameDuplicate(std::string_view name, std::string_view type) {
    return Raise({15335, 16, 1, "42000", Scope::Batch,
                  "Error: The new name '%1' is already in use as a %2 name and would cause a duplicate "
                  "that is not permitted."},
                 {name, type});
}

ServerError DefinitionUnreadable(std::string_view name) {
    return Raise({0, 16, 1, "", Scope::Batch, "The definition of '%1' cannot be read."}, {name});
}

// rights, logins and principals

ServerError DatabasePermissionDenied(std::string_view permission, std::string_view database) {
    // Permission errors have class 14, the class SQL Server uses for lack of rights, and end only
    // their statement. The permission is printed first and without quotes, so it opens the
    // sentence: "CREATE TABLE permission denied in database 'D'."
    return Raise({262, 14, 1, "42000", Scope::Statement, "%1 permission denied in database '%2'."},
                 {permission, database});
}

// The order goes from the object outwards, but with the database before the schema: "SELECT", "T",
// "D" and "dbo" give "The SELECT permission was denied on the object 'T', database 'D', schema
// 'dbo'."
ServerError PermissionDeniedOnObject(std::string_view permission, std::string_view object, std::string_view database,
                                     std::string_view schema) {
    return Raise({229, 14, 1, "42000", Scope::Statement,
                  "The %1 permission was denied on the object '%2', database '%3', schema '%4'."},
                 {permission, object, database, schema});
}

// One text for three causes, so the client is not told whether the database exists.
ServerError CannotAlterDatabase(std::string_view name) {
    return Raise({5011, 16, 1, "42000", Scope::Batch,
                  "User does not have permission to alter database '%1', the database does not exist, or "
                  "the database is not in a state that allows access checks."},
                 {name});
}

ServerError NoPermissionForAction() {
    return Raise({15247, 16, 1, "42000", Scope::Batch, "User does not have permission to perform this action."});
}

// The same number and sentence as NoPermissionForAction, with the subject in brackets before the
// full stop. The brackets are in the text, so an empty argument would leave "()"; use the other
// factory if there is nothing to add.
ServerError NoPermissionForActionOn(std::string_view what) {
    return Raise({15247, 16, 1, "42000", Scope::Batch, "User does not have permission to perform this action (%1)."},
                 {what});
}

ServerError NotAValidLogin(std::string_view name) {
    return Raise({15007, 16, 1, "42000", Scope::Batch, "'%1' is not a valid login or you do not have permission."},
                 {name});
}

ServerError LoginInUse(std::string_view name) {
    return Raise({15434, 16, 1, "42000", Scope::Batch, "Could not drop login '%1' as the user is currently logged in."},
                 {name});
}

ServerError CannotImpersonate(std::string_view principal) {
    return Raise({15517, 16, 1, "42000", Scope::Batch,
                  "Cannot execute as the database principal because the principal \"%1\" does not exist, "
                  "this type of principal cannot be impersonated, or you do not have permission."},
                 {principal});
}

ServerError ServerScopeOutsideMaster() {
    return Raise({4621, 16, 1, "42000", Scope::Batch,
                  "Permissions at the server scope can only be granted when the current database is master"});
}

ServerError GrantorWithoutGrant() {
    return Raise({4613, 16, 1, "42000", Scope::Batch, "Grantor does not have GRANT permission."});
}

// The right exists but does not fit the kind of object, such as EXECUTE on a table.
// GrantorWithoutGrant is about who grants, this one about what is granted.
ServerError PrivilegeNotCompatible(std::string_view privilege) {
    return Raise({4606, 16, 1, "42000", Scope::Batch, "Granted or revoked privilege %1 is not compatible with object."},
                 {privilege});
}

ServerError MixedPermissionScopes() {
    return Raise({0, 16, 1, "", Scope::Batch, "Server and database permissions cannot be granted in one statement."});
}

// Gives the user's name and no cause, so an unknown login and a wrong password look alike to the
// client. SQLSTATE 28000 is the standard's code for a failed authorization.
ServerError LoginFailed(std::string_view user) {
    return Raise({18456, 14, 1, "28000", Scope::Batch, "Login failed for user '%1'."}, {user});
}

// For a refusal while connecting, where the login as a whole fails. DatabaseNotAccessible is the
// error with a number, 916, and it names the login as well as the database.
ServerError DatabaseRefusedAtLogin(std::string_view name) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot open database \"%1\" requested by the login. The login failed."},
                 {name});
}

ServerError DatabaseNotAccessible(std::string_view login, std::string_view database) {
    return Raise({916, 16, 1, "42000", Scope::Batch,
                  "The server principal \"%1\" is not able to access the database \"%2\" under the current "
                  "security context."},
                 {login, database});
}

ServerError ServerPrincipalExists(std::string_view name) {
    return Raise({15025, 16, 1, "42000", Scope::Batch, "The server principal '%1' already exists."}, {name});
}

ServerError OsUserNotFound(std::string_view account) {
    return Raise({15401, 16, 1, "42000", Scope::Batch, "OS user '%1' not found. Check the name again."}, {account});
}

// Number 15151 is also that of CannotFindMissing and of the fixed principals below, so the text
// alone tells a protected login from a missing one. Code that tests the number cannot make that
// distinction.
ServerError AdministratorNotDropped(std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch,
                  "Cannot drop the login '%1', because it is the server's own administrator."},
                 {name});
}

ServerError IntegratedLoginPassword(std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch, "Cannot set a password for the integrated login '%1'."}, {name});
}

// The text lists all the special principals and "yourself", so the caller need not say which one
// was named, and no argument is taken.
ServerError CannotGrantToSpecial() {
    return Raise({15151, 16, 1, "42000", Scope::Batch,
                  "Cannot grant, deny, or revoke permissions to sa, dbo, entity owner, information_schema, "
                  "sys, or yourself."});
}

// Users and roles share one set of names within a database, which is why the text names both
// kinds. Logins belong to the server and have ServerPrincipalExists.
ServerError PrincipalAlreadyExists(std::string_view name) {
    return Raise(
        {15023, 16, 1, "42000", Scope::Batch, "User, group, or role '%1' already exists in the current database."},
        {name});
}

ServerError LoginAlreadyHasUser() {
    return Raise(
        {15063, 16, 1, "42000", Scope::Batch, "The login already has an account under a different user name."});
}

// Takes the name for the text, as the number 15151 is shared. FixedRoleNotDropped differs only in
// the words "role" and "fixed role".
ServerError FixedUserNotDropped(std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch, "Cannot drop the user '%1', because it is a fixed principal."},
                 {name});
}

ServerError FixedRoleNotDropped(std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch, "Cannot drop the role '%1', because it is a fixed role."},
                 {name});
}

// The members have to be removed before the role can be dropped, so this is a condition the user
// can meet, unlike FixedRoleNotDropped.
ServerError RoleHasMembers() {
    return Raise(
        {15144, 16, 1, "42000", Scope::Batch, "The role has members. It must be empty before it can be dropped."});
}

ServerError PrincipalOwnsSchema() {
    return Raise({15138, 16, 1, "42000", Scope::Batch,
                  "The database principal owns a schema in the database, and cannot be dropped."});
}

ServerError SpecialPrincipal(std::string_view name) {
    return Raise({15405, 16, 1, "42000", Scope::Batch, "Cannot use the special principal '%1'."}, {name});
}

ServerError NewOwnerIsUser() {
    return Raise({15110, 16, 1, "42000", Scope::Batch,
                  "The proposed new database owner is already a user or aliased in the database."});
}

// databases, schemas and modules

ServerError InvalidCompatibilityLevel() {
    // The allowed levels are written out in the text. A level added to or removed from the
    // caller's check has to be changed here as well, or the message lists the wrong ones.
    return Raise({15048, 16, 1, "42000", Scope::Batch,
                  "Valid values of the database compatibility level are 100, 110, 120, 130, 140, 150, or "
                  "160."});
}

ServerError DatabaseInSingleUse(std::string_view database) {
    return Raise(
        {924, 16, 1, "42000", Scope::Batch, "Database '%1' is already open and can only have one user at a time."},
        {database});
}

// Says that the lock could not be had now, so trying again may succeed. DatabaseInSingleUse is the
// case where another session holds the database for itself.
ServerError DatabaseNotLocked(std::string_view database) {
    return Raise({5061, 16, 1, "42000", Scope::Batch,
                  "ALTER DATABASE failed because a lock could not be placed on database '%1'. Try again "
                  "later."},
                 {database});
}

ServerError SingleUserOnMaster() {
    return Raise({5058, 16, 1, "42000", Scope::Batch, "Option 'SINGLE_USER' cannot be set in database 'master'."});
}

// SQLSTATE 08004 is the code for a refused connection, which marks a missing database as a
// connection matter; InvalidObjectName and the like report 42S02 instead.
ServerError DatabaseNotFound(std::string_view name) {
    return Raise({911, 16, 1, "08004", Scope::Batch,
                  "Database '%1' does not exist. Make sure that the name is entered correctly."},
                 {name});
}

// Shares number 15007 with NotAValidLogin but states plainly that the login does not exist,
// without the reserve about permission.
ServerError OwnerLoginNotFound(std::string_view name) {
    return Raise({15007, 16, 1, "42000", Scope::Batch, "The login '%1' does not exist."}, {name});
}

ServerError DatabaseAlreadyExists(std::string_view name) {
    return Raise(
        {1801, 16, 1, "42000", Scope::Batch, "Database '%1' already exists. Choose a different database name."},
        {name});
}

ServerError MasterNotDropped() {
    return Raise(
        {3708, 16, 1, "42000", Scope::Batch, "Cannot drop the database 'master' because it is a system database."});
}

ServerError DatabaseInUse(std::string_view name) {
    return Raise({3702, 16, 1, "42000", Scope::Batch, "Cannot drop database \"%1\" because it is currently in use."},
                 {name});
}

// Takes the name and then the kind, the reverse of ModuleNotDecrypted below. "p" and "view" give
// "Cannot ALTER 'p' because it is not a view."
ServerError NotOfModuleKind(std::string_view name, std::string_view kind) {
    return Raise({2010, 16, 1, "42000", Scope::Batch, "Cannot ALTER '%1' because it is not a %2."}, {name, kind});
}

// The text names two causes that look the same when decryption fails: the file was made by another
// server, or was changed outside this one. It has SQLSTATE HY000, the general error, though its
// number is 0.
ServerError ModuleNotDecrypted(std::string_view kind, std::string_view name) {
    return Raise({0, 16, 1, "HY000", Scope::Batch,
                  "The text of the encrypted %1 '%2' cannot be decrypted: its database file comes from "
                  "another local server, or was changed outside it."},
                 {kind, name});
}

ServerError SystemSchemaNotDropped(std::string_view name) {
    return Raise({15151, 16, 1, "42000", Scope::Batch, "Cannot drop the schema '%1', because it is a system schema."},
                 {name});
}

// The object is one that still lives in the schema, given as an example; others may remain after
// it is dropped, so the error can return with another name.
ServerError SchemaInUse(std::string_view schema, std::string_view object) {
    return Raise(
        {3729, 16, 1, "42000", Scope::Batch, "Cannot drop schema '%1' because it is being referenced by object '%2'."},
        {schema, object});
}

// the local engine's own

ServerError NotSupported(std::string_view statement) {
    // The verb is "is", so the argument has to be singular: "BACKUP" gives "BACKUP is not
    // supported by the local engine." For a plural subject such as "Triggers" there is
    // NotSupportedPlural, with the same number.
    return Raise({40517, 16, 1, "42000", Scope::Batch, "%1 is not supported by the local engine."}, {statement});
}

ServerError NotSupportedPlural(std::string_view statement) {
    return Raise({40517, 16, 1, "42000", Scope::Batch, "%1 are not supported by the local engine."}, {statement});
}

// HYT00 is ODBC's SQLSTATE for an expired timeout, which lets a client tell waiting too long from
// a faulty statement and try again.
ServerError LockTimeout() {
    return Raise({1222, 16, 1, "HYT00", Scope::Batch, "Lock request time out period exceeded."});
}

// HY008 is ODBC's SQLSTATE for a cancelled operation. The number is 0, so a client has to
// recognise a cancel by the SQLSTATE.
ServerError OperationCancelled() {
    return Raise({0, 16, 1, "HY008", Scope::Batch, "Operation cancelled by user."});
}

ServerError OutOfMemory() {
    return Raise({701, 16, 1, "HY001", Scope::Batch, "There is insufficient system memory to run this query."});
}

ServerError DatabaseDiskFull(std::string_view database) {
    return Raise(
        {1105, 16, 1, "42000", Scope::Batch, "Could not allocate space in database '%1' because the disk is full."},
        {database});
}

// No blank stands before %1, so the argument begins with one or is empty: " to 'x'" gives "could
// not write to 'x' because the disk is full", and an empty one "could not write because the disk
// is full".
ServerError FileDiskFull(std::string_view where) {
    return Raise({1105, 16, 1, "42000", Scope::Batch, "The local engine could not write%1 because the disk is full."},
                 {where});
}

// The code is text printed before the closing bracket: "11" gives "(internal error 11)".
// UnresolvableChain has a colon and a word there, so it is not the same as passing "chain" here.
ServerError InternalError(std::string_view code) {
    return Raise({0, 16, 1, "HY000", Scope::Batch, "The local engine could not run the statement (internal error %1)."},
                 {code});
}

ServerError UnresolvableChain() {
    return Raise(
        {0, 16, 1, "HY000", Scope::Batch, "The local engine could not run the statement (internal error: chain)."});
}

ServerError CatalogRefusedChange() {
    return Raise({0, 16, 1, "HY000", Scope::Batch,
                  "The local engine could not run the statement (its catalog refused the change)."});
}

ServerError BindFailed(std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Could not bind a value: %1"}, {reason});
}

ServerError FunctionNotRegistered(std::string_view name) {
    return Raise({0, 16, 1, "", Scope::Batch, "Could not register the function %1."}, {name});
}

ServerError CollationsNotRegistered() {
    return Raise({0, 16, 1, "", Scope::Batch, "Could not register the collations."});
}

// No batch is running at all when the function is called; FunctionOutsideItsBatch is for a batch
// that is running but is not the one that names the function.
ServerError FunctionOutsideBatch() {
    return Raise({0, 16, 1, "", Scope::Batch, "A user-defined function was called outside a batch."});
}

ServerError FunctionOutsideItsBatch() {
    return Raise({0, 16, 1, "", Scope::Batch, "A user-defined function was called outside the batch that names it."});
}

ServerError ModuleFunctionsNotRegistered() {
    return Raise({0, 16, 1, "", Scope::Batch, "Could not register the functions of stored code."});
}

ServerError StatementTooLong() {
    return Raise({0, 16, 1, "", Scope::Batch, "The statement is too long."});
}

// Guards the pairing of values with the markers in the statement: if the two counts differ,
// binding would put values in the wrong places or leave some out.
ServerError MarkersMismatch() {
    return Raise({0, 16, 1, "", Scope::Batch, "Internal error: the statement's values do not match its markers."});
}

// The text promises that the table is unchanged, so it is true only where the change has been
// undone or is undone with this error.
ServerError RowsNotKept(std::string_view table) {
    return Raise({0, 16, 1, "", Scope::Batch, "The rows of table '%1' could not all be kept; the table is unchanged."},
                 {table});
}

ServerError TableFunctionNotPrepared() {
    return Raise({0, 16, 1, "", Scope::Batch, "The table-valued function could not be prepared."});
}

// the server's own files, locks and libraries (SQL Server has no number for these)

ServerError CollationNotRegistered() {
    // Concerns a single collation and speaks for the engine; CollationsNotRegistered above is a
    // different text for the whole set.
    return Raise({0, 16, 1, "", Scope::Batch, "The local engine could not register its collation."});
}

// The reason stands in brackets before the full stop, so it should come without a full stop of its
// own. With no reason to give, NotADatabaseOfThisServer avoids empty brackets, but it does not
// speak of corruption.
ServerError DatabaseFileCorrupt(std::string_view database, std::string_view reason) {
    return Raise(
        {0, 16, 1, "", Scope::Batch, "The file of database '%1' is corrupt or not a database of this server (%2)."},
        {database, reason});
}

ServerError NotADatabaseOfThisServer(std::string_view database) {
    return Raise({0, 16, 1, "", Scope::Batch, "The file of database '%1' is not a database of this server."},
                 {database});
}

// The text starts with a small letter and has no full stop, so it reads as part of a longer
// message. The argument follows "index" directly and must bring its own blank, or be empty.
ServerError KeysDifferOnlyInCase(std::string_view columns) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "two values of a unique key or index%1 differ only in the case of letters beyond ASCII, "
                  "which this version counts as one value; change one of them with the previous version"},
                 {columns});
}

// The whole text is the message, with no words added. Passing it through %1 instead of as the
// template matters: a message that contains "%1" is copied as it stands and not filled in.
ServerError SqliteFailure(std::string_view message) {
    return Raise({0, 16, 1, "", Scope::Batch, "%1"}, {message});
}

ServerError CollationUpgradeFailed(std::string_view database, std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The file of database '%1' could not be brought to this version's collation (%2)."},
                 {database, reason});
}

ServerError RoleIsNotAUser() {
    return Raise({0, 16, 1, "", Scope::Batch, "A role is not a user: create it as a role."});
}

ServerError DatabaseLockFailed(std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot lock a database: %1"}, {reason});
}

ServerError MultiUserNotRestored(std::string_view database) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot return database '%1' to multi-user use."}, {database});
}

// The file is quoted and the reason follows a colon, with no full stop added. The reason therefore
// decides how the sentence ends.
ServerError LockFileNotOpened(std::string_view file, std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot open the lock file '%1': %2"}, {file, reason});
}

ServerError EncryptionLibraryFailed() {
    return Raise({0, 16, 1, "", Scope::Batch, "The encryption library could not be initialised."});
}

ServerError ModuleKeyOutOfMemory() {
    return Raise({0, 16, 1, "", Scope::Batch, "There is insufficient system memory to hold the server's module key."});
}

ServerError ModuleNotEncrypted() {
    return Raise({0, 16, 1, "", Scope::Batch, "The text of an encrypted module could not be encrypted."});
}

// The catalog's name goes into brackets and quotes that the text supplies. The key being damaged
// concerns all modules encrypted with it, so no single module is named.
ServerError ModuleKeyDamaged(std::string_view catalog) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The key for encrypted modules in the catalog of the local server ('%1') is damaged."},
                 {catalog});
}

// The second argument continues the sentence and needs its own verb and full stop: "does not
// exist." gives "The local server folder 'F' does not exist." A bare system reason belongs in
// FolderUnusable, which puts a colon before it.
ServerError ServerFolderUnusable(std::string_view folder, std::string_view why) {
    return Raise({0, 16, 1, "", Scope::Batch, "The local server folder '%1' %2"}, {folder, why});
}

ServerError FolderUnusable(std::string_view folder, std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot use the folder '%1': %2"}, {folder, reason});
}

ServerError ServerAlreadyExists(std::string_view folder) {
    return Raise({0, 16, 1, "", Scope::Batch, "A local server already exists in '%1'."}, {folder});
}

ServerError OsAccountWithoutName() {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The OS account running this process has no name; create the server without an "
                  "integrated login."});
}

ServerError CatalogEntryCorrupt(std::string_view database) {
    return Raise({0, 16, 1, "", Scope::Batch, "The catalog entry of database '%1' is corrupt."}, {database});
}

// The database comes before the file. The file is in the way though the database may be unknown to
// the server, which sets it apart from DatabaseAlreadyExists.
ServerError DatabaseFileExists(std::string_view database, std::string_view file) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot create the file of database '%1': '%2' exists."},
                 {database, file});
}

// The property is known but is not open to change; NotAServerProperty is for a name that is not
// known at all.
ServerError PropertyNotSettable(std::string_view property) {
    return Raise({0, 16, 1, "", Scope::Batch, "The server property '%1' cannot be set."}, {property});
}

ServerError NotAServerProperty(std::string_view name) {
    return Raise({0, 16, 1, "", Scope::Batch, "'%1' is not a server property."}, {name});
}

// Shows the form by an example in the text. A value such as "16.x" would be reported whole:
// "'16.x' is not a product version: give numbers separated by dots".
ServerError NotAProductVersion(std::string_view value) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "'%1' is not a product version: give numbers separated by dots, such as 16.0.1000.6."},
                 {value});
}

ServerError SessionLockFailed(std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot lock a session: %1"}, {reason});
}

ServerError RandomLibraryFailed() {
    return Raise({0, 16, 1, "", Scope::Batch, "The random-number library could not be initialised."});
}

ServerError FileMissing(std::string_view file) {
    return Raise({0, 16, 1, "", Scope::Batch, "The file '%1' does not exist."}, {file});
}

ServerError FileAlreadyExists(std::string_view file) {
    return Raise({0, 16, 1, "", Scope::Batch, "The file '%1' already exists."}, {file});
}

ServerError FileNotOpened(std::string_view file, std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot open '%1': %2"}, {file, reason});
}

// The one factory here with another return type: the ServerError from Raise is wrapped in a
// SqliteFileError, so code can tell a failing SQLite file by its type. The number is 0 and gives
// no help in that.
SqliteFileError SqliteFileFailed(std::string_view file, std::string_view message) {
    return SqliteFileError(Raise({0, 16, 1, "", Scope::Batch, "SQLite error in '%1': %2"}, {file, message}));
}

// The caller words the whole message: what was being done, then SQLite's own text after a colon.
// Use SqliteFileFailed if the file matters to the reader.
ServerError SqliteCallFailed(std::string_view what, std::string_view message) {
    return Raise({0, 16, 1, "", Scope::Batch, "%1: %2"}, {what, message});
}

ServerError SqlTooLong() {
    return Raise({0, 16, 1, "", Scope::Batch, "Statement too long."});
}

// The first argument is the start of a sentence without quotes: "Cannot read", "f" and "denied"
// give "Cannot read 'f': denied". The path is quoted by the text.
ServerError SystemCallFailed(std::string_view what, std::string_view path, std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "%1 '%2': %3"}, {what, path, reason});
}

ServerError NoSuchGroup(std::string_view group) {
    return Raise({0, 16, 1, "", Scope::Batch, "There is no group '%1' on this machine."}, {group});
}

// The account comes first and the group second, while ServerGroupNotJoined starts with the folder.
// This one is about making a server for a group, the other about using one that exists.
ServerError NotInGroup(std::string_view account, std::string_view group) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The OS account '%1' is not in the group '%2': a server can be shared only with a group "
                  "its maker is in."},
                 {account, group});
}

ServerError ParentFolderNotCreated(std::string_view folder, std::string_view reason) {
    return Raise({0, 16, 1, "", Scope::Batch, "Cannot create the folder '%1': %2"}, {folder, reason});
}

ServerError NotAFolder(std::string_view path) {
    return Raise({0, 16, 1, "", Scope::Batch, "The path '%1' is not a folder."}, {path});
}

ServerError FolderOfAnotherAccount(std::string_view folder, std::string_view owner) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The folder '%1' belongs to the OS account '%2': a private server is made in a folder of "
                  "one's own."},
                 {folder, owner});
}

ServerError ServerGroupNotJoined(std::string_view folder, std::string_view group, std::string_view account) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server folder '%1' is shared with the group '%2', which the OS account '%3' "
                  "is not in."},
                 {folder, group, account});
}

// Folder, owner, then the account that tried: the last two are both account names, and swapped
// they would blame the owner. FOLDER and GROUP in capitals are words for the user to replace, not
// places that Raise fills.
ServerError ServerOfAnotherAccount(std::string_view folder, std::string_view owner, std::string_view account) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server folder '%1' belongs to the OS account '%2' and is private to it; the "
                  "OS account '%3' cannot use it. A server for several accounts is made for a group: "
                  "dbu-localserver create-server FOLDER --group GROUP"},
                 {folder, owner, account});
}

// The group has too little access here; in FolderOpenOutsideGroup others have too much. The last
// argument is a command, and no full stop follows it, so the end of the message can be copied as
// it is.
ServerError FolderNotShared(std::string_view folder, std::string_view group, std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server folder '%1' is not shared with the group '%2'. Mend it with: %3"},
                 {folder, group, mend});
}

ServerError FolderOpenOutsideGroup(std::string_view folder, std::string_view group, std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server folder '%1' can be used by users outside the group '%2'. Mend it with: "
                  "%3"},
                 {folder, group, mend});
}

// For a private server whose folder still has a group's rights. No group is passed, because a
// private server has none to name; FolderOpenToOthers covers access by other users of the machine.
ServerError FolderSharedWhenPrivate(std::string_view folder, std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server folder '%1' is shared with its group, as the folder of a server for "
                  "several accounts. Make it private with: %2"},
                 {folder, mend});
}

ServerError FolderOpenToOthers(std::string_view folder, std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server folder '%1' can be used by other users of this machine. Make it "
                  "private with: %2"},
                 {folder, mend});
}

// The counterpart of FolderOpenOutsideGroup for a single file. A file can have its own rights, so
// a correct folder does not make this case impossible.
ServerError FileOpenOutsideGroup(std::string_view file, std::string_view group, std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server file '%1' can be read or written by users outside the group '%2'. Mend "
                  "it with: %3"},
                 {file, group, mend});
}

// Two groups in a row: first the one the file has, then the one the server wants. Swapped, the
// text would tell the user the opposite of the truth, and the compiler would not object.
ServerError FileOfAnotherGroup(std::string_view file, std::string_view group, std::string_view serverGroup,
                               std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server file '%1' belongs to the group '%2', not the server's group '%3'. Mend "
                  "it with: %4"},
                 {file, group, serverGroup, mend});
}

// For the files of a private server, so it takes no group. The command again comes last, after
// "Make it private with:", and has to be complete, as the text adds nothing to it.
ServerError FileOpenToOthers(std::string_view file, std::string_view mend) {
    return Raise({0, 16, 1, "", Scope::Batch,
                  "The local server file '%1' can be read or written by other users of this machine. Make "
                  "it private with: %2"},
                 {file, mend});
}
}  // namespace sqlstore::local::tsql::errors
