-- The product database as the upgrader finds it: the tables it reads and writes.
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

-- The users of the product; bViewWhatsNew shows them the release notes at their next start.
CREATE TABLE [USER] (
    [strUserId] nvarchar(50) NOT NULL PRIMARY KEY,
    [strUserName] nvarchar(255) NULL,
    [bActive] bit NOT NULL DEFAULT 1,
    [bViewWhatsNew] bit NOT NULL DEFAULT 0
)
GO
