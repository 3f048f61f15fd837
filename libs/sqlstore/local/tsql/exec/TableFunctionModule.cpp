/*
 * Lets SQL queries read table-valued user functions as SQLite virtual tables. Register declares
 * the result columns followed by one hidden column per parameter, and SQLite turns call arguments
 * into equalities on those hidden columns. BestIndex numbers them in parameter order, Filter runs
 * the function to its end and stores the rows in the cursor, and Next, Eof, Column and Rowid walk
 * that stored copy. The registry and its modules share one State, which Forget updates when SQLite
 * lets a module go.
 */
#include "libs/sqlstore/local/tsql/exec/TableFunctionModule.h"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <new>
#include <utility>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"

namespace sqlstore::local::tsql {

// Keyed by connection and object id, so a changed definition overwrites the entry of the one
// before it.
struct TableFunctionModules::State {
    std::map<std::pair<sqlite3*, std::int64_t>, Entry> entries;
};

namespace {

// What a registered module knows: the function it runs and its declared shape.
struct ModuleData {
    // Shared ownership: SQLite may destroy a module after the TableFunctionModules object is gone,
    // and Forget still needs the map then.
    std::shared_ptr<TableFunctionModules::State> state;
    sqlite3* db = nullptr;
    // Forget compares this name with the entry's to see whether the entry is still its own.
    std::string module;
    // Borrowed and used by Filter, so the session must outlive queries through this module.
    Session* session = nullptr;
    std::int64_t objectId = 0;
    std::string declaration;
    // Also the index of the first hidden column: with 2 result columns, column 2 is the first
    // argument.
    int columns = 0;
    int parameters = 0;
};

// Deriving from SQLite's struct lets the pointer SQLite keeps be cast back. The data is borrowed;
// the module registration owns it and Forget deletes it.
struct FunctionTable : sqlite3_vtab {
    ModuleData* data = nullptr;
};

struct FunctionCursor : sqlite3_vtab_cursor {
    std::vector<std::vector<SqlValue>> rows;
    std::vector<SqlValue> args;
    std::size_t row = 0;
};

ModuleData& DataOf(sqlite3_vtab* table) {
    return *static_cast<FunctionTable*>(table)->data;
}

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    auto* data = static_cast<ModuleData*>(aux);
    const int rc = sqlite3_declare_vtab(db, data->declaration.c_str());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    // The parentheses zero the SQLite base, so zErrMsg starts as null and Filter can free it. The
    // nothrow form keeps bad_alloc out of SQLite's C code.
    auto* table = new (std::nothrow) FunctionTable();
    if (!table) return SQLITE_NOMEM;
    table->data = data;
    *out = table;
    return SQLITE_OK;
}

// Serves as both xDisconnect and xDestroy; ModuleData stays, since the module can be connected
// again.
int Disconnect(sqlite3_vtab* table) {
    delete static_cast<FunctionTable*>(table);
    return SQLITE_OK;
}

// Every argument must be known before the function runs: the plan that leaves one out
// (a column of a table not yet reached) is refused, so that SQLite reads the tables left of
// an APPLY first.
int BestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
    const ModuleData& data = DataOf(table);
    std::vector<int> given(static_cast<std::size_t>(data.parameters), -1);
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        const int parameter = constraint.iColumn - data.columns;
        if (parameter < 0 || parameter >= data.parameters || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (!constraint.usable) return SQLITE_CONSTRAINT;
        // With two equalities on one parameter the later one is passed on; SQLite tests the other
        // itself against the value Column returns.
        given[static_cast<std::size_t>(parameter)] = i;
    }
    for (std::size_t p = 0; p < given.size(); ++p) {
        if (given[p] < 0) return SQLITE_CONSTRAINT;
        // argvIndex counts from 1 and sets the place in Filter's argv, so arguments arrive in
        // parameter order whatever order the constraints had.
        info->aConstraintUsage[given[p]].argvIndex = static_cast<int>(p) + 1;
        info->aConstraintUsage[given[p]].omit = 1;
    }
    // Fixed guesses for the planner, as the row count is unknown until the function runs.
    info->estimatedCost = 100;
    info->estimatedRows = 10;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* cursor = new (std::nothrow) FunctionCursor();
    if (!cursor) return SQLITE_NOMEM;
    *out = cursor;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    delete static_cast<FunctionCursor*>(cursor);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<FunctionCursor*>(base);
    const ModuleData& data = DataOf(base->pVtab);
    // Exceptions are turned into a result code here because they must not unwind through SQLite's
    // C frames.
    try {
        std::vector<SqlValue> args;
        args.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) args.push_back(ReadSqliteValue(argv[i]));
        if (!data.session->userFunctions) throw errors::FunctionOutsideBatch();
        cursor->rows = data.session->userFunctions->CallTableFunction(data.objectId, args);
        cursor->args = std::move(args);
        // SQLite may filter one cursor many times, once per outer row of a join, so the position
        // starts over.
        cursor->row = 0;
        return SQLITE_OK;
    } catch (const std::exception& error) {
        NoteFunctionError(error);
        // SQLite expects zErrMsg to come from its own allocator; the earlier message is freed
        // first or it would leak.
        sqlite3_free(base->pVtab->zErrMsg);
        base->pVtab->zErrMsg = sqlite3_mprintf("%s", error.what());
        return SQLITE_ERROR;
    }
}

