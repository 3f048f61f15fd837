#pragma once

#include "platform/afx/CString.h"

// The T-SQL the macros run on the connection or write into a generated script. Each macro's
// names stand as its run-mode statements have always written them: create_unique's as given,
// replace's in brackets. Texts go in as N'...' literals.

// The name in brackets, a ']' in it doubled.
CString BracketedName(const CString& name);

// Numbers the rows of table.column in the order the server returns them, from firstValue on,
// in one batch that the server runs alone: a forward-only cursor, which stays updatable on a
// table without a unique index, and no round trip per row. The first failing row stops it.
CString NumberRowsFromBatch(const CString& table, const CString& column, long firstValue);

// The same numbering for a generated script: from one more than the largest value of
// sourceTable.sourceColumn when the script runs (from 1 when it holds none). Ends with its
// GO line.
CString NumberRowsBatch(const CString& table, const CString& column, const CString& sourceTable,
                        const CString& sourceColumn);

// Replaces searchText by replacementText, case-sensitively, in every row of table.column that
// is not NULL, in one statement. Both texts are taken as they are (already normalised).
CString ReplaceInColumnStatement(const CString& table, const CString& column, const CString& searchText,
                                 const CString& replacementText);
// The same statement with its GO line, for a generated script.
CString ReplaceInColumnBatch(const CString& table, const CString& column, const CString& searchText,
                             const CString& replacementText);

// The data type of table.column, a row for each schema that holds such a table.
CString ColumnTypesQuery(const CString& table, const CString& column);
