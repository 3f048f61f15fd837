// create_unique and replace on a table without a unique index, on every engine (SQL Server
// too, when one is named): in run mode, and by the batches of a generated script.
#include <gtest/gtest.h>

#include "plan/SplitScriptBatches.h"
#include "platform/afx/CStringArray.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "tests/support/ProductDatabase.h"

namespace {

using dbutest::ProductEngine;

class MacroEngines : public ::testing::TestWithParam<ProductEngine> {};

TEST_P(MacroEngines, NumberAndRewriteATableWithoutAUniqueIndex) {
    dbutest::ProductDatabase db(GetParam());
    for (bool generateOnly : {false, true}) {
        SCOPED_TRACE(generateOnly ? "the generated script" : "run mode");
        db.Execute(
            "IF OBJECT_ID(N'Heap') IS NOT NULL DROP TABLE Heap\r\n"
            "IF OBJECT_ID(N'Source') IS NOT NULL DROP TABLE Source\r\n"
            "CREATE TABLE Heap (strName nvarchar(20) NULL)\r\n"
            "INSERT INTO Heap VALUES (N'Abbott Ltd.'), (N'Brennan Ltd.'), (NULL), (N'Dalby')\r\n"
            "CREATE TABLE Source (nValue int NULL)\r\n"
            "INSERT INTO Source VALUES (41), (NULL)");
        CStringArray list;
        CDatabaseUpgraderDlg dialog(&list, apputil::CConnectionDetails("Quillex", "", "", true));
        std::unique_ptr<DB::Database> database = db.OpenDatabase();
        CString statement("{{create_unique Heap, nNo, Source, nValue}}{{replace Heap, strName, ' Ltd.', ' Limited'}}");
        CString script;
        dialog.ExpandMacros(statement, *database, generateOnly, script);
        EXPECT_TRUE(statement.IsEmpty());
        CArray<CString, const char*> batches;
        SplitScriptBatches(script, batches);
        for (const CString& batch : batches) {
            CString text = batch;
            text.Trim();
            if (!text.IsEmpty()) database->Execute(text);
        }
        // The order of the numbers is the server's; each row has its own.
        EXPECT_EQ(db.Rows("SELECT nNo FROM Heap ORDER BY nNo"), (dbutest::Table{{"42"}, {"43"}, {"44"}, {"45"}}));
        EXPECT_EQ(db.Rows("SELECT strName FROM Heap ORDER BY strName"),
                  (dbutest::Table{{"NULL"}, {"Abbott Limited"}, {"Brennan Limited"}, {"Dalby"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MacroEngines, ::testing::ValuesIn(dbutest::ProductEngines()),
                         [](const auto& info) { return dbutest::EngineName(info.param); });

}  // namespace
