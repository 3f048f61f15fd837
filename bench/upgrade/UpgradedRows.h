#pragma once

namespace DB {
class Database;
}

// Raises std::runtime_error unless the database holds what the demo's upgrade leaves: every
// client numbered by lClientid from one more than the largest, no name left with " Ltd.",
// and the tax reference of every client set.
void CheckUpgradedRows(DB::Database& database);
