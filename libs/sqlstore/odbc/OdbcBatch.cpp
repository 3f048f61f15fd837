#include "libs/sqlstore/odbc/OdbcBatch.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "libs/sqlstore/odbc/OdbcCall.h"

namespace sqlstore::odbc {

namespace {

// Longer texts go as SQL_LONGVARCHAR (varchar(max) / text on the server).
constexpr std::size_t LongestVarchar = 8000;
// Long fields are read in pieces of this size, whatever their length.
constexpr SQLLEN PieceSize = 64 * 1024;

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch); });
}

// The buffers SQLBindParameter points to; they outlive the whole execution.
class BoundParameters {
public:
    BoundParameters(SQLHSTMT statement, std::span<const engine::Value> params) : m_indicators(params.size()) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const engine::Value& param = params[i];
            const std::size_t length = param ? param->size() : 0;
            if (length > static_cast<std::size_t>(std::numeric_limits<SQLLEN>::max() / 2))
                throw engine::EngineError("A parameter of the batch is too long.");
            m_indicators[i] = param ? static_cast<SQLLEN>(length) : SQL_NULL_DATA;
            const SQLSMALLINT sqlType = length > LongestVarchar ? SQL_LONGVARCHAR : SQL_VARCHAR;
            // A column size of 0 is refused by some drivers, also for '' and NULL.
            const SQLULEN columnSize = std::max<SQLULEN>(length, 1);
            SQLPOINTER buffer = param ? const_cast<char*>(param->data()) : const_cast<char*>(&m_nothing);
            Check(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, sqlType,
                                   columnSize, 0, buffer, static_cast<SQLLEN>(length), &m_indicators[i]),
                  SQL_HANDLE_STMT, statement, "binding a parameter");
        }
    }

private:
    std::vector<SQLLEN> m_indicators;
    char m_nothing = '\0';
};

std::vector<std::string> ColumnNames(SQLHSTMT statement, SQLSMALLINT count) {
    std::vector<std::string> names;
    for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(count); ++column) {
        std::string name(256, '\0');
        SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeCol(statement, column, reinterpret_cast<SQLCHAR*>(name.data()),
                             static_cast<SQLSMALLINT>(name.size()), &length, &type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, statement, "reading a column name");
        if (length >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<std::size_t>(length) + 1, '\0');
            Check(SQLDescribeCol(statement, column, reinterpret_cast<SQLCHAR*>(name.data()),
                                 static_cast<SQLSMALLINT>(name.size()), &length, &type, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, statement, "reading a column name");
        }
        name.resize(std::min<std::size_t>(static_cast<std::size_t>(length), name.size() - 1));
        names.push_back(std::move(name));
    }
    return names;
}

// One field as text, read in pieces; NULL stays apart from ''.
engine::Value ReadField(SQLHSTMT statement, SQLUSMALLINT column, std::vector<char>& buffer) {
    std::string value;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = Check(SQLGetData(statement, column, SQL_C_CHAR, buffer.data(), PieceSize, &indicator),
                                   SQL_HANDLE_STMT, statement, "reading a field");
        if (rc == SQL_NO_DATA) break;
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // A truncated piece fills the buffer but for its terminating NUL.
        const bool whole = indicator != SQL_NO_TOTAL && indicator < PieceSize;
        value.append(buffer.data(),
                     whole ? static_cast<std::size_t>(indicator) : static_cast<std::size_t>(PieceSize - 1));
        if (rc == SQL_SUCCESS || whole) break;
    }
    return value;
}

engine::ResultSet ReadResultSet(SQLHSTMT statement, SQLSMALLINT columnCount, std::vector<std::string>& messages) {
    engine::ResultSet resultSet;
    resultSet.columns = ColumnNames(statement, columnCount);
    std::vector<char> buffer(static_cast<std::size_t>(PieceSize));
    while (Check(SQLFetch(statement), SQL_HANDLE_STMT, statement, "fetching a row", &messages) != SQL_NO_DATA) {
        std::vector<engine::Value> row;
        row.reserve(resultSet.columns.size());
        for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columnCount); ++column)
            row.push_back(ReadField(statement, column, buffer));
        resultSet.rows.push_back(std::move(row));
    }
    return resultSet;
}

// Runs the batch and reads every result and message it returns, in order, into result.
void RunAndRead(SQLHSTMT handle, std::string& text, engine::BatchResult& result) {
    SQLRETURN rc =
        Check(SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
              SQL_HANDLE_STMT, handle, "running the batch", &result.messages);
    for (;;) {
        // SQL_NO_DATA here is a statement that touched no row; later results may follow.
        SQLSMALLINT columns = 0;
        if (rc != SQL_NO_DATA)
            Check(SQLNumResultCols(handle, &columns), SQL_HANDLE_STMT, handle, "reading the result's columns");
        if (columns > 0) {
            result.resultSets.push_back(ReadResultSet(handle, columns, result.messages));
        } else {
            SQLLEN count = -1;
            if (rc == SQL_NO_DATA)
                count = 0;
            else
                Check(SQLRowCount(handle, &count), SQL_HANDLE_STMT, handle, "reading the row count");
            if (count >= 0) result.rowsAffected = count;
        }
        rc =
            Check(SQLMoreResults(handle), SQL_HANDLE_STMT, handle, "reading the batch's next result", &result.messages);
        if (rc == SQL_NO_DATA) break;
    }
}

}  // namespace

engine::BatchResult RunBatch(OdbcHandle& statement, std::string_view batch, std::span<const engine::Value> params) {
    engine::BatchResult result;
    if (IsBlank(batch) && params.empty()) return result;
    if (batch.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max()))
        throw engine::EngineError("The batch is too long.");

    const SQLHSTMT handle = statement.get();
    const BoundParameters bound(handle, params);
    std::string text(batch);
    try {
        RunAndRead(handle, text, result);
    } catch (engine::EngineError& error) {
        // what the batch returned before the error goes with it
        error.setPartial(std::move(result));
        throw;
    }
    return result;
}

}  // namespace sqlstore::odbc
