#pragma once

namespace DB {
class Database;
}

// A macro's changes as one transaction on the run's connection: all of them committed
// together, or none when anything fails first, so that a failure or a kill in the middle
// leaves no half-numbered or half-rewritten column. The runner itself holds no
// transaction; this one spans a single macro and nothing else.
class MacroTransaction {
public:
    // Begins it; raises _com_error.
    explicit MacroTransaction(DB::Database& connection);
    // Rolls back what was not committed. Never throws: a connection that is gone has had its
    // open work rolled back by the server.
    ~MacroTransaction();
    MacroTransaction(const MacroTransaction&) = delete;
    MacroTransaction& operator=(const MacroTransaction&) = delete;

    // Raises _com_error; the work is then rolled back when this object ends.
    void Commit();

private:
    DB::Database& m_connection;
    bool m_bOpen = true;
};
