DECLARE @a sysname = N'T1', @b nvarchar(max);
SET @b = N'CREATE TABLE ' + QUOTENAME(@a) + N' (x int)';
EXEC (@b);
EXEC sp_executesql N'SELECT @p + 1 AS v', N'@p int', @p = 41;
BEGIN TRANSACTION;
INSERT T1 VALUES (1);
ROLLBACK TRANSACTION;
SELECT COUNT(*) FROM T1;
