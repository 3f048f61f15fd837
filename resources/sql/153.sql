-- The data-mining login, its database user and its read access to every table.
IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'$OrvaneDMUser$')
    CREATE LOGIN [$OrvaneDMUser$] WITH PASSWORD = N'$OrvaneDMUserPassword$', DEFAULT_DATABASE = [$database]
GO
IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$OrvaneDMUser$')
BEGIN
    BEGIN TRY
        CREATE USER [$OrvaneDMUser$] FOR LOGIN [$OrvaneDMUser$]
    END TRY
    BEGIN CATCH
        RAISERROR('Unable to grant access to the ''$database'' database to the user ''$OrvaneDMUser$''.', 18, 127)
    END CATCH
END
GO
-- No separator after this batch: the data-mining objects follow in the same text.
BEGIN TRY
    ALTER ROLE [db_datareader] ADD MEMBER [$OrvaneDMUser$]
END TRY
BEGIN CATCH
    RAISERROR('Unable to grant db_datareader role to the ''$database'' database to the user ''$OrvaneDMUser$''.', 18, 127)
END CATCH
