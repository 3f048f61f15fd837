IF OBJECT_ID(N'dbo.SplitAddress') IS NOT NULL DROP FUNCTION dbo.SplitAddress
GO
-- End of the data-mining objects
