#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/CString.h"
#include "platform/afx/Types.h"
#include "tests/local/LocalServerFixture.h"

namespace datascripts {

using Row = std::vector<std::string>;
using Table = std::vector<Row>;

// An embedded script as the upgrade list carries it: loaded from the program's resources,
// the database placeholder put in, and cut into batches by the program's splitter.
CString LoadScript(UINT id);
std::vector<std::string> Batches(const CString& text);

// A local server with a product database made from the product schema.
class ScriptDatabase {
public:
    ScriptDatabase();

    // Runs every batch of the embedded script as the runner does: blank ones passed over.
    void RunScript(UINT id);
    sqlstore::engine::BatchResult Execute(const std::string& batch);
    // The rows of every result set of the batch, NULL as "NULL".
    std::vector<Table> Results(const std::string& batch);
    // The rows of the batch last result set.
    Table Rows(const std::string& batch);
    // The column names of the batch last result set.
    std::vector<std::string> Columns(const std::string& batch);
    // The error text of a batch that must fail.
    std::string Error(const std::string& batch);

private:
    LocalServerFixture m_server;
    std::unique_ptr<sqlstore::engine::Connection> m_db;
};

}  // namespace datascripts
