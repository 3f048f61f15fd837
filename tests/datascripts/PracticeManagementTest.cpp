// The practice-management procedures on a small seeded practice: what each returns, in
// which order, and whom it shows nothing; on each engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/datascripts/SeedData.h"
#include "tests/support/ProductDatabase.h"

namespace {

using dbutest::ProductEngine;
using dbutest::Table;

class PracticeManagement : public ::testing::TestWithParam<ProductEngine> {
protected:
    PracticeManagement() : db(GetParam()) {}
    void SetUp() override {
        for (UINT id : {143u, 144u, 145u, 146u, 155u}) db.RunScript(id);
        db.Execute(datascripts::kSeed);
    }
    // One of the three client procedures for a Windows user, a client and a year.
    Table Call(const std::string& procedure, const std::string& user, const char* client, int year = 2023) {
        return db.Rows("EXEC dbo." + procedure + " @WindowsUser = N'" + user + "', @BillableEntityID = '" + client +
                       "', @TAXYEAR = " + std::to_string(year));
    }

    dbutest::ProductDatabase db;
};

const Table kAlphaPayments = {
    {"First Payment On Account", "2024-01-31 00:00:00.000", "100.0000", ""},
    {"First Payment On Account Adjustment", "2024-02-10 00:00:00.000", "-20.0000", "Yes"},
    {"Other Payment", "2024-03-01 00:00:00.000", "7.0000", ""},
    {"Second Payment On Account", "2024-07-31 00:00:00.000", "100.0000", ""},
    {"Balancing Payment", "2025-01-31 00:00:00.000", "50.0000", ""},
};

TEST_P(PracticeManagement, PaymentsDueListTheYearsInstalmentsEachFollowedByItsAdjustments) {
    EXPECT_EQ(
        db.Columns("EXEC dbo.QRM_GetPaymentsDue N'PRACTICE\\ann', '" + std::string(datascripts::kAlpha) + "', 2023"),
        (std::vector<std::string>{"PaymentType", "DueDate", "Amount", "Adjustment"}));
    EXPECT_EQ(Call("QRM_GetPaymentsDue", "PRACTICE\\ann", datascripts::kAlpha), kAlphaPayments);
    EXPECT_EQ(Call("QRM_GetPaymentsDue", "PRACTICE\\ann", datascripts::kAlpha, 2022),
              (Table{{"Balancing Payment", "2023-01-31 00:00:00.000", "9.0000", ""}}));
}

TEST_P(PracticeManagement, TaxAwareListsVisibleItemsUnconsideredFirstByTestNumber) {
    EXPECT_EQ(Call("QRM_GetTaxAware", "PRACTICE\\ann", datascripts::kAlpha),
              (Table{{"3", "Three", ""}, {"5", "Five", ""}, {"1", "One", "Yes"}, {"2", "Two", "Yes"}}));
}

TEST_P(PracticeManagement, TaxLiabilityGivesTheThreeLatestYearsBeforeTheYearLatestFirst) {
    EXPECT_EQ(Call("QRM_GetTaxLiability", "PRACTICE\\ann", datascripts::kAlpha),
              (Table{{"2022", "4.0000", "1.0000"}, {"2021", "3.0000", "0.0000"}, {"2020", "2.0000", "0.5000"}}));
    EXPECT_EQ(Call("QRM_GetTaxLiability", "PRACTICE\\ann", datascripts::kAlpha, 2021),
              (Table{{"2020", "2.0000", "0.5000"}, {"2019", "1.0000", "1.0000"}}));
}

// Who sees the client data: a group shared with the client or All Staff (in any letter
// case), never a client with a password, never an inactive or unknown user.
TEST_P(PracticeManagement, ClientProceduresShowOnlyWhatTheUserMaySee) {
    struct Case {
        const char* user;
        const char* client;
        bool visible;
    };
    const Case cases[] = {
        {"PRACTICE\\ann", datascripts::kAlpha, true},      // shares the Tax group
        {"PRACTICE\\o''neil", datascripts::kAlpha, true},  // the same, a name with an apostrophe
        {"PRACTICE\\cat", datascripts::kAlpha, true},      // all staff
        {"PRACTICE\\bob", datascripts::kAlpha, false},     // no group in common
        {"PRACTICE\\dan", datascripts::kAlpha, false},     // All Staff but not active
        {"PRACTICE\\nobody", datascripts::kAlpha, false},
        {"PRACTICE\\ann", datascripts::kBeta, false},  // password-protected
        {"PRACTICE\\cat", datascripts::kBeta, false},
    };
    // The hidden client has rows of every kind, so an empty answer is the rule at work.
    EXPECT_EQ(db.Rows("SELECT (SELECT COUNT(*) FROM PaymentInstalment WHERE lClientid = 2 AND nYear = 2023), "
                      "(SELECT COUNT(*) FROM TaxAdvisorItem WHERE lClientid = 2 AND nYear = 2023), "
                      "(SELECT COUNT(*) FROM TaxComputation WHERE lClientid = 2 AND nYear < 2023)"),
              (Table{{"1", "1", "1"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.client);
        EXPECT_EQ(Call("QRM_GetPaymentsDue", c.user, c.client).size(), c.visible ? kAlphaPayments.size() : 0u);
        EXPECT_EQ(Call("QRM_GetTaxAware", c.user, c.client).size(), c.visible ? 4u : 0u);
        EXPECT_EQ(Call("QRM_GetTaxLiability", c.user, c.client).size(), c.visible ? 3u : 0u);
    }
    EXPECT_EQ(db.Rows("EXEC dbo.QRM_GetTaxAware @BillableEntityID = '" + std::string(datascripts::kAlpha) +
                      "', @TAXYEAR = 2023"),
              Table{});
}

const std::vector<std::string> kTrackerColumns = {
    "ProductNumber",    "ClientName",    "ClientCode", "TrackerName", "TaskName",    "DueDate",      "TargetDate",
    "Status",           "DaysRemaining", "TaxYear",    "TrackerId",   "TrackerCode", "TrackerNotes", "EntityType",
    "BillableEntityId", "TaskNotes",     "Partner",    "Manager",     "Senior",      "Trainee",      "AssignedStaff"};

TEST_P(PracticeManagement, TrackersGiveOneRowPerOpenRequiredTaskInTheirColumnOrder) {
    const std::vector<Table> results =
        db.Results("EXEC dbo.GetZentoTrackersForQRM 'PRACTICE\\ann'\r\nSELECT DATEDIFF(day, GETDATE(), '2030-01-01')");
    ASSERT_EQ(results.size(), 2u);
    const std::string days = results[1][0][0];
    EXPECT_EQ(db.Columns("EXEC dbo.GetZentoTrackersForQRM 'PRACTICE\\ann'"), kTrackerColumns);
    EXPECT_EQ(results[0], (Table{{"2",
                                  "Alpha",
                                  "A1",
                                  "Return",
                                  "Send",
                                  "2030-01-01 00:00:00.000",
                                  "2029-12-01 00:00:00.000",
                                  "Incomplete",
                                  days,
                                  "2023",
                                  "1",
                                  "",
                                  "n1",
                                  "0",
                                  datascripts::kAlpha,
                                  "NULL",
                                  "ann",
                                  "bob",
                                  "cat",
                                  "dan",
                                  "NULL"},
                                 {"2",
                                  "Alpha",
                                  "A1",
                                  "Return",
                                  "Sign",
                                  "2030-01-01 00:00:00.000",
                                  "2030-01-01 00:00:00.000",
                                  "Incomplete",
                                  days,
                                  "2023",
                                  "1",
                                  "",
                                  "n1",
                                  "0",
                                  datascripts::kAlpha,
                                  "k1",
                                  "ann",
                                  "bob",
                                  "cat",
                                  "dan",
                                  "bob"},
                                 {"2",
                                  "Delta LLP",
                                  "D1",
                                  "Partnership return",
                                  "Accounts",
                                  "NULL",
                                  "NULL",
                                  "Incomplete",
                                  "NULL",
                                  "2023",
                                  "3",
                                  "",
                                  "NULL",
                                  "2",
                                  "00000000-0000-0000-0000-000000000009",
                                  "NULL",
                                  "ann",
                                  "NULL",
                                  "NULL",
                                  "NULL",
                                  "NULL"}}));
}

// Task names only, in the order returned: by billable entity, then task type.
TEST_P(PracticeManagement, TrackersShowTheMembersGroupsOrEverythingForAllStaff) {
    struct Case {
        const char* user;
        std::vector<std::string> tasks;
    };
    const Case cases[] = {
        {"PRACTICE\\ann", {"Send", "Sign", "Accounts"}},
        {"PRACTICE\\bob", {"Probate"}},
        {"PRACTICE\\cat", {"Send", "Sign", "Probate", "Accounts"}},  // all staff, lower case
        {"PRACTICE\\dan", {}},                                       // not active
        {"PRACTICE\\nobody", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tasks;
        for (const auto& row :
             db.Rows(std::string("EXEC dbo.GetZentoTrackersForQRM @LoggedInStaffMemberWindowsID = '") + c.user + "'"))
            tasks.push_back(row[4]);
        EXPECT_EQ(tasks, c.tasks) << c.user;
    }
    EXPECT_EQ(db.Rows("EXEC dbo.GetZentoTrackersForQRM"), Table{});
}

INSTANTIATE_TEST_SUITE_P(Engines, PracticeManagement, ::testing::ValuesIn(dbutest::ProductEngines()),
                         [](const auto& info) { return dbutest::EngineName(info.param); });

}  // namespace
