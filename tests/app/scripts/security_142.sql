CREATE PROCEDURE [Security] AS PRINT 'security'
GO
INSERT INTO [SecLog] ([s]) VALUES ('142 $database')
GO
