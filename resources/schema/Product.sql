-- The product database at its earliest build, 2300: the tables the upgrader and its scripts use.
-- T-SQL batches, each ended by a separator line; run it in a new, empty database.
-- The splitter does not read comments: they must hold neither quotes nor the separator word.

-- One row: the product version text and build the database was last brought to.
-- EngineVersionSupported: the major version of the server, recorded after an upgrade.
CREATE TABLE [Version] (
    [Version] nvarchar(50) NOT NULL,
    [nBuild] int NOT NULL,
    [EngineVersionSupported] int NULL
)
GO
INSERT INTO [Version] ([Version], [nBuild]) VALUES (N'23.0', 2300)
GO

-- One row per logged upgrade run. The runner adds strSQLStatement and strErrorMessage
-- (TEXT) before its first run, so a database made here starts without them, as older
-- product databases do.
CREATE TABLE [UpgradeLog] (
    [nUpgradeLogID] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [dtUpgraded] datetime NOT NULL DEFAULT GETDATE(),
    [strUserName] nvarchar(255) NULL,
    [strVersion] nvarchar(50) NULL,
    [nBuild] int NULL
)
GO

-- The staff users of the product; bViewWhatsNew shows them the release notes at their next start.
CREATE TABLE [USER] (
    [strUserId] varchar(15) NOT NULL PRIMARY KEY,
    [strUserName] nvarchar(255) NULL,
    [bActive] bit NOT NULL DEFAULT 1,
    [bViewWhatsNew] bit NOT NULL DEFAULT 0,
    [strWindowsUser] nvarchar(255) NULL,
    [bSuperUser] bit NOT NULL DEFAULT 0,
    [binPassword] binary(13) NULL,
    [binPasswordHash] binary(13) NULL,
    [nPasswordSalt] int NULL
)
GO
CREATE TABLE [StaffGroup] (
    [lGroupId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [strGroupName] nvarchar(100) NOT NULL
)
GO
CREATE TABLE [GroupUser] (
    [lGroupId] int NOT NULL,
    [UserId] varchar(15) NOT NULL,
    PRIMARY KEY ([lGroupId], [UserId])
)
GO
-- lConnectionId: the server process id of a client program connection.
CREATE TABLE [Connection] (
    [lConnectionId] int NOT NULL PRIMARY KEY,
    [UserId] varchar(15) NULL,
    [dtConnected] datetime NOT NULL DEFAULT GETDATE()
)
GO
-- nEntityType: 0 person, 7 trust, 8 estate. A NULL or empty strPassword means none.
-- strPartner, strManager, strSenior and strTrainee hold staff user ids.
CREATE TABLE [Client] (
    [lClientid] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [EntityId] uniqueidentifier NOT NULL DEFAULT NEWID(),
    [strName] nvarchar(100) NOT NULL,
    [strCode] varchar(20) NULL,
    [nEntityType] int NOT NULL DEFAULT 0,
    [strPassword] nvarchar(50) NULL,
    [strAddress] varchar(255) NULL,
    [strPartner] varchar(15) NULL,
    [strManager] varchar(15) NULL,
    [strSenior] varchar(15) NULL,
    [strTrainee] varchar(15) NULL
)
GO
CREATE TABLE [ClientGroup] (
    [lClientid] int NOT NULL,
    [lGroupId] int NOT NULL,
    PRIMARY KEY ([lClientid], [lGroupId])
)
GO
CREATE TABLE [Partnership] (
    [PClientID] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [EntityId] uniqueidentifier NOT NULL DEFAULT NEWID(),
    [strName] nvarchar(100) NOT NULL,
    [strCode] varchar(20) NULL,
    [strPassword] nvarchar(50) NULL,
    [strAddress] varchar(255) NULL,
    [strPartner] varchar(15) NULL,
    [strManager] varchar(15) NULL,
    [strSenior] varchar(15) NULL,
    [strTrainee] varchar(15) NULL
)
GO
CREATE TABLE [PartnershipGroup] (
    [PClientID] int NOT NULL,
    [lGroupId] int NOT NULL,
    PRIMARY KEY ([PClientID], [lGroupId])
)
GO
CREATE TABLE [TaxForm] (
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    PRIMARY KEY ([lClientid], [nYear])
)
GO
CREATE TABLE [Assets] (
    [lAssetId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [strDescription] nvarchar(100) NULL
)
GO
CREATE TABLE [NewShare] (
    [lNewShareId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [lAssetId] int NOT NULL,
    [mValue] money NULL,
    [bRecalculate] bit NOT NULL DEFAULT 0
)
GO
CREATE TABLE [NewInterestUT] (
    [lNewInterestUTId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [lAssetId] int NOT NULL,
    [mValue] money NULL,
    [bRecalculate] bit NOT NULL DEFAULT 0
)
GO
-- lBeneficiaryClientid: the client recorded as beneficiary of the trust or estate client lClientid.
CREATE TABLE [BeneficiaryClients] (
    [lClientid] int NOT NULL,
    [lBeneficiaryClientid] int NOT NULL,
    PRIMARY KEY ([lClientid], [lBeneficiaryClientid])
)
GO
CREATE TABLE [Schedule] (
    [lScheduleId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [strSection] varchar(50) NOT NULL,
    [strField] varchar(50) NOT NULL,
    [mValue] money NULL
)
GO
CREATE TABLE [LossAdjustment] (
    [lLossAdjustmentId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [strType] varchar(50) NULL,
    [mAmount] money NULL
)
GO
CREATE TABLE [Underpayment] (
    [lUnderpaymentId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [mAmount] money NULL
)
GO
CREATE TABLE [ComputationPayment] (
    [lComputationPaymentId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [strDescription] varchar(100) NULL,
    [mAmount] money NULL
)
GO
CREATE TABLE [TaxComputation] (
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [mTotalTax] money NULL,
    [mClass4NIC] money NULL,
    PRIMARY KEY ([lClientid], [nYear])
)
GO
-- nInstalmentType: 0 other, 1 first on account, 2 second on account, 3 balancing.
CREATE TABLE [PaymentInstalment] (
    [lInstalmentId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [nInstalmentType] tinyint NOT NULL,
    [dtDue] datetime NULL,
    [mAmount] money NULL
)
GO
CREATE TABLE [PaymentAdjustment] (
    [lAdjustmentId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lInstalmentId] int NOT NULL,
    [dtAdjusted] datetime NULL,
    [mAmount] money NULL
)
GO
CREATE TABLE [Payment] (
    [lPaymentId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [dtPaid] datetime NULL,
    [mAmount] money NULL
)
GO
CREATE TABLE [TaxAdvisorItem] (
    [lTaxAdvisorItemId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NOT NULL,
    [nYear] int NOT NULL,
    [nTestNumber] int NOT NULL,
    [strDescription] nvarchar(255) NULL,
    [bVisible] bit NOT NULL DEFAULT 1,
    [bConsidered] bit NOT NULL DEFAULT 0
)
GO
-- A tracker belongs to exactly one client (lClientid) or one partnership (PClientID).
CREATE TABLE [Tracker] (
    [lTrackerId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lClientid] int NULL,
    [PClientID] int NULL,
    [nYear] int NULL,
    [strTrackerName] nvarchar(100) NOT NULL,
    [strNotes] nvarchar(max) NULL
)
GO
CREATE TABLE [TrackerTask] (
    [lTaskId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [lTrackerId] int NOT NULL,
    [nTaskType] int NOT NULL,
    [strTaskName] nvarchar(100) NOT NULL,
    [dtDue] datetime NULL,
    [dtReminder] datetime NULL,
    [bRequired] bit NOT NULL DEFAULT 1,
    [bComplete] bit NOT NULL DEFAULT 0,
    [strNotes] nvarchar(max) NULL,
    [strAssignedUserId] varchar(15) NULL
)
GO
CREATE TABLE [UsageAudit] (
    [lUsageAuditId] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [UserId] varchar(15) NOT NULL,
    [dtUsed] datetime NOT NULL DEFAULT GETDATE(),
    [strAction] nvarchar(100) NULL
)
GO

-- The major version of the server: its product version text up to the first dot.
CREATE PROCEDURE [GetServerVersion] @Major int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @Text nvarchar(128)
    SET @Text = CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))
    SET @Major = CAST(LEFT(@Text, CHARINDEX('.', @Text) - 1) AS int)
END
GO
