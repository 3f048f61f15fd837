/*
 * Runs a T-SQL cursor through declare, open, fetch, close and deallocate, and finds the key behind
 * WHERE CURRENT OF. Declaring stores only the query's text; opening translates it and fills one of
 * two stores, a list of keys when the query reads a single table or a copy of the rows otherwise.
 * A non-empty table field marks the keyset kind, and the later steps branch on it. Fetching moves
 * the position and sets the session's fetch status and the onRow flag, which CurrentKey relies on.
 */
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

// Searches the innermost frame first, then outwards, and the session's cursors last, so a local
// cursor hides a session one of the same name. Returns null when no scope has it.
Cursor* Executor::FindCursor(const std::string& name) {
    for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame) {
        const auto it = frame->localCursors.find(name);
        if (it != frame->localCursors.end()) return &it->second;
    }
    const auto it = m_session.cursors.find(name);
    return it == m_session.cursors.end() ? nullptr : &it->second;
}

Cursor& Executor::RequireCursor(const std::string& name) {
    Cursor* cursor = FindCursor(name);
    if (!cursor) throw errors::CursorNotFound(name);
    return *cursor;
}

// The duplicate check covers only the scope being declared into, so a local cursor may share its
// name with a session one.
void Executor::DeclareCursor(const DeclareCursorStmt& stmt) {
    auto& cursors = stmt.local ? Top().localCursors : m_session.cursors;
    if (cursors.count(stmt.name)) throw errors::CursorAlreadyExists(stmt.name);
    Cursor cursor;
    cursor.name = stmt.name;
    cursor.selectText = stmt.selectText;
    // Kept from now because the text is parsed at OPEN, when the session's setting may have
    // changed.
    cursor.quotedIdentifier = m_session.options.quotedIdentifier;
    cursor.readOnly = stmt.readOnly;
    cursors.emplace(stmt.name, std::move(cursor));
}

void Executor::OpenCursor(const CursorStmt& stmt) {
    Cursor& cursor = RequireCursor(stmt.cursor);
    if (cursor.open) throw errors::CursorAlreadyOpen();
    Parser parser(cursor.selectText, ParseOptions{cursor.quotedIdentifier});
    const auto statements = parser.ParseBatch();
    // The cast is unchecked: it relies on the first statement of selectText being a SELECT. The
    // reference points into statements, which must outlive it.
    const auto& select = *static_cast<const SelectStmt&>(*statements.front()).select;
    // Clears what an earlier OPEN left, since CloseCursor keeps the columns, table and binds.
    cursor.keys.clear();
    cursor.rows.clear();
    cursor.columns.clear();
    cursor.table.clear();
    cursor.fetchBinds.clear();
    const TableFactor* single = SqliteTranslator::SingleTable(select);
    if (single) {
        // a keyset: the keys now, each row's values at its FETCH
        const std::string table = ExistingTable(single->name);
        SqliteTranslator keys(*this);
        // This form must put the key first, as column 0 is read as an integer; the fetch form
        // below takes one key as its last bind.
        const std::string keySql = keys.SelectSql(select, SelectOptions{true, false});
        CheckReads(keys);
        Query keyQuery(m_session.Sqlite(), keySql, keys.Binds());
        while (keyQuery.Step()) cursor.keys.push_back(keyQuery.Column(0).integer);
        SqliteTranslator fetch(*this);
        cursor.fetchSql = fetch.SelectSql(select, SelectOptions{false, true});
        cursor.fetchBinds = fetch.Binds();
        // Prepared for its column names alone and not stepped; the 0 only fills the place of the
        // key.
        Query shape(m_session.Sqlite(), cursor.fetchSql + "", [&] {
            auto binds = cursor.fetchBinds;
            binds.push_back(SqlValue::Int(0));
            return binds;
        }());
        for (int i = 0; i < shape.ColumnCount(); ++i) cursor.columns.push_back(shape.ColumnName(i));
        cursor.table = table;
    } else {
        // Here the values are copied at OPEN, so a later FETCH shows them as they were then.
        SqliteTranslator translator(*this);
        const std::string sql = PrepareSelect(translator, select);
        Query query(m_session.Sqlite(), sql, translator.Binds());
        for (int i = 0; i < query.ColumnCount(); ++i) cursor.columns.push_back(query.ColumnName(i));
        while (query.Step()) {
            std::vector<SqlValue> row;
            row.reserve(query.ColumnCount());
            for (int i = 0; i < query.ColumnCount(); ++i) row.push_back(query.Column(i));
            cursor.rows.push_back(std::move(row));
        }
    }
    cursor.open = true;
    // One before the first row, so that the first NEXT lands on 0.
    cursor.position = -1;
    cursor.onRow = false;
}

