// The product schema and the bulk-load procedures on the local engine: the database the
// schema makes, the scripts run again and again, and what each procedure returns on a
// sample of two worlds of rows (on SQL Server too, when one is named).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "tests/plan/DataSourceFixture.h"
#include "tests/schema/LabelGrammar.h"
#include "tests/schema/SampleWorld.h"
#include "tests/support/ScriptConfiguration.h"

namespace {

using namespace schematest;
using dbutest::ProductEngine;
using sqlstore::engine::BatchResult;
using sqlstore::engine::ResultSet;

const auto* const kConfiguration =
    ::testing::AddGlobalTestEnvironment(new DataSourceFixture(dbutest::TestDataSourceXml()));

const UINT kScriptIds[] = {133, 134, 132, 139, 135, 137, 138};

TEST(ProductSchema, MakesTheDatabaseAtItsEarliestBuildWithEveryDescribedTable) {
    ProductDatabase db;
    EXPECT_EQ(db.OpenDatabase()->GetBuild(), 2300u);
    EXPECT_EQ(db.OpenDatabase()->GetVersion().str(), "23.0");
    std::map<std::string, std::vector<std::string>> found, described;
    const BatchResult columns = db.Execute(
        "SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
        "ORDER BY TABLE_NAME, ORDINAL_POSITION");
    for (const auto& row : columns.resultSets.at(0).rows) found[*row.at(0)].push_back(*row.at(1));
    for (const auto& table : DescribedSchema().tables)
        for (const auto& column : table.columns) described[table.name].push_back(column.name);
    EXPECT_EQ(found, described);
    // The runner adds its two columns itself, as on an old product database.
    EXPECT_EQ(db.Field("SELECT COL_LENGTH('UpgradeLog', 'strSQLStatement')"), "NULL");
    const std::string version = db.Field("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))");
    EXPECT_EQ(db.Field("DECLARE @Major int\r\nEXEC GetServerVersion @Major = @Major OUTPUT\r\nSELECT @Major"),
              version.substr(0, version.find('.')));
}

TEST(BulkLoadScripts, EachRunsTwiceAndLeavesOneProcedure) {
    ProductDatabase db;
    for (UINT id : kScriptIds) {
        db.RunScript(id);
        db.RunScript(id);
    }
    for (const auto& procedure : DescribedSchema().procedures)
        EXPECT_EQ(db.Field("SELECT COUNT(*) FROM sys.procedures WHERE name = '" + procedure.name + "'"), "1")
            << procedure.name;
}

// One call of a procedure on the sample, asked for world A (and its first year).
struct Call {
    const char* batch;
    int sets;
    int traversed;
    bool wholeTables;          // reference data: every row of each table
    const char* unrestricted;  // a table whose set follows a rule of its own; empty: none
    bool firstYearOnly;
};

void PrintTo(const Call& call, std::ostream* out) {
    *out << call.batch;
}

// A field of world B, or of the second year where only the first was asked for.
bool Foreign(const std::string& field, bool firstYearOnly) {
    if (field == kWorldB.tag) return true;
    char* end = nullptr;
    const long number = std::strtol(field.c_str(), &end, 10);
    if (end != field.c_str() && *end == '\0') {
        if (number > kWorldB.base && number < kWorldB.base + 1000) return true;
        if (firstYearOnly && (number == kFirstYear + 1 || number == kWorldA.base + 11)) return true;
    }
    return false;
}

// A product database with every bulk-load procedure and the sample; on the local engine a
// copy of one made once per test run.
std::unique_ptr<ProductDatabase> SampledDatabase(ProductEngine engine) {
    const auto sample = [](ProductDatabase& db) {
        for (UINT id : kScriptIds) db.RunScript(id);
        SeedSample(db, DescribedSchema());
    };
    if (engine == ProductEngine::Local) {
        dbutest::pristine::Key inputs;
        inputs.AddFileContent(SourcePath("resources/schema/ProductSchema.xml"));
        return std::make_unique<ProductDatabase>("bulk-load-sample", inputs, sample);
    }
    auto db = std::make_unique<ProductDatabase>(engine);
    sample(*db);
    return db;
}

// One sampled database per engine, made for the first call on it and kept for the suite.
class BulkLoadCall : public ::testing::TestWithParam<std::tuple<ProductEngine, Call>> {
public:
    static void TearDownTestSuite() { s_databases.clear(); }

protected:
    void SetUp() override { m_db = &Sampled(std::get<0>(GetParam())); }

    static ProductDatabase& Sampled(ProductEngine engine) {
        std::unique_ptr<ProductDatabase>& db = s_databases[engine];
        if (!db) db = SampledDatabase(engine);
        return *db;
    }

