-- Without a QRMUser login the practice-management product runs on another server.
IF EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QRMUser')
BEGIN
    IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'QRMUser')
        CREATE USER [QRMUser] FOR LOGIN [QRMUser]
    GRANT EXECUTE ON [dbo].[GetZentoTrackersForQRM] TO [QRMUser]
END
