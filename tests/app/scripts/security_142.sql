CREATE PROCEDURE [Security] AS INSERT INTO [SecLog] ([s]) VALUES ('Security')
GO
INSERT INTO [SecLog] ([s]) VALUES ('142 $database')
GO
