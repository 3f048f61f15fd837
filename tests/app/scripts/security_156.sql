INSERT INTO [SecLog] ([s]) VALUES ('156')
GO
