// The generated script of a plan with both working macros, cut at its GO lines and run on
// a twin database, leaves the same tables and rows as a run-mode upgrade from the same start.
#include "plan/SplitScriptBatches.h"
#include "platform/com/ComError.h"
#include "tests/run/RunTestSupport.h"

namespace {

class TwinDatabase : public RunTest {};

constexpr const char* kStart[] = {
    "CREATE TABLE Client (strName varchar(40) NULL, strNote text NULL)",
    // One batch in two literals.
    ("INSERT INTO Client VALUES ('Smith', 'Old Street, old town') INSERT INTO Client VALUES ('Jones', NULL) "
     "INSERT INTO Client VALUES (NULL, 'OLD old Old') INSERT INTO Client VALUES ('Brown', '')"),
    "CREATE TABLE Source (nValue int) INSERT INTO Source VALUES (41) INSERT INTO Source VALUES (NULL)",
};

std::string Dump(const char* dataSource) {
    std::string out;
    out += QueryRows(dataSource,
                     "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS "
                     "WHERE TABLE_NAME IN ('Client', 'Source', 'Extra') ORDER BY TABLE_NAME, ORDINAL_POSITION");
    out += QueryRows(dataSource, "SELECT * FROM Client ORDER BY strName");
    if (out.find("Extra|") != std::string::npos) out += QueryRows(dataSource, "SELECT n FROM Extra ORDER BY n");
    out += QueryRows(dataSource, "SELECT nValue FROM Source ORDER BY nValue");
    return out;
}

TEST_F(TwinDatabase, TheGeneratedScriptLeavesWhatARunModeUpgradeLeaves) {
    // create_unique takes its names as written: plain, schema-qualified or bracketed.
    const char* const createUniqueForms[] = {
        "{{create_unique Client, nClientId, Source, nValue}}",
        "{{create_unique dbo.Client, nClientId, dbo.Source, nValue}}",
        "{{create_unique [Client], [nClientId], [Source], [nValue]}}",
    };
    for (const char* createUnique : createUniqueForms) {
        SCOPED_TRACE(createUnique);
        RunEnvironment::ResetDatabases();
        for (const char* source : {"Quillex", "Twin"})
            for (const char* sql : kStart) RunSql(source, sql);

        const std::string numbering = std::string(createUnique) + "INSERT INTO Extra VALUES (1)";
        CStringArray list = MakeList({
            "CREATE TABLE Extra (n int)",
            numbering.c_str(),
            "**NO_TRANSACTION**",
            // One batch in two literals.
            ("{{replace Client, strNote, 'Old', \" New\\t\"}}{{replace Client, strName, Smith, 'Smith, J'}}"
             "UPDATE Client SET strName = strName WHERE 1 = 0"),
            "**WITH_TRANSACTION**",
            "INSERT INTO Extra SELECT MAX(nClientId) FROM Client",
        });

        m_app.m_bAutorun = true;
        m_app.m_bUpgradeSucceeded = true;
        TestUpgraderDlg upgrade(list, RunEnvironment::Details("Quillex"));
        upgrade.DoModal();
        ASSERT_TRUE(m_app.m_bUpgradeSucceeded) << ::testing::PrintToString(BoxTexts());

        TestUpgraderDlg generate(list, RunEnvironment::Details("Twin"));
        std::string before = Dump("Twin");
        CString script = generate.RunUpgrade(true);
        ASSERT_TRUE(BoxTexts().empty()) << script.str();
        ASSERT_TRUE(m_app.m_bUpgradeSucceeded) << script.str();
        EXPECT_EQ(Dump("Twin"), before) << "generation wrote to its database";

        CArray<CString, const char*> batches;
        SplitScriptBatches(script, batches);
        DB::Database twin(RunEnvironment::Details("Twin"), true);
        for (int i = 0; i < batches.GetSize(); ++i) {
            CString batch = batches[i];
            batch.Trim();
            // The single-user lines name the product's database, not the twin.
            if (batch.IsEmpty() || batch.Find("ALTER DATABASE [RuridUzi]") == 0) continue;
            SCOPED_TRACE(batch.str());
            EXPECT_NO_THROW(twin.Execute(batch));
        }
        std::string upgraded = Dump("Quillex");
        EXPECT_NE(upgraded.find("Smith, J| New\t Street, old town|42\n"), std::string::npos) << upgraded;
        EXPECT_NE(upgraded.find("Jones|NULL|43\n"), std::string::npos) << upgraded;
        EXPECT_EQ(Dump("Twin"), upgraded);
    }
}

}  // namespace
