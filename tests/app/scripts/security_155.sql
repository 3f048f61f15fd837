INSERT INTO [SecLog] ([s]) VALUES ('155')
GO