int Next(sqlite3_vtab_cursor* base) {
    ++static_cast<FunctionCursor*>(base)->row;
    return SQLITE_OK;
}

// An empty result is at its end right after Filter, so Column has a current row whenever SQLite
// calls it.
int Eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = static_cast<FunctionCursor*>(base);
    return cursor->row >= cursor->rows.size();
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const auto* cursor = static_cast<FunctionCursor*>(base);
    const ModuleData& data = DataOf(base->pVtab);
    const auto index = static_cast<std::size_t>(column);
    if (column < data.columns) {
        const auto& row = cursor->rows[cursor->row];
        ResultSqlValue(context, index < row.size() ? row[index] : SqlValue::Null());
    } else {
        const std::size_t arg = index - static_cast<std::size_t>(data.columns);
        ResultSqlValue(context, arg < cursor->args.size() ? cursor->args[arg] : SqlValue::Null());
    }
    return SQLITE_OK;
}

// Counts from 1 within one Filter run and starts again with the next.
int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<FunctionCursor*>(base)->row) + 1;
    return SQLITE_OK;
}

// An eponymous-only module (no xCreate): no CREATE VIRTUAL TABLE, the name alone reaches it.
const sqlite3_module kEponymousModule = {
    0,     nullptr, Connect, BestIndex, Disconnect, Disconnect, Open,    Close,   Filter,  Next,    Eof,     Column,
    Rowid, nullptr, nullptr, nullptr,   nullptr,    nullptr,    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Called when the connection closes (or the name is registered again): the connection
// forgets the function.
void Forget(void* aux) {
    auto* data = static_cast<ModuleData*>(aux);
    const auto it = data->state->entries.find({data->db, data->objectId});
    // After a redefinition the key leads to the newer module's entry, which the older module must
    // leave in place.
    if (it != data->state->entries.end() && it->second.module == data->module) data->state->entries.erase(it);
    // Last, because it may release the final share of the map used above.
    delete data;
}

// Process-wide, so a redefined function gets a fresh name: object 5 may be $dbu_function_5_1 first
// and $dbu_function_5_2 later.
std::atomic<std::uint64_t> g_serial{0};

}  // namespace

TableFunctionModules::TableFunctionModules() : m_state(std::make_shared<State>()) {}

TableFunctionModules::~TableFunctionModules() = default;

std::string TableFunctionModules::Register(sqlite3* db, Session& session, std::int64_t objectId,
                                           const std::string& definition,
                                           const std::function<TableFunctionShape()>& shapeOf) {
    const auto key = std::make_pair(db, objectId);
    const auto found = m_state->entries.find(key);
    if (found != m_state->entries.end() && found->second.definition == definition) return found->second.module;
    const TableFunctionShape shape = shapeOf();
    auto data = std::make_unique<ModuleData>();
    data->state = m_state;
    data->db = db;
    data->module = "$dbu_function_" + std::to_string(objectId) + "_" + std::to_string(++g_serial);
    data->session = &session;
    data->objectId = objectId;
    data->columns = static_cast<int>(shape.columns.size());
    data->parameters = static_cast<int>(shape.parameters);
    data->declaration = "CREATE TABLE x(";
    for (std::size_t i = 0; i < shape.columns.size(); ++i) data->declaration += (i ? ", " : "") + shape.columns[i];
    // HIDDEN keeps the arguments out of SELECT * and lets SQLite bind call arguments to them. One
    // column "a" INTEGER and one parameter give CREATE TABLE x("a" INTEGER, "$arg1" HIDDEN).
    for (std::size_t p = 0; p < shape.parameters; ++p)
        data->declaration += ", \"$arg" + std::to_string(p + 1) + "\" HIDDEN";
    data->declaration += ")";
    std::string module = data->module;
    // the entry first: a module replaced during registration forgets only its own
    m_state->entries[key] = Entry{definition, module};
    // SQLite calls Forget even when registration fails, so ownership has to be given up before the
    // call to avoid a double delete.
    ModuleData* aux = data.release();
    if (sqlite3_create_module_v2(db, module.c_str(), &kEponymousModule, aux, Forget) != SQLITE_OK) {
        m_state->entries.erase(key);
        throw errors::TableFunctionNotPrepared();
    }
    return module;
}

}  // namespace sqlstore::local::tsql
