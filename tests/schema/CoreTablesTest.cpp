// The core tables that the hand-written scripts use: the description keeps their names,
// types, nullability, defaults and keys (tables may gain columns only at their end).
#include <gtest/gtest.h>

#include "tests/schema/SampleWorld.h"

namespace {

using dbu::schemagen::Column;

struct CoreTable {
    const char* name;
    const char* key;
    std::vector<const char*> columns;  // "name type", then " NULL", " IDENTITY", " DEFAULT x" as they hold
};

std::string Describe(const Column& c) {
    std::string text = c.name + " " + c.type;
    if (c.identity) text += " IDENTITY";
    if (c.nullable) text += " NULL";
    if (!c.defaultValue.empty()) text += " DEFAULT " + c.defaultValue;
    return text;
}

std::string Key(const std::vector<std::string>& key) {
    std::string text;
    for (const std::string& column : key) text += (text.empty() ? "" : " ") + column;
    return text;
}

const CoreTable kCore[] = {
    {"Version", "", {"Version nvarchar(50)", "nBuild int", "EngineVersionSupported int NULL"}},
    {"UpgradeLog",
     "nUpgradeLogID",
     {"nUpgradeLogID int IDENTITY", "dtUpgraded datetime DEFAULT GETDATE()", "strUserName nvarchar(255) NULL",
      "strVersion nvarchar(50) NULL", "nBuild int NULL"}},
    {"USER",
     "strUserId",
     {"strUserId varchar(15)", "strUserName nvarchar(255) NULL", "bActive bit DEFAULT 1", "bViewWhatsNew bit DEFAULT 0",
      "strWindowsUser nvarchar(255) NULL", "bSuperUser bit DEFAULT 0", "binPassword binary(13) NULL",
      "binPasswordHash binary(13) NULL", "nPasswordSalt int NULL"}},
    {"StaffGroup", "lGroupId", {"lGroupId int IDENTITY", "strGroupName nvarchar(100)"}},
    {"GroupUser", "lGroupId UserId", {"lGroupId int", "UserId varchar(15)"}},
    {"Connection",
     "lConnectionId",
     {"lConnectionId int", "UserId varchar(15) NULL", "dtConnected datetime DEFAULT GETDATE()"}},
    {"Client",
     "lClientid",
     {"lClientid int IDENTITY", "EntityId uniqueidentifier DEFAULT NEWID()", "strName nvarchar(100)",
      "strCode varchar(20) NULL", "nEntityType int DEFAULT 0", "strPassword nvarchar(50) NULL",
      "strAddress varchar(255) NULL", "strPartner varchar(15) NULL", "strManager varchar(15) NULL",
      "strSenior varchar(15) NULL", "strTrainee varchar(15) NULL"}},
    {"ClientGroup", "lClientid lGroupId", {"lClientid int", "lGroupId int"}},
    {"Partnership",
     "PClientID",
     {"PClientID int IDENTITY", "EntityId uniqueidentifier DEFAULT NEWID()", "strName nvarchar(100)",
      "strCode varchar(20) NULL", "strPassword nvarchar(50) NULL", "strAddress varchar(255) NULL",
      "strPartner varchar(15) NULL", "strManager varchar(15) NULL", "strSenior varchar(15) NULL",
      "strTrainee varchar(15) NULL"}},
    {"PartnershipGroup", "PClientID lGroupId", {"PClientID int", "lGroupId int"}},
    {"TaxForm", "lClientid nYear", {"lClientid int", "nYear int"}},
    {"Assets", "lAssetId", {"lAssetId int IDENTITY", "lClientid int", "strDescription nvarchar(100) NULL"}},
    {"NewShare",
     "lNewShareId",
     {"lNewShareId int IDENTITY", "lClientid int", "nYear int", "lAssetId int", "mValue money NULL",
      "bRecalculate bit DEFAULT 0"}},
    {"NewInterestUT",
     "lNewInterestUTId",
     {"lNewInterestUTId int IDENTITY", "lClientid int", "nYear int", "lAssetId int", "mValue money NULL",
      "bRecalculate bit DEFAULT 0"}},
    {"BeneficiaryClients", "lClientid lBeneficiaryClientid", {"lClientid int", "lBeneficiaryClientid int"}},
    {"Schedule",
     "lScheduleId",
     {"lScheduleId int IDENTITY", "lClientid int", "nYear int", "strSection varchar(50)", "strField varchar(50)",
      "mValue money NULL"}},
    {"LossAdjustment",
     "lLossAdjustmentId",
     {"lLossAdjustmentId int IDENTITY", "lClientid int", "nYear int", "strType varchar(50) NULL",
      "mAmount money NULL"}},
    {"Underpayment",
     "lUnderpaymentId",
     {"lUnderpaymentId int IDENTITY", "lClientid int", "nYear int", "mAmount money NULL"}},
    {"ComputationPayment",
     "lComputationPaymentId",
     {"lComputationPaymentId int IDENTITY", "lClientid int", "nYear int", "strDescription varchar(100) NULL",
      "mAmount money NULL"}},
    {"TaxComputation",
     "lClientid nYear",
     {"lClientid int", "nYear int", "mTotalTax money NULL", "mClass4NIC money NULL"}},
    {"PaymentInstalment",
     "lInstalmentId",
     {"lInstalmentId int IDENTITY", "lClientid int", "nYear int", "nInstalmentType tinyint", "dtDue datetime NULL",
      "mAmount money NULL"}},
    {"PaymentAdjustment",
     "lAdjustmentId",
     {"lAdjustmentId int IDENTITY", "lInstalmentId int", "dtAdjusted datetime NULL", "mAmount money NULL"}},
    {"Payment",
     "lPaymentId",
     {"lPaymentId int IDENTITY", "lClientid int", "nYear int", "dtPaid datetime NULL", "mAmount money NULL"}},
    {"TaxAdvisorItem",
     "lTaxAdvisorItemId",
     {"lTaxAdvisorItemId int IDENTITY", "lClientid int", "nYear int", "nTestNumber int",
      "strDescription nvarchar(255) NULL", "bVisible bit DEFAULT 1", "bConsidered bit DEFAULT 0"}},
    {"Tracker",
     "lTrackerId",
     {"lTrackerId int IDENTITY", "lClientid int NULL", "PClientID int NULL", "nYear int NULL",
      "strTrackerName nvarchar(100)", "strNotes nvarchar(max) NULL"}},
    {"TrackerTask",
     "lTaskId",
     {"lTaskId int IDENTITY", "lTrackerId int", "nTaskType int", "strTaskName nvarchar(100)", "dtDue datetime NULL",
      "dtReminder datetime NULL", "bRequired bit DEFAULT 1", "bComplete bit DEFAULT 0", "strNotes nvarchar(max) NULL",
      "strAssignedUserId varchar(15) NULL"}},
    {"UsageAudit",
     "lUsageAuditId",
     {"lUsageAuditId int IDENTITY", "UserId varchar(15)", "dtUsed datetime DEFAULT GETDATE()",
      "strAction nvarchar(100) NULL"}},
};

TEST(CoreTables, TheDescriptionKeepsEveryCoreColumnInPlace) {
    for (const CoreTable& core : kCore) {
        const auto* table = schematest::DescribedSchema().FindTable(core.name);
        ASSERT_NE(table, nullptr) << core.name;
        EXPECT_EQ(Key(table->key), core.key) << core.name;
        ASSERT_GE(table->columns.size(), core.columns.size()) << core.name;
        for (std::size_t i = 0; i < core.columns.size(); ++i)
            EXPECT_EQ(Describe(table->columns[i]), core.columns[i]) << core.name;
    }
    // The product database starts at version 23.0, build 2300.
    const auto& version = schematest::DescribedSchema().GetTable("Version");
    ASSERT_EQ(version.rows.size(), 1u);
    EXPECT_EQ(version.rows[0],
              (std::vector<std::pair<std::string, std::string>>{{"Version", "N'23.0'"}, {"nBuild", "2300"}}));
}

}  // namespace
