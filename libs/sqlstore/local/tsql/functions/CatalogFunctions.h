#pragma once

struct sqlite3;

namespace sqlstore::local::tsql {

class FunctionContext;

// COL_LENGTH, COLUMNPROPERTY, OBJECTPROPERTY, SUSER_ID, SUSER_SID, SUSER_SNAME(sid),
// USER_ID, USER_NAME(id), IS_ROLEMEMBER: answered by the session's catalogue.
void RegisterCatalogFunctions(sqlite3* db, FunctionContext* context);

}  // namespace sqlstore::local::tsql
