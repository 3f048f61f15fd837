INSERT INTO [SecLog] ([s]) VALUES ('143')
GO
