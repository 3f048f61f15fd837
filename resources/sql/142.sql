-- The security procedure: logins, database users, role memberships and grants of the
-- product and its companion programs. A procedure named SecurityCustom replaces all of it.
IF OBJECT_ID(N'dbo.Security', N'P') IS NOT NULL DROP PROCEDURE [dbo].[Security]
GO
CREATE PROCEDURE [dbo].[Security] WITH ENCRYPTION AS
BEGIN
    SET NOCOUNT ON

    IF OBJECT_ID(N'dbo.SecurityCustom', N'P') IS NOT NULL
    BEGIN
        PRINT N'SecurityCustom found, executing...'
        EXEC [dbo].[SecurityCustom]
        RETURN
    END
    PRINT N'SecurityCustom not found, using default...'

    DECLARE @sql nvarchar(max)
    DECLARE @name sysname
    DECLARE @schema sysname

    -- Users left from a restore on another server no longer match their logins.
    PRINT DB_NAME()
    IF EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$APPUSER$')
        DROP USER [$APPUSER$]
    IF EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$OrvaneDMUser$')
        DROP USER [$OrvaneDMUser$]

    ALTER AUTHORIZATION ON DATABASE::[$database] TO [$SQLAdmin$]

    -- The product administrator: its user is made again, with its own schema gone.
    IF EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$OrvaneAdmin$')
    BEGIN
        IF EXISTS (SELECT * FROM sys.schemas WHERE name = N'$OrvaneAdmin$')
            DROP SCHEMA [$OrvaneAdmin$]
        DROP USER [$OrvaneAdmin$]
        IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'$OrvaneAdmin$')
            CREATE LOGIN [$OrvaneAdmin$] WITH PASSWORD = N'$OrvaneAdminPwd$', DEFAULT_DATABASE = [$database],
                DEFAULT_LANGUAGE = [British], CHECK_POLICY = OFF
        CREATE USER [$OrvaneAdmin$] FOR LOGIN [$OrvaneAdmin$]
        ALTER SERVER ROLE [sysadmin] ADD MEMBER [$OrvaneAdmin$]
        ALTER SERVER ROLE [securityadmin] ADD MEMBER [$OrvaneAdmin$]
    END

    -- The standard user the product connects with.
    IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'$APPUSER$')
        CREATE LOGIN [$APPUSER$] WITH PASSWORD = N'$APPUSERPwd$', DEFAULT_DATABASE = [$database],
            DEFAULT_LANGUAGE = [British], CHECK_POLICY = OFF
    EXEC (N'USE [master]; GRANT VIEW SERVER STATE TO [$APPUSER$]')
    IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$APPUSER$')
        CREATE USER [$APPUSER$] FOR LOGIN [$APPUSER$]
    DECLARE executable CURSOR LOCAL FAST_FORWARD FOR
        SELECT SCHEMA_NAME(schema_id), name FROM sys.objects
        WHERE type IN (N'P', N'FN') AND is_ms_shipped = 0
        ORDER BY name
    OPEN executable
    FETCH NEXT FROM executable INTO @schema, @name
    WHILE @@FETCH_STATUS = 0
    BEGIN
        SET @sql = N'GRANT EXECUTE ON ' + QUOTENAME(@schema) + N'.' + QUOTENAME(@name) + N' TO [$APPUSER$]'
        EXEC (@sql)
        FETCH NEXT FROM executable INTO @schema, @name
    END
    CLOSE executable
    DEALLOCATE executable
    ALTER ROLE [db_datareader] ADD MEMBER [$APPUSER$]
    ALTER ROLE [db_datawriter] ADD MEMBER [$APPUSER$]
    ALTER ROLE [db_owner] ADD MEMBER [$APPUSER$]

    -- The default application user, with the values of this deployment.
    DECLARE @password varbinary(13) = 0x$DefaultAppUserPassword$
    DECLARE @hash varbinary(13) = 0x$DefaultAppUserHash$
    DECLARE @salt nvarchar(11) = N'$DefaultAppUserSalt$'
    IF NOT EXISTS (SELECT * FROM [dbo].[USER] WHERE [strUserId] = 'AdminZento')
    BEGIN
        IF DATALENGTH(@password) = 13 AND DATALENGTH(@hash) = 13 AND @salt <> N''
            INSERT INTO [dbo].[USER] ([strUserId], [strUserName], [bActive], [binPassword], [binPasswordHash], [nPasswordSalt])
            VALUES ('AdminZento', N'AdminZento', 1, @password, @hash, CAST(@salt AS int))
        ELSE
            PRINT N'No default application user is configured: the user AdminZento was not added.'
    END

    -- Connection rows of client programs whose session has ended.
    IF OBJECT_ID(N'dbo.CleanConnections', N'P') IS NOT NULL DROP PROCEDURE [dbo].[CleanConnections]
    EXEC (N'CREATE PROCEDURE [dbo].[CleanConnections] AS
BEGIN
    SET NOCOUNT ON
    DELETE FROM [dbo].[Connection]
    WHERE [lConnectionId] NOT IN (
        SELECT [session_id] FROM sys.dm_exec_sessions
        WHERE [database_id] = DB_ID()
          AND ([program_name] LIKE N''Quillex%'' OR [program_name] LIKE N''Orvane%''
               OR [program_name] LIKE N''Zento%'' OR [program_name] LIKE N''Kelvanor%''))
END')

    DECLARE @major int
    EXEC [dbo].[GetServerVersion] @Major = @major OUTPUT
    UPDATE [dbo].[Version] SET [EngineVersionSupported] = @major

    IF EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$OrvaneAdmin$')
        EXEC (N'USE [master]; GRANT VIEW ANY DEFINITION TO [$OrvaneAdmin$]; GRANT VIEW SERVER STATE TO [$OrvaneAdmin$]')

    -- The data-mining user reads the tables and runs the data-mining procedures.
    IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'$OrvaneDMUser$')
        CREATE LOGIN [$OrvaneDMUser$] WITH PASSWORD = N'$OrvaneDMUserPassword$', DEFAULT_DATABASE = [$database],
            CHECK_POLICY = OFF
    IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$OrvaneDMUser$')
    BEGIN
        BEGIN TRY
            CREATE USER [$OrvaneDMUser$] FOR LOGIN [$OrvaneDMUser$]
        END TRY
        BEGIN CATCH
            RAISERROR('Unable to grant access to the ''$database'' database to the user ''$OrvaneDMUser$''.', 18, 127)
        END CATCH
    END
    BEGIN TRY
        ALTER ROLE [db_datareader] ADD MEMBER [$OrvaneDMUser$]
    END TRY
    BEGIN CATCH
        RAISERROR('Unable to grant db_datareader role to the ''$database'' database to the user ''$OrvaneDMUser$''.', 18, 127)
    END CATCH
    GRANT EXECUTE ON [dbo].[ListDataMiningDatasources] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[VQA_GetClientData] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals_Init] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals1] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals2] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals3] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals4] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals5] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals6] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals7] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_AggTotals8] TO [$OrvaneDMUser$]
    IF OBJECT_ID(N'dbo.CubeDatasource', N'P') IS NOT NULL
        GRANT EXECUTE ON [dbo].[CubeDatasource] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[_vqa_CreateView] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[QRM_GetPaymentsDue] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[QRM_GetTaxAware] TO [$OrvaneDMUser$]
    GRANT EXECUTE ON [dbo].[QRM_GetTaxLiability] TO [$OrvaneDMUser$]

    -- Without a QRMUser login the practice-management product runs on another server.
    IF EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QRMUser')
    BEGIN
        IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'QRMUser')
            CREATE USER [QRMUser] FOR LOGIN [QRMUser]
        GRANT EXECUTE ON [dbo].[GetZentoTrackersForQRM] TO [QRMUser]
    END

    EXEC [dbo].[CleanConnections]
END
GO
