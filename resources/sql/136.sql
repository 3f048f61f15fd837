**NO_TRANSACTION**
GO
{CALL Security}
GO
DECLARE @version nvarchar(128) = CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))
DECLARE @level int = CAST(LEFT(@version, CHARINDEX('.', @version) - 1) AS int) * 10
EXEC (N'ALTER DATABASE [$database] SET COMPATIBILITY_LEVEL = ' + CAST(@level AS nvarchar(11)))
GO
**WITH_TRANSACTION**
