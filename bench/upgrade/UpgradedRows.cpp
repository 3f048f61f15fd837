#include "bench/upgrade/UpgradedRows.h"

#include <stdexcept>
#include <string>

#include "interfaces/sqlstore/sqlstore.h"

void CheckUpgradedRows(DB::Database& database) {
    DB::Recordset rows(database,
                       "SELECT (SELECT COUNT(*) FROM Client WHERE nClientNo IS NULL OR "
                       "nClientNo <> lClientid + (SELECT MAX(lClientid) FROM Client)), "
                       "(SELECT COUNT(*) FROM Client WHERE strName LIKE N'% Ltd.'), "
                       "(SELECT COUNT(*) FROM Client WHERE strTaxReference IS NULL)");
    for (long i = 0; i < 3; ++i)
        if (rows.GetFieldAsLong(i) != 0)
            throw std::runtime_error("the upgrade left clients it should have changed (check " + std::to_string(i + 1) +
                                     ": " + std::to_string(rows.GetFieldAsLong(i)) + ")");
}
