INSERT INTO [SecLog] ([s]) VALUES ('146')
GO
