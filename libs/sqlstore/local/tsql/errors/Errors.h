/*
 * Declares functions that build error objects for a T-SQL engine and hand them back by value.
 * Calling one raises nothing by itself: the caller has to throw or pass on the result. Arguments
 * are text throughout, even counts, limits and positions, so the caller formats numbers first, and
 * two arguments passed in the wrong order still compile. The short inline functions at the end fix
 * some arguments and forward to a factory declared above them, so their results cannot be told
 * apart from that factory's own.
 */
#pragma once

#include <string_view>

#include "libs/sqlstore/local/tsql/errors/ServerError.h"

// Every error the local engine raises itself, one factory each: its number, class, state,
// SQLSTATE, scope and text are in its entry in Errors.cpp.
namespace sqlstore::local::tsql::errors {

// Names and objects
ServerError InvalidObjectName(std::string_view name);
ServerError InvalidColumnName(std::string_view name);
ServerError AmbiguousColumnName(std::string_view name);
ServerError MultiPartNotBound(std::string_view name);
ServerError ObjectAlreadyExists(std::string_view name);
// The first argument is the kind of object here and in CannotFindMissing, but an action in
// CannotActOnMissing; the compiler cannot notice a mix-up.
ServerError CannotDropMissing(std::string_view kind, std::string_view name);
ServerError CannotFindMissing(std::string_view kind, std::string_view name);
ServerError CannotActOnMissing(std::string_view action, std::string_view name);
ServerError DatabasePrefixNotAllowed(std::string_view statement);
ServerError SchemaNotFound(std::string_view schema);
ServerError StoredProcedureNotFound(std::string_view name);
ServerError DataTypeNotFound(std::string_view name);
ServerError NotBuiltInFunction(std::string_view name);
ServerError ColumnOrFunctionNotFound(std::string_view column, std::string_view name);
ServerError NoTableToSelectFrom();
ServerError TableVariableNotDeclared(std::string_view name);
// Takes the start of the name rather than the whole of it. SQL Server identifiers end at 128
// characters.
ServerError NameTooLong(std::string_view start);
ServerError EmptyName();

// Syntax
ServerError IncorrectSyntaxNear(std::string_view text);
// Takes no text because at the end of the input there is no token left to quote;
// IncorrectSyntaxNear is for the case where there is one.
ServerError SyntaxAtEnd();
ServerError UnclosedQuotationMark(std::string_view text);
ServerError MissingEndComment();
// T-SQL has this rule for statements such as CREATE VIEW and CREATE PROCEDURE, whose body runs to
// the end of the batch.
ServerError MustBeFirstInBatch(std::string_view statement);
// The counts are text, so they can hold a range as well as a single number.
ServerError FunctionArgumentCount(std::string_view function, std::string_view counts);
ServerError IifArgumentCount();
ServerError NonBooleanCondition(std::string_view text);
ServerError CaseNestedTooDeep();
ServerError NestingTooDeep();
// T-SQL accepts ORDER BY in a subquery or view only together with TOP, OFFSET or FOR XML, since
// otherwise the order of the inner rows means nothing.
ServerError OrderByInSubquery();
// MAXRECURSION goes up to 32767. As the value is text, a number too big for an integer type can
// still be quoted as it was written.
ServerError MaxRecursionTooLarge(std::string_view value);
// The scale counts digits within the precision: decimal(5,2) is valid, decimal(5,6) is not.
ServerError ScaleOverPrecision();
ServerError UseInModule();

// Queries
ServerError SubqueryReturnsManyColumns();
// ORDER BY after a UNION sorts the combined rows, where only the columns of the select list still
// exist.
ServerError UnionOrderByNotSelected();
ServerError DistinctOrderByNotSelected();
// Positions count from 1, so with two selected columns both ORDER BY 0 and ORDER BY 3 are out of
// range.
ServerError OrderByPositionOutOfRange(std::string_view position);
// This and the next two cover one rule, that a column must be grouped or inside an aggregate. Only
// the column is passed, so the clause is told by which of the three is called.
ServerError NotGroupedInSelectList(std::string_view column);
ServerError NotGroupedInHaving(std::string_view column);
ServerError NotGroupedInOrderBy(std::string_view column);
// The position of the column comes first, as text, because a column without a name can be
// identified in no other way.
ServerError UnnamedColumn(std::string_view number, std::string_view table);
ServerError ParametersForNonFunction(std::string_view name);
ServerError CollationConflict(std::string_view left, std::string_view right, std::string_view operation);
ServerError OperandTypeInvalid(std::string_view type, std::string_view operation);
ServerError OperandTypeClash(std::string_view type, std::string_view other);
ServerError InvalidFunctionParameter(std::string_view function);
ServerError NotAFunctionOption(std::string_view part, std::string_view function);
ServerError NotADatediffOption(std::string_view part);

// Variables and parameters of a batch
ServerError ScalarVariableNotDeclared(std::string_view name);
ServerError VariableAlreadyDeclared(std::string_view name);
// One SELECT either assigns variables or returns rows: SELECT @a = x, y mixes both.
ServerError AssignmentWithRetrieval();
ServerError ParameterizedQueryMissing(std::string_view parameter);
ServerError ExecuteSqlTooManyArguments();
ServerError InvalidDateformat(std::string_view value);

// Data statements
ServerError InsertValuesMismatch();
ServerError IdentityInsertOff(std::string_view table);
ServerError CannotUpdateIdentity(std::string_view column);
// T-SQL refuses TRUNCATE on a table that another table's foreign key references, even when no row
// refers to it.
ServerError TruncateReferencedTable(std::string_view table);
ServerError DropReferencedObject(std::string_view name);

// Constraints: these end only their statement
ServerError NullNotAllowed(std::string_view column, std::string_view table, std::string_view statement);
ServerError StringTruncated(std::string_view table, std::string_view column, std::string_view value);
// Object, index, value. DuplicateKey below starts with the kind and name of a constraint and has
// the object third, so the arguments of one cannot be reused in order for the other.
ServerError DuplicateKeyRow(std::string_view object, std::string_view index, std::string_view value);
ServerError DuplicateKey(std::string_view kind, std::string_view name, std::string_view object, std::string_view value);
// The side that holds the foreign key: a row was written whose key has no match in the referenced
// table.
ServerError ForeignKeyConflict(std::string_view statement, std::string_view name, std::string_view database,
                               std::string_view table, std::string_view column);
// The opposite side of ForeignKeyConflict: a referenced row is deleted or its key changed while
// other rows still point to it. The argument lists are identical, so only the choice of factory
// separates the two.
ServerError ReferenceConflict(std::string_view statement, std::string_view name, std::string_view database,
                              std::string_view table, std::string_view column);
// Takes neither a constraint name nor a column, for a conflict where these cannot be given.
ServerError ReferenceConflictUnnamed(std::string_view statement, std::string_view database, std::string_view table);
ServerError CheckConflict(std::string_view statement, std::string_view name, std::string_view database,
                          std::string_view table, std::string_view column);
// The first argument is the kind of constraint, where CheckConflict and ForeignKeyConflict expect
// the statement.
ServerError UpdateConflict(std::string_view kind, std::string_view name, std::string_view database,
                           std::string_view table, std::string_view column);
// No statement is passed here or in AlterCheckConflict: the conflict arises when ALTER TABLE tests
// the rows already in the table against the new constraint.
ServerError AlterForeignKeyConflict(std::string_view name, std::string_view database, std::string_view table,
                                    std::string_view column);
ServerError AlterCheckConflict(std::string_view name, std::string_view database, std::string_view table,
                               std::string_view column);
// For duplicates found in existing rows while the index is built; DuplicateKeyRow is for a row
// that arrives later.
ServerError UniqueIndexDuplicate(std::string_view table, std::string_view index, std::string_view value);

// Conversions and arithmetic
ServerError DateOutOfRange(std::string_view type);
ServerError ExplicitConversionNotAllowed(std::string_view from, std::string_view to);
ServerError ImplicitConversionNotAllowed(std::string_view from, std::string_view to);
// Source type, offending value, target type, with the value in the middle. ConversionToIntFailed
// below shows the order.
ServerError ConversionFailed(std::string_view source, std::string_view value, std::string_view type);
ServerError ArithmeticOverflowFrom(std::string_view source, std::string_view type);
ServerError DataTypeConversionError(std::string_view from, std::string_view to);
ServerError UniqueidentifierConversionFailed();
ServerError DateConversionFailed();
ServerError DatepartNotSupported(std::string_view part, std::string_view function, std::string_view type);
ServerError DateAddOverflow(std::string_view type);
// DATEDIFF returns an int, at most 2147483647. Counted in milliseconds that is reached after about
// 24.8 days, in seconds after about 68 years.
ServerError DatediffOverflow();
ServerError InvalidDateStyle(std::string_view style);
ServerError InvalidFloatingPointOperation();
ServerError DivideByZero();
// The size asked for comes first and the limit last, with the kind and name between them. Both are
// numbers as text, so swapping them gives a message that reads well but is wrong.
ServerError SizeTooLarge(std::string_view size, std::string_view kind, std::string_view name, std::string_view limit);
ServerError InvalidLengthParameter(std::string_view function);
// LIKE accepts exactly one character after ESCAPE.
ServerError InvalidEscapeCharacter(std::string_view escape);
ServerError InvalidCollation(std::string_view name);

// Table definitions
ServerError IdentityColumnType(std::string_view column);
ServerError SubqueryNotAllowed();
ServerError VariableInTableDefinition();
// A CHECK written with a column may use that column only; one that compares columns has to be
// written at table level.
ServerError CheckReferencesOtherColumn(std::string_view column, std::string_view table);
ServerError ForeignKeyInvalidColumn(std::string_view key, std::string_view column, std::string_view table);
ServerError DefaultOnInvalidColumn(std::string_view column, std::string_view table);
ServerError ColumnNotInTarget(std::string_view column);
ServerError ForeignKeyInvalidTable(std::string_view key, std::string_view table);
ServerError ForeignKeyWithoutPrimaryKey(std::string_view key, std::string_view table);
ServerError ForeignKeyColumnCount(std::string_view table);
// The table comes first here, while the three foreign key factories above that take a key name
// start with the key.
ServerError ForeignKeyNoCandidateKey(std::string_view table, std::string_view key);
ServerError DuplicateColumnInTable(std::string_view column, std::string_view table);
ServerError MultipleIdentityColumns(std::string_view table);
ServerError PrimaryKeyOnNullable(std::string_view table);
// For several primary keys asked for at once; PrimaryKeyAlreadyDefined is for a table that already
// has one.
ServerError MultiplePrimaryKeys(std::string_view table);
ServerError ConstraintNotFound(std::string_view name);
ServerError NotAConstraint(std::string_view name);
ServerError ConstraintReferenced(std::string_view constraint, std::string_view table, std::string_view key);
ServerError DropColumnMissing(std::string_view column, std::string_view table);
ServerError DependsOnColumn(std::string_view what, std::string_view column);
ServerError DropOnlyColumn(std::string_view column, std::string_view table);
// Rows already present need a value for the new column, so T-SQL wants it nullable, with a
// default, or as an identity, unless the table is empty.
ServerError ColumnCannotBeAdded(std::string_view column, std::string_view table);
ServerError PrimaryKeyAlreadyDefined(std::string_view table);
ServerError DefaultAlreadyBound();
ServerError ColumnNameInDefault(std::string_view name);
ServerError DefaultNotConstant();

// Indexes
ServerError IndexNotFound(std::string_view index, std::string_view table);
ServerError IndexAlreadyExists(std::string_view index, std::string_view table);
ServerError DuplicateIndexColumn(std::string_view column);
// A clustered index sets how the rows themselves are stored, so a table can have just one; the
// second argument names the one it has.
ServerError SecondClusteredIndex(std::string_view table, std::string_view existing);
ServerError FilteredIndexWhere(std::string_view index, std::string_view table);
// Index names are unique only within their table, so DROP INDEX has to say which table is meant.
ServerError DropIndexNeedsTable();
// An index that backs a primary key or unique constraint goes away with ALTER TABLE DROP
// CONSTRAINT, not with DROP INDEX.
ServerError ConstraintIndexDrop(std::string_view index, std::string_view kind);

// Transactions, RAISERROR and THROW
ServerError CommitWithoutBegin();
ServerError RollbackWithoutBegin();
// Both counts are @@TRANCOUNT values as text. A procedure entered inside one transaction that
// rolls it back gives previous "1" and current "0".
ServerError TransactionCountMismatch(std::string_view previous, std::string_view current);
ServerError RaiserrorWithLogNotAllowed();
ServerError RaiserrorSeverityNotAllowed();
// RAISERROR takes numbers from 13000 up, except 50000, whereas THROW starts at 50000; hence the
// separate ThrowNumberOutOfRange.
ServerError InvalidRaiserrorNumber(std::string_view number);
// THROW without arguments raises the caught error again, so it needs an enclosing CATCH block.
ServerError ThrowOutsideCatch();
ServerError ThrowNumberOutOfRange(std::string_view number);

// Cursors
ServerError CursorNotFound(std::string_view name);
ServerError CursorAlreadyExists(std::string_view name);
// A cursor is declared, opened, fetched from, closed and deallocated in that order. This error and
// CursorNotOpen are the two ways to break the open and close steps.
ServerError CursorAlreadyOpen();
ServerError CursorNotOpen();
ServerError CursorReadOnly();
// WHERE CURRENT OF acts on the row last fetched, so it needs a successful FETCH first.
ServerError CursorRowNotFetched();
ServerError CursorFetchIntoMismatch();
ServerError CursorTargetMismatch(std::string_view table, std::string_view cursor);

// Stored code
ServerError SideEffectInFunction(std::string_view what);
ServerError SelectInFunction();
ServerError FunctionMustEndWithReturn();
ServerError NestingLevelExceeded();
// The limit is the MAXRECURSION in force, 100 when the query sets none.
ServerError MaximumRecursionExhausted(std::string_view limit);
// Once an argument is given by name, those after it must be named too: in EXEC p @a = 1, 2 the
// second breaks the rule, and its position is the number passed.
ServerError NamedParametersMustFollow(std::string_view number);
ServerError TooManyArguments(std::string_view procedure);
// Parameter first, then procedure; ParameterMissing on the next line has them the other way round.
ServerError NotAParameter(std::string_view parameter, std::string_view procedure);
ServerError ParameterMissing(std::string_view procedure, std::string_view parameter);
ServerError ParameterNotSupplied(std::string_view procedure);
ServerError NotAnOutputParameter(std::string_view parameter);
ServerError OutputOfConstant();
ServerError InsufficientArguments(std::string_view procedure);
ServerError ViewColumnUnnamed(std::string_view number);
ServerError ViewColumnDuplicate(std::string_view column, std::string_view function);
ServerError RenameAmbiguous(std::string_view type);
ServerError RenameDuplicate(std::string_view name, std::string_view type);
ServerError DefinitionUnreadable(std::string_view name);

// Rights, logins and principals
ServerError DatabasePermissionDenied(std::string_view permission, std::string_view database);
// The schema comes last, after the database, although a full name is written database, schema,
// object.
ServerError PermissionDeniedOnObject(std::string_view permission, std::string_view object, std::string_view database,
                                     std::string_view schema);
ServerError CannotAlterDatabase(std::string_view name);
ServerError NoPermissionForAction();
ServerError NoPermissionForActionOn(std::string_view what);
ServerError NotAValidLogin(std::string_view name);
ServerError LoginInUse(std::string_view name);
ServerError CannotImpersonate(std::string_view principal);
ServerError ServerScopeOutsideMaster();
ServerError GrantorWithoutGrant();
ServerError PrivilegeNotCompatible(std::string_view privilege);
ServerError MixedPermissionScopes();
ServerError LoginFailed(std::string_view user);
ServerError DatabaseRefusedAtLogin(std::string_view name);
ServerError DatabaseNotAccessible(std::string_view login, std::string_view database);
ServerError ServerPrincipalExists(std::string_view name);
ServerError OsUserNotFound(std::string_view account);
ServerError AdministratorNotDropped(std::string_view name);
ServerError IntegratedLoginPassword(std::string_view name);
ServerError CannotGrantToSpecial();
ServerError PrincipalAlreadyExists(std::string_view name);
ServerError LoginAlreadyHasUser();
ServerError FixedUserNotDropped(std::string_view name);
ServerError FixedRoleNotDropped(std::string_view name);
ServerError RoleHasMembers();
ServerError PrincipalOwnsSchema();
ServerError SpecialPrincipal(std::string_view name);
ServerError NewOwnerIsUser();

// Databases, schemas and modules
ServerError InvalidCompatibilityLevel();
ServerError DatabaseInSingleUse(std::string_view database);
ServerError DatabaseNotLocked(std::string_view database);
ServerError SingleUserOnMaster();
ServerError DatabaseNotFound(std::string_view name);
ServerError OwnerLoginNotFound(std::string_view name);
ServerError DatabaseAlreadyExists(std::string_view name);
ServerError MasterNotDropped();
ServerError DatabaseInUse(std::string_view name);
// Name first, then kind, the reverse of ModuleNotDecrypted below.
ServerError NotOfModuleKind(std::string_view name, std::string_view kind);
ServerError ModuleNotDecrypted(std::string_view kind, std::string_view name);
ServerError SystemSchemaNotDropped(std::string_view name);
ServerError SchemaInUse(std::string_view schema, std::string_view object);

// The local engine's own
ServerError NotSupported(std::string_view statement);
// Counterpart of NotSupported for a subject in the plural.
ServerError NotSupportedPlural(std::string_view statement);
ServerError LockTimeout();
ServerError OperationCancelled();
ServerError OutOfMemory();
ServerError DatabaseDiskFull(std::string_view database);
ServerError FileDiskFull(std::string_view where);
ServerError InternalError(std::string_view code);
ServerError UnresolvableChain();
ServerError CatalogRefusedChange();
ServerError BindFailed(std::string_view reason);
ServerError FunctionNotRegistered(std::string_view name);
ServerError CollationsNotRegistered();
ServerError FunctionOutsideBatch();
ServerError FunctionOutsideItsBatch();
ServerError ModuleFunctionsNotRegistered();
ServerError StatementTooLong();
ServerError MarkersMismatch();
ServerError RowsNotKept(std::string_view table);
ServerError TableFunctionNotPrepared();

// The server's own files, locks and libraries (SQL Server has no number for these)
ServerError CollationNotRegistered();
ServerError DatabaseFileCorrupt(std::string_view database, std::string_view reason);
ServerError NotADatabaseOfThisServer(std::string_view database);
ServerError KeysDifferOnlyInCase(std::string_view columns);
ServerError SqliteFailure(std::string_view message);
ServerError CollationUpgradeFailed(std::string_view database, std::string_view reason);
ServerError RoleIsNotAUser();
ServerError DatabaseLockFailed(std::string_view reason);
ServerError MultiUserNotRestored(std::string_view database);
ServerError LockFileNotOpened(std::string_view file, std::string_view reason);
ServerError EncryptionLibraryFailed();
ServerError ModuleKeyOutOfMemory();
ServerError ModuleNotEncrypted();
ServerError ModuleKeyDamaged(std::string_view catalog);
ServerError ServerFolderUnusable(std::string_view folder, std::string_view why);
ServerError FolderUnusable(std::string_view folder, std::string_view reason);
ServerError ServerAlreadyExists(std::string_view folder);
ServerError OsAccountWithoutName();
ServerError CatalogEntryCorrupt(std::string_view database);
ServerError DatabaseFileExists(std::string_view database, std::string_view file);
ServerError PropertyNotSettable(std::string_view property);
ServerError NotAServerProperty(std::string_view name);
ServerError NotAProductVersion(std::string_view value);
ServerError SessionLockFailed(std::string_view reason);
ServerError RandomLibraryFailed();
ServerError FileMissing(std::string_view file);
ServerError FileAlreadyExists(std::string_view file);
ServerError FileNotOpened(std::string_view file, std::string_view reason);
// The one factory here with its own return type, so a handler can tell this failure from the
// others by type. Keep the result as SqliteFileError; storing it as a plain ServerError would lose
// that distinction.
SqliteFileError SqliteFileFailed(std::string_view file, std::string_view message);
ServerError SqliteCallFailed(std::string_view what, std::string_view message);
ServerError SqlTooLong();
ServerError SystemCallFailed(std::string_view what, std::string_view path, std::string_view reason);
ServerError NoSuchGroup(std::string_view group);
ServerError NotInGroup(std::string_view account, std::string_view group);
ServerError ParentFolderNotCreated(std::string_view folder, std::string_view reason);
ServerError NotAFolder(std::string_view path);
ServerError FolderOfAnotherAccount(std::string_view folder, std::string_view owner);
// The account comes last here and in ServerOfAnotherAccount, but first in NotInGroup.
ServerError ServerGroupNotJoined(std::string_view folder, std::string_view group, std::string_view account);
ServerError ServerOfAnotherAccount(std::string_view folder, std::string_view owner, std::string_view account);
// From here to FileOpenToOthers the last argument is mend, which the caller supplies as finished
// text, after the names of the folder or file and its groups.
ServerError FolderNotShared(std::string_view folder, std::string_view group, std::string_view mend);
ServerError FolderOpenOutsideGroup(std::string_view folder, std::string_view group, std::string_view mend);
ServerError FolderSharedWhenPrivate(std::string_view folder, std::string_view mend);
ServerError FolderOpenToOthers(std::string_view folder, std::string_view mend);
ServerError FileOpenOutsideGroup(std::string_view file, std::string_view group, std::string_view mend);
// Two group names stand side by side: the group of the file, then that of the server. Swapped, the
// message would blame the wrong one.
ServerError FileOfAnotherGroup(std::string_view file, std::string_view group, std::string_view serverGroup,
                               std::string_view mend);
ServerError FileOpenToOthers(std::string_view file, std::string_view mend);

// Earlier names of errors above, one entry each: what they raise is the named factory's error.
inline ServerError ColumnNotInTable(std::string_view column) {
    return InvalidColumnName(column);
}
// Gives the same error as ColumnNotInTable, so a handler cannot tell from it that an UPDATE was
// the cause.
inline ServerError UpdateColumnNotFound(std::string_view column) {
    return InvalidColumnName(column);
}
inline ServerError TableAlreadyExists(std::string_view name) {
    return ObjectAlreadyExists(name);
}
// Passes an empty value, so the table and column are the only details that reach the error.
inline ServerError StringTruncatedToNothing(std::string_view table, std::string_view column) {
    return StringTruncated(table, column, "");
}
// ConversionToIntFailed("abc") becomes ConversionFailed("varchar", "abc", "int"). The source type
// is fixed, so text of another type, such as nvarchar, has to call ConversionFailed itself.
inline ServerError ConversionToIntFailed(std::string_view value) {
    return ConversionFailed("varchar", value, "int");
}
// The word "expression" takes the place of a source type: ConversionOverflow("int") becomes
// ArithmeticOverflowFrom("expression", "int").
inline ServerError ConversionOverflow(std::string_view type) {
    return ArithmeticOverflowFrom("expression", type);
}
// The argument is the target type; the source is fixed as varchar. Unlike ConversionFailed, this
// error carries no offending value.
inline ServerError TextToNumericFailed(std::string_view type) {
    return DataTypeConversionError("varchar", type);
}
inline ServerError VarcharToVarbinary() {
    return DataTypeConversionError("varchar", "varbinary");
}

}  // namespace sqlstore::local::tsql::errors
