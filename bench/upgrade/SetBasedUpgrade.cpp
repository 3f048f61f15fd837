/*
 * Turns an upgrade list into statements that a connection can execute as they stand, keeping the
 * list's order. Blank entries and transaction markers drop out, entries without "{{" pass through,
 * and a macro entry is replaced by the statements kForms holds for it.
 */
#include "bench/upgrade/SetBasedUpgrade.h"

#include <stdexcept>
#include <string>

namespace {

struct SetBasedForm {
    // Compared with the whole trimmed entry, so a macro reworded in the manifest needs the same
    // change here.
    const char* macroStatement;
    std::vector<const char*> statements;
};

// The numbering follows the order the rows were added in, which is lClientid's: one
// statement numbers them all.
const SetBasedForm kForms[] = {
    {"{{create_unique Client, nClientNo, Client, lClientid}}PRINT 'Client numbers added'",
     {"alter table Client add nClientNo int",
      "UPDATE Client SET nClientNo = lClientid + (SELECT MAX(lClientid) FROM Client)", "PRINT 'Client numbers added'"}},
    {"{{replace Client, strName, ' Ltd.', ' Limited'}}PRINT 'Client names tidied in {{zento_database}}'",
     {"UPDATE [Client] SET [strName] = REPLACE(CAST([strName] AS nvarchar(max)) COLLATE Latin1_General_BIN2, "
      "N' Ltd.', N' Limited') WHERE [strName] IS NOT NULL",
      "PRINT 'Client names tidied in Quillex'"}},
};

bool IsPassedOver(const CString& entry) {
    return entry.IsEmpty() || entry == "**NO_TRANSACTION**" || entry == "**WITH_TRANSACTION**";
}

}  // namespace

std::vector<CString> SetBasedUpgrade(const CStringArray& upgrade) {
    std::vector<CString> script;
    for (int i = 0; i < upgrade.GetSize(); ++i) {
        CString entry = upgrade[i];
        entry.Trim();
        if (IsPassedOver(entry)) continue;
        if (entry.Find("{{") < 0) {
            // The search text is a backslash followed by the letter n, which becomes a real line
            // break.
            entry.Replace("\\n", "\r\n");
            script.push_back(entry);
            continue;
        }
        const SetBasedForm* form = nullptr;
        for (const SetBasedForm& candidate : kForms)
            if (entry == candidate.macroStatement) form = &candidate;
        // Raised rather than skipped, since a script short of a step would leave different rows.
        if (form == nullptr) throw std::runtime_error("no set-based form for the statement " + entry.str());
        for (const char* statement : form->statements) script.emplace_back(statement);
    }
    return script;
}
