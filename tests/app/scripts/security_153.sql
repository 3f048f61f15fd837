INSERT INTO [SecLog] ([s]) VALUES ('153')
