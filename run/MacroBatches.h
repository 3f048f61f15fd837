#pragma once

#include "platform/afx/CString.h"

// The batches a generated script carries for the macros whose work has no form in the
// statement itself; each ends with its GO line. Each macro's names stand as its run-mode
// statements write them: create_unique's as given, replace's in brackets.

// Numbers the rows of table.column from one more than the largest value of
// sourceTable.sourceColumn when the script runs (from 1 when it holds none).
CString NumberRowsBatch(const CString& table, const CString& column, const CString& sourceTable,
                        const CString& sourceColumn);

// Replaces searchText by replacementText, case-sensitively, in table.column; NULL stays NULL.
// Both texts are taken as they are (already normalised).
CString ReplaceInColumnBatch(const CString& table, const CString& column, const CString& searchText,
                             const CString& replacementText);
