INSERT INTO [SecLog] ([s]) VALUES ('145')
GO
