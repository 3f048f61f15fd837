#include "libs/sqlstore/odbc/OdbcCall.h"

#include <cctype>

namespace sqlstore::odbc {

std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diagnostic> diagnostics;
    if (handle == SQL_NULL_HANDLE) return diagnostics;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::string text(512, '\0');
        SQLSMALLINT length = 0;
        SQLRETURN rc =
            SQLGetDiagRec(handleType, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, '\0');
            rc = SQLGetDiagRec(handleType, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1));
        diagnostics.push_back(
            {reinterpret_cast<const char*>(state), static_cast<long>(native), StripDriverPrefixes(text)});
    }
    return diagnostics;
}

bool IsInformational(const Diagnostic& diagnostic) {
    return diagnostic.sqlState.rfind("01", 0) == 0;
}

std::string StripDriverPrefixes(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == '[') {
        const std::size_t close = text.find(']', start);
        if (close == std::string_view::npos || close + 1 >= text.size()) break;
        const char next = text[close + 1];
        if (next != '[' && !std::isalnum(static_cast<unsigned char>(next))) break;
        start = close + 1;
    }
    return std::string(text.substr(start));
}

engine::EngineError ErrorFrom(const std::vector<Diagnostic>& diagnostics, const char* what, WithWarnings withWarnings) {
    const Diagnostic* first = nullptr;
    for (const Diagnostic& diagnostic : diagnostics)
        if (!first && !IsInformational(diagnostic)) first = &diagnostic;
    const bool everyRecord = withWarnings == WithWarnings::Yes || !first;
    std::string message;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (!everyRecord && IsInformational(diagnostic)) continue;
        if (!message.empty()) message += '\n';
        message += diagnostic.text;
    }
    if (diagnostics.empty())
        return engine::EngineError(std::string("The ODBC driver reported a failure without a message while ") + what +
                                   ".");
    if (!first) first = &diagnostics.front();
    return engine::EngineError(message, first->sqlState, first->nativeError);
}

void ThrowOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
    throw ErrorFrom(ReadDiagnostics(handleType, handle), what);
}

SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what,
                std::vector<std::string>* messages) {
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) return rc;
    if (rc == SQL_INVALID_HANDLE)
        throw engine::EngineError(std::string("The ODBC driver was given an invalid handle while ") + what + ".");
    const std::vector<Diagnostic> diagnostics = ReadDiagnostics(handleType, handle);
    bool failed = rc != SQL_SUCCESS_WITH_INFO;
    for (const Diagnostic& diagnostic : diagnostics) failed = failed || !IsInformational(diagnostic);
    if (failed) throw ErrorFrom(diagnostics, what);
    if (messages)
        for (const Diagnostic& diagnostic : diagnostics) messages->push_back(diagnostic.text);
    return rc;
}

}  // namespace sqlstore::odbc
