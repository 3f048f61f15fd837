// The data-mining objects on a product database: the address splitter, the list of data
// sources, the All data procedure with its visibility rules, and the data cube; on each
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/datascripts/SeedData.h"
#include "tests/plan/DataSourceFixture.h"
#include "tests/support/ProductDatabase.h"
#include "tests/support/ScriptConfiguration.h"

namespace {

using dbutest::ProductEngine;
using dbutest::Row;
using dbutest::Table;

// The placeholders of the program's scripts come from a configuration, one per program.
const auto* const kConfiguration =
    ::testing::AddGlobalTestEnvironment(new DataSourceFixture(dbutest::TestDataSourceXml()));

const UINT kScriptIds[] = {143, 144, 145, 146, 155};

class DataMining : public ::testing::TestWithParam<ProductEngine> {
protected:
    DataMining() : db(GetParam()) {}
    void SetUp() override {
        for (UINT id : kScriptIds) db.RunScript(id);
    }
    void Seed() { db.Execute(datascripts::kSeed); }
    // The rows of VQA_GetClientData, sorted: its DISTINCT rows come in no set order.
    Table ClientData(const std::string& arguments) {
        Table rows = db.Rows("EXEC dbo.VQA_GetClientData " + arguments);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    dbutest::ProductDatabase db;
};

TEST_P(DataMining, EveryScriptRunsAgainOnTheObjectsItMadeBefore) {
    for (UINT id : kScriptIds) db.RunScript(id);
    Table objects = db.Rows(
        "SELECT name, RTRIM(type) FROM sys.objects WHERE name IN ('SplitAddress', 'VQA_GetClientData', "
        "'DataMiningDatasources', 'ListDataMiningDatasources', '_vqa_AggTotals_Init', "
        "'_vqa_AggTotals1', '_vqa_AggTotals8', '_vqa_CreateView', 'QRM_GetPaymentsDue', "
        "'QRM_GetTaxAware', 'QRM_GetTaxLiability', 'GetZentoTrackersForQRM')");
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects, (Table{{"DataMiningDatasources", "U"},
                              {"GetZentoTrackersForQRM", "P"},
                              {"ListDataMiningDatasources", "P"},
                              {"QRM_GetPaymentsDue", "P"},
                              {"QRM_GetTaxAware", "P"},
                              {"QRM_GetTaxLiability", "P"},
                              {"SplitAddress", "TF"},
                              {"VQA_GetClientData", "P"},
                              {"_vqa_AggTotals1", "P"},
                              {"_vqa_AggTotals8", "P"},
                              {"_vqa_AggTotals_Init", "P"},
                              {"_vqa_CreateView", "P"}}));
}

TEST_P(DataMining, TheProceduresOfTheDataMiningClientAndTrackersHideTheirDefinitions) {
    const Table modules = db.Rows(
        "SELECT o.name, CASE WHEN m.definition IS NULL THEN 'hidden' ELSE 'shown' END FROM sys.sql_modules AS m "
        "JOIN sys.objects AS o ON o.object_id = m.object_id "
        "WHERE o.type IN ('P', 'FN', 'TF', 'IF', 'V') AND o.name <> 'GetServerVersion'");
    Table expected = {
        {"GetZentoTrackersForQRM", "hidden"}, {"ListDataMiningDatasources", "shown"}, {"QRM_GetPaymentsDue", "shown"},
        {"QRM_GetTaxAware", "shown"},         {"QRM_GetTaxLiability", "shown"},       {"SplitAddress", "shown"},
        {"VQA_GetClientData", "hidden"},      {"_vqa_AggTotals_Init", "hidden"},      {"_vqa_CreateView", "hidden"}};
    for (int n = 1; n <= 8; ++n) expected.push_back({"_vqa_AggTotals" + std::to_string(n), "hidden"});
    std::sort(expected.begin(), expected.end());
    Table sorted = modules;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
}

TEST_P(DataMining, SplitAddressGivesOneRowOfFourLines) {
    struct Case {
        const char* arguments;
        Row lines;
    };
    const Case cases[] = {
        {"NULL, ','", {"", "", "", ""}},
        {"'', ','", {"", "", "", ""}},
        {"'1 High St,,Town', ','", {"1 High St", "Town", "", ""}},
        {"'a,b,c,d,e', ','", {"a", "b", "c", "d, e"}},
        {"' Flat 2 , 1 High St ,Town,County, AB1 2CD ,', ','", {"Flat 2", "1 High St", "Town", "County, AB1 2CD"}},
        {"',,,', ','", {"", "", "", ""}},
        {"'a;b,c', ';'", {"a", "b,c", "", ""}},
        {"'One line', ','", {"One line", "", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.Rows(std::string("SELECT Line1, Line2, Line3, Line4 FROM dbo.SplitAddress(") + c.arguments + ")"),
                  Table{c.lines})
            << c.arguments;
    }
}

TEST_P(DataMining, DatasourcesHoldTheirTwoRowsListedUnderTheProductName) {
    const Table rows = {{"Quillex", "1", "All data", "VQA_GetClientData", "52"},
                        {"Quillex", "2", "data cube", "CubeDatasource", "9"}};
    EXPECT_EQ(db.Columns("EXEC dbo.ListDataMiningDatasources"),
              (std::vector<std::string>{"ApplicationName", "DatasourceId", "DatasourceName", "DatasourceSP",
                                        "DatasourceVersion"}));
    EXPECT_EQ(db.Rows("EXEC dbo.ListDataMiningDatasources"), rows);
    // Re-created, not added to: the script run again leaves the same two rows.
    db.RunScript(143);
    EXPECT_EQ(db.Rows("EXEC dbo.ListDataMiningDatasources"), rows);
    EXPECT_NE(db.Error("INSERT INTO DataMiningDatasources (DatasourceName, DatasourceSP) VALUES (N'All data', N'X')"),
              "");
    EXPECT_NE(
        db.Error("INSERT INTO DataMiningDatasources (DatasourceName, DatasourceSP) VALUES (N'X', N'CubeDatasource')"),
        "");
}

TEST_P(DataMining, ClientDataWithoutAColumnListGivesEveryColumnOfOneRow) {
    Seed();
    const std::vector<std::string> columns = {"Client:EntityId",
                                              "Client:Name",
                                              "Client:Code",
                                              "Client:EntityType",
                                              "Client:Address1",
                                              "Client:Address2",
                                              "Client:Address3",
                                              "Client:Address4",
                                              "Client:Partner",
                                              "Client:Manager",
                                              "Client:Senior",
                                              "Client:Trainee",
                                              "Schedule:Year",
                                              "Schedule:Section",
                                              "Schedule:Field",
                                              "Schedule:Value",
                                              "LossAdjustment:Year",
                                              "LossAdjustment:Type",
                                              "LossAdjustment:Amount",
                                              "Tracker:Year",
                                              "Tracker:Name",
                                              "Tracker:Notes",
                                              "Tracker:Task",
                                              "Tracker:TaskDue",
                                              "Tracker:TaskComplete",
                                              "Tracker:TaskAssigned",
                                              "Underpayment:Year",
                                              "Underpayment:Amount",
                                              "ComputationPayment:Year",
                                              "ComputationPayment:Description",
                                              "ComputationPayment:Amount",
                                              "Payment:Year",
                                              "Payment:Date",
                                              "Payment:Amount"};
    EXPECT_EQ(db.Columns("EXEC dbo.VQA_GetClientData @SuperUser = 1, @top = 100"), columns);
    EXPECT_EQ(db.Rows("EXEC dbo.VQA_GetClientData @SuperUser = 1, @top = 100").size(), 1u);
    const Table alpha = db.Rows(
        "EXEC dbo.VQA_GetClientData @WindowsUser = N'PRACTICE\\ann', "
        "@whereClause = '[Client:Code] = ''A1'' AND [Schedule:Field] = ''Rent''', @top = 5");
    ASSERT_EQ(alpha.size(), 1u);
    EXPECT_EQ(Row(alpha[0].begin(), alpha[0].begin() + 12),
              (Row{datascripts::kAlpha, "Alpha", "A1", "Person", "1 High St", "Town", "County", "AB1 2CD", "ann", "bob",
                   "cat", "dan"}));
}

// Who sees which clients and partnerships in the All data source.
TEST_P(DataMining, ClientDataShowsOnlyWhatTheUserMaySee) {
    Seed();
    struct Case {
        const char* arguments;
        Table rows;
    };
    const Table everything = {{"Alpha", "Person"},
                              {"Beta Trust", "Trust"},
                              {"Delta LLP", "Partnership"},
                              {"Gamma", "Estate"},
                              {"Omega LLP", "Partnership"}};
    const Case cases[] = {
        {"@SuperUser = 1", everything},
        {"@WindowsUser = N'PRACTICE\\bob', @SuperUser = 1", everything},
        {"@WindowsUser = N'PRACTICE\\ann'", {{"Alpha", "Person"}, {"Delta LLP", "Partnership"}}},
        {"@WindowsUser = N'PRACTICE\\o''neil'", {{"Alpha", "Person"}, {"Delta LLP", "Partnership"}}},
        {"@WindowsUser = N'PRACTICE\\bob'", {{"Gamma", "Estate"}}},
        {"@WindowsUser = N'PRACTICE\\cat'", {{"Alpha", "Person"}, {"Delta LLP", "Partnership"}, {"Gamma", "Estate"}}},
        {"@WindowsUser = N'PRACTICE\\dan'", {}},
        {"@WindowsUser = N'PRACTICE\\nobody'", {}},
        {"@WindowsUser = N'x'' OR 1 = 1 --'", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ClientData(std::string(c.arguments) + ", @columnList = '[Client:Name], [Client:EntityType]', @top = 50"),
            c.rows)
            << c.arguments;
}

TEST_P(DataMining, ClientDataGivesTheDistinctRowsOfTheListedColumnsThatPassTheFilter) {
    Seed();
    struct Case {
        const char* arguments;
        Table rows;
    };
    const Case cases[] = {
        // Two Employment entries of Alpha make one distinct row.
        {"@columnList = '[Client:Name], [Schedule:Section]', @top = 50",
         {{"Alpha", "Employment"}, {"Alpha", "Property"}, {"Delta LLP", "NULL"}}},
        {"@columnList = '[Client:Name], [Schedule:Field], [Schedule:Value]', "
         "@whereClause = '[Schedule:Value] >= 50', @top = 50",
         {{"Alpha", "Pay", "100.0000"}, {"Alpha", "Rent", "50.0000"}}},
        {"@columnList = '[Client:Name]', @whereClause = 'WHERE [Client:EntityType] = ''Partnership''', @top = 50",
         {{"Delta LLP"}}},
        // A section named only by the filter is gathered too.
        {"@columnList = '[Client:Name]', @whereClause = '[Tracker:Task] = ''Accounts''', @top = 50", {{"Delta LLP"}}},
        {"@columnList = '[Client:Name], [Tracker:Task]', @whereClause = '[Tracker:TaskComplete] = 0 AND "
         "[Client:Name] = ''Alpha''', @top = 50",
         {{"Alpha", "Optional"}, {"Alpha", "Send"}, {"Alpha", "Sign"}}},
        {"@columnList = '[Client:Name], [LossAdjustment:Type], [Underpayment:Amount], [ComputationPayment:Amount], "
         "[Payment:Amount]', @whereClause = '[Client:Name] = ''Alpha''', @top = 50",
         {{"Alpha", "Trading loss", "12.0000", "40.0000", "80.0000"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientData("@WindowsUser = N'PRACTICE\\ann', " + std::string(c.arguments)), c.rows) << c.arguments;
    EXPECT_EQ(ClientData("@WindowsUser = N'PRACTICE\\ann', @columnList = '[Client:Name]', @top = 1").size(), 1u);
    // A filter may pass over the first rows of a section: then the whole section is gathered.
    EXPECT_EQ(ClientData("@SuperUser = 1, @columnList = '[Client:Name], [Schedule:Field]', "
                         "@whereClause = '[Schedule:Field] = ''Rent''', @top = 1"),
              (Table{{"Alpha", "Rent"}}));
    EXPECT_EQ(ClientData("@SuperUser = 1, @columnList = '[Schedule:Field]', @top = 2").size(), 2u);
}

TEST_P(DataMining, ClientDataRefusesARowLimitBelowOne) {
    for (const char* top : {"NULL", "0", "-1"})
        EXPECT_EQ(db.Error(std::string("EXEC dbo.VQA_GetClientData @SuperUser = 1, @top = ") + top),
                  "VQA_GetClientData needs a number of rows above zero in @top.")
            << top;
}

constexpr const char* kBuildCube =
    "EXEC dbo._vqa_AggTotals_Init\r\n"
    "EXEC dbo._vqa_AggTotals1\r\nEXEC dbo._vqa_AggTotals2\r\nEXEC dbo._vqa_AggTotals3\r\nEXEC dbo._vqa_AggTotals4\r\n"
    "EXEC dbo._vqa_AggTotals5\r\nEXEC dbo._vqa_AggTotals6\r\nEXEC dbo._vqa_AggTotals7\r\nEXEC dbo._vqa_AggTotals8\r\n"
    "EXEC dbo._vqa_CreateView\r\n";

constexpr const char* kAggregateTables =
    "SELECT COUNT(*) FROM sys.tables WHERE name IN ('_vqa_AggScheduleData', '_vqa_AggScheduleTotals', "
    "'_vqa_AggClientDetails', '_vqa_AggClientYears', '_vqa_AggTrackerTotals', '_vqa_AggComputationTotals', "
    "'_vqa_AggSectionTotals', '_vqa_AggPayments')";

TEST_P(DataMining, CubeViewJoinsTheAggregatesPerClientAndYear) {
    Seed();
    db.Execute(kBuildCube);
    EXPECT_EQ(db.Rows(kAggregateTables), (Table{{"8"}}));
    EXPECT_EQ(db.Rows("SELECT [Client:Id], [Year:TaxYear], [Year:TaxForm] FROM dbo._vqa_vw_Cube "
                      "ORDER BY [Client:Id], [Year:TaxYear]"),
              (Table{{"1", "2019", "No"},
                     {"1", "2020", "No"},
                     {"1", "2021", "No"},
                     {"1", "2022", "No"},
                     {"1", "2023", "Yes"},
                     {"2", "2022", "No"},
                     {"2", "2023", "No"},
                     {"3", "2022", "Yes"}}));
    EXPECT_EQ(db.Rows("SELECT [Client:Name], [Client:EntityType], [Client:Address1], [Client:Address4], "
                      "[Schedule:Entries], [Schedule:Fields], [Schedule:Total], [Schedule:Largest], "
                      "[Schedule:Sections], [Schedule:LargestSection], [Tracker:Trackers], [Tracker:Tasks], "
                      "[Tracker:OpenTasks], [Computation:TotalTax], [Computation:Class4NIC], "
                      "[Computation:Payments], [Payment:Due], [Payment:Paid], [Payment:Payments], "
                      "[Payment:LastPaid] FROM dbo._vqa_vw_Cube WHERE [Client:Id] = 1 AND [Year:TaxYear] = 2023"),
              (Table{{"Alpha",   "Person",   "1 High St", "AB1 2CD", "3",
                      "3",       "170.0000", "100.0000",  "2",       "120.0000",
                      "1",       "4",        "3",         "5.0000",  "1.0000",
                      "40.0000", "237.0000", "80.0000",   "1",       "2024-01-30 00:00:00.000"}}));
    for (const std::string& column : db.Columns("SELECT * FROM dbo._vqa_vw_Cube"))
        EXPECT_NE(column.find(':'), std::string::npos) << column;

    // Built again from changed data, the cube shows the change.
    db.Execute("INSERT INTO Payment (lClientid, nYear, dtPaid, mAmount) VALUES (3, 2022, '2023-01-31', 15)");
    db.Execute(kBuildCube);
    EXPECT_EQ(db.Rows("SELECT [Payment:Paid] FROM dbo._vqa_vw_Cube WHERE [Client:Id] = 3"), (Table{{"15.0000"}}));
    db.Execute("EXEC dbo._vqa_AggTotals_Init");
    EXPECT_EQ(db.Rows(kAggregateTables), (Table{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, DataMining, ::testing::ValuesIn(dbutest::ProductEngines()),
                         [](const auto& info) { return dbutest::EngineName(info.param); });

}  // namespace
