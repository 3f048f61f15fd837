INSERT INTO [SecLog] ([s]) VALUES ('154')
GO
