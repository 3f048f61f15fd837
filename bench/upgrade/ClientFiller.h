#pragma once

namespace DB {
class Database;
}

// Adds clients to a product database that holds the demo's rows, each with the rows a
// client has in practice: 18 rows a client in all, in 15 tables, the current tax year's
// among them. Set-based: a few statements whatever the number of clients.
void AddClients(DB::Database& database, int clients);
