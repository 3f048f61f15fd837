DECLARE @i int = 0, @s nvarchar(100) = N'';
WHILE @i < 5
BEGIN
    SET @i += 1;
    IF @i % 2 = 0 CONTINUE;
    SET @s = @s + CAST(@i AS nvarchar(10)) + ',';
    IF @i > 3 BREAK;
END
PRINT @s;
SELECT @i AS i, LEN(@s) AS n, CASE WHEN @i > 2 THEN 'big' ELSE 'small' END AS size;