void Executor::FetchCursor(const CursorStmt& stmt) {
    Cursor& cursor = RequireCursor(stmt.cursor);
    if (!cursor.open) throw errors::CursorNotOpen();
    const long long count = static_cast<long long>(cursor.table.empty() ? cursor.rows.size() : cursor.keys.size());
    // Position -1 is before the first row and count is after the last. With 3 rows, NEXT goes from
    // -1 to 0, 1, 2, 3 and then stays at 3; PRIOR from there returns to 2. On an empty cursor both
    // FIRST and LAST give -1.
    if (stmt.direction == "NEXT")
        cursor.position = std::min(cursor.position + 1, count);
    else if (stmt.direction == "PRIOR")
        cursor.position = std::max(cursor.position - 1, -1LL);
    else if (stmt.direction == "FIRST")
        cursor.position = count > 0 ? 0 : -1;
    else if (stmt.direction == "LAST")
        cursor.position = count - 1;
    std::vector<SqlValue> row;
    long long status = -1;
    if (cursor.position >= 0 && cursor.position < count) {
        if (cursor.table.empty()) {
            row = cursor.rows[static_cast<std::size_t>(cursor.position)];
            status = 0;
        } else {
            auto binds = cursor.fetchBinds;
            binds.push_back(SqlValue::Int(cursor.keys[static_cast<std::size_t>(cursor.position)]));
            Query query(m_session.Sqlite(), cursor.fetchSql, binds);
            if (query.Step()) {
                for (int i = 0; i < query.ColumnCount(); ++i) row.push_back(query.Column(i));
                status = 0;
            } else {
                // The position stays on the missing key, so a following NEXT goes on to the key
                // after it.
                status = -2;  // the row is gone since OPEN
            }
        }
    }
    cursor.onRow = status == 0;
    m_session.fetchStatus = status;
    if (!stmt.into.empty()) {
        if (stmt.into.size() != cursor.columns.size()) throw errors::CursorFetchIntoMismatch();
        // With no row under the cursor the loop does not run and the variables keep their values.
        for (std::size_t i = 0; i < stmt.into.size() && cursor.onRow; ++i) Assign(stmt.into[i], row[i]);
        return;
    }
    // Without INTO each fetch adds a result set of its own; past the end it has columns but no
    // rows.
    engine::ResultSet set;
    set.columns = cursor.columns;
    if (m_observer != nullptr) {
        m_observer->ResultColumns(set.columns, std::vector<std::optional<DataType>>(set.columns.size()));
        if (cursor.onRow) m_observer->Row(row);
    }
    if (cursor.onRow) {
        std::vector<engine::Value> values;
        values.reserve(row.size());
        for (const auto& value : row) values.push_back(value.ToText());
        set.rows.push_back(std::move(values));
    }
    m_result->resultSets.push_back(std::move(set));
}

// The declaration stays, so the cursor can be opened again.
void Executor::CloseCursor(const CursorStmt& stmt) {
    Cursor& cursor = RequireCursor(stmt.cursor);
    if (!cursor.open) throw errors::CursorNotOpen();
    cursor.open = false;
    cursor.onRow = false;
    cursor.keys.clear();
    cursor.rows.clear();
}

// Erases in the search order of FindCursor, so the cursor removed is the one RequireCursor found.
// An open cursor is accepted too.
void Executor::DeallocateCursor(const CursorStmt& stmt) {
    RequireCursor(stmt.cursor);
    for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame)
        if (frame->localCursors.erase(stmt.cursor)) return;
    m_session.cursors.erase(stmt.cursor);
}

// Supplies the rowid for RowFilter. Only a keyset cursor has keys, hence the test for an empty
// table. The onRow test must come before the indexing: FetchCursor sets the flag only for a
// position inside the list, while before the first row the index would be -1.
std::int64_t Executor::CurrentKey(const std::string& name, const std::string& table) {
    Cursor& cursor = RequireCursor(name);
    if (!cursor.open) throw errors::CursorNotOpen();
    if (cursor.readOnly || cursor.table.empty()) throw errors::CursorReadOnly();
    if (!server::NamesEqual(cursor.table, table)) throw errors::CursorTargetMismatch(table, name);
    if (!cursor.onRow) throw errors::CursorRowNotFetched();
    return cursor.keys[static_cast<std::size_t>(cursor.position)];
}

}  // namespace sqlstore::local::tsql