    ProductDatabase* m_db = nullptr;

private:
    static inline std::map<ProductEngine, std::unique_ptr<ProductDatabase>> s_databases;
};

const dbu::schemagen::Table* TableOfLabel(const std::string& label) {
    for (const auto& table : DescribedSchema().tables)
        if (table.label == label) return &table;
    return nullptr;
}

TEST_P(BulkLoadCall, ReturnsLabelAndDataSetsInTurnKeptToTheEntityAskedFor) {
    const Call& call = std::get<1>(GetParam());
    const BatchResult result = m_db->Execute(call.batch);
    ASSERT_EQ(result.resultSets.size(), 2u * static_cast<std::size_t>(call.sets));
    std::set<std::string> loaded;
    int traversed = 0;
    for (std::size_t i = 0; i < result.resultSets.size(); i += 2) {
        const ResultSet& meta = result.resultSets[i];
        const ResultSet& data = result.resultSets[i + 1];
        SCOPED_TRACE("set " + std::to_string(i / 2 + 1));
        ASSERT_EQ(meta.columns, std::vector<std::string>{"MetaData"});
        ASSERT_EQ(meta.rows.size(), 1u);
        ASSERT_TRUE(meta.rows[0].at(0).has_value());
        const std::string text = *meta.rows[0][0];
        const std::optional<Label> label = ParseLabel(text);
        ASSERT_TRUE(label.has_value()) << "not a label: " << text;
        const auto* table = TableOfLabel(label->table);
        ASSERT_NE(table, nullptr) << text;
        SCOPED_TRACE(text);

        // The set that follows is of the labelled table, and hangs below sets loaded above it.
        std::vector<std::string> columns;
        for (const auto& column : table->columns) columns.push_back(column.name);
        EXPECT_EQ(data.columns, columns);
        for (const LabelLink& link : label->links) {
            EXPECT_TRUE(loaded.count(link.parent)) << link.parent << " is not loaded above";
            for (const std::string& column : link.columns) EXPECT_TRUE(table->HasColumn(column)) << column;
        }
        EXPECT_EQ(label->traversed, loaded.count(label->table) == 1);
        traversed += label->traversed ? 1 : 0;
        loaded.insert(label->table);

        if (call.wholeTables) {
            EXPECT_EQ(std::to_string(data.rows.size()), m_db->Field("SELECT COUNT(*) FROM [" + table->name + "]"));
            continue;
        }
        if (table->name == call.unrestricted) continue;
        // Every table has rows of the entity asked for, none of the other world.
        EXPECT_FALSE(data.rows.empty());
        for (const auto& row : data.rows)
            for (std::size_t f = 0; f < row.size(); ++f)
                if (row[f]) {
                    EXPECT_FALSE(Foreign(*row[f], call.firstYearOnly)) << data.columns[f] << " = " << *row[f];
                }
    }
    EXPECT_EQ(traversed, call.traversed);
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, BulkLoadCall,
    ::testing::Combine(
        ::testing::ValuesIn(dbutest::ProductEngines()),
        ::testing::Values(Call{"EXEC BulkLoadReferenceData", 14, 0, true, "", false},
                          Call{"EXEC BulkLoadUserData @UserID = 'a'", 6, 0, false, "UsageAudit", false},
                          Call{"EXEC BulkLoadClientData @ClientID = 1001", 148, 1, false, "", false},
                          Call{"EXEC BulkLoadClientBeneficiaryData @ClientID = 1002", 7, 0, false, "", false},
                          Call{"EXEC BulkLoadYearData @ClientID = 1001, @Year = 2023", 57, 0, false, "", true},
                          Call{"EXEC BulkLoadPartnershipData @PClientID = 1001", 88, 8, false, "", false},
                          Call{"EXEC BulkLoadPartnershipPartnersData @PClientID = 1001", 22, 0, false, "", false})),
    [](const auto& info) {
        std::string name = dbutest::EngineName(std::get<0>(info.param)) + "_";
        for (const char* c = std::get<1>(info.param).batch + 5; *c && *c != ' '; ++c) name += *c;
        return name;
    });

TEST(BulkLoadUsage, TheUsageAuditSetHoldsTheCurrentDayOnly) {
    const std::unique_ptr<ProductDatabase> db = SampledDatabase(ProductEngine::Local);
    const BatchResult result = db->Execute("EXEC BulkLoadUserData @UserID = 'a'");
    ASSERT_EQ(result.resultSets.size(), 12u);
    ASSERT_EQ(*result.resultSets[10].rows.at(0).at(0), "UsageAudit");
    const ResultSet& audit = result.resultSets[11];
    // One row of each user from today; the row of an earlier day stays behind.
    ASSERT_EQ(audit.rows.size(), 2u);
    for (const auto& row : audit.rows) EXPECT_NE(*row.at(0), kOldUsageAuditId);
    EXPECT_EQ(db->Field("SELECT COUNT(*) FROM UsageAudit"), "3");
}

TEST(LabelGrammar, ReadsTheFormsTheClientKnowsAndNothingElse) {
    struct Case {
        const char* text;
        bool valid;
        bool traversed;
        std::size_t links;
    };
    const Case cases[] = {
        {"Client", true, false, 0},
        {"GroupUser([UserId])<-User", true, false, 1},
        {"NewShare([lClientid],[nYear])<-TaxForm,NewShare([lAssetId])<-Assets", true, false, 2},
        {"#NO_SET_BULK_TRAVERSED#Client([lClientid])<-BeneficiaryClients", true, true, 1},
        {"NewShare([lClientid])<-TaxForm,Other([lAssetId])<-Assets", false, false, 0},
        {"GroupUser(UserId)<-User", false, false, 0},
        {"GroupUser([UserId])<-", false, false, 0},
        {"GroupUser([UserId])->User", false, false, 0},
        {"Client ", false, false, 0},
        {"#NO_SET_BULK_TRAVERSED#", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<Label> label = ParseLabel(c.text);
        ASSERT_EQ(label.has_value(), c.valid) << c.text;
        if (!label) continue;
        EXPECT_EQ(label->traversed, c.traversed) << c.text;
        EXPECT_EQ(label->links.size(), c.links) << c.text;
    }
}

}  // namespace
