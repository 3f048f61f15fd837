#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::odbc {

// One diagnostic record of a handle, its text without the "[vendor][driver]" prefixes.
struct Diagnostic {
    std::string sqlState;
    long nativeError = 0;
    std::string text;
};

std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// SQLSTATE class 01 is a warning: PRINT, RAISERROR of severity 10 or less, a changed
// database context. Every other class is an error.
bool IsInformational(const Diagnostic& diagnostic);

// "[FreeTDS][SQL Server]Login failed..." -> "Login failed...". Only leading bracketed
// parts glued to what follows are prefixes: "[dbo].[T] ..." stays as it is.
std::string StripDriverPrefixes(std::string_view text);

// The one checked wrapper of every ODBC call: returns rc when the call succeeded (also
// SQL_NO_DATA) and adds its informational diagnostics to messages; throws
// engine::EngineError with the SQLSTATE, native code and the error messages joined in
// order when it failed or reported an error diagnostic beside success.
SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what,
                std::vector<std::string>* messages = nullptr);

// Throws the handle's diagnostics as engine::EngineError (what names the operation when
// the driver gave no message).
[[noreturn]] void ThrowOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

// The error the diagnostics describe: the text of their error records joined in order (of
// all records when none is an error; with warnings too when asked: FreeTDS tells why a
// connection failed in a warning), the SQLSTATE and native code of the first error.
enum class WithWarnings { No, Yes };
engine::EngineError ErrorFrom(const std::vector<Diagnostic>& diagnostics, const char* what,
                              WithWarnings withWarnings = WithWarnings::No);

}  // namespace sqlstore::odbc
