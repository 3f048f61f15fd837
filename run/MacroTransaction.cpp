#include "run/MacroTransaction.h"

#include "interfaces/sqlstore/sqlstore.h"

MacroTransaction::MacroTransaction(DB::Database& connection) : m_connection(connection) {
    m_connection.Execute("BEGIN TRANSACTION");
}

MacroTransaction::~MacroTransaction() {
    if (!m_bOpen) return;
    try {
        m_connection.Execute("ROLLBACK TRANSACTION");
    } catch (...) {
        // The server ended the transaction already, with the failed statement or the connection.
    }
}

void MacroTransaction::Commit() {
    m_connection.Execute("COMMIT TRANSACTION");
    m_bOpen = false;
}
