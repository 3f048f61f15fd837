-- The rows of the demo on top of the product schema: the Client table of the product as it
-- stands at build 2300, a few clients and the users of the product.
-- The splitter does not read comments: they must hold neither quotes nor the separator word.

CREATE TABLE [Client] (
    [nClientID] int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    [strName] nvarchar(100) NOT NULL
)
GO
INSERT INTO [Client] ([strName]) VALUES (N'Abbott Ltd.')
INSERT INTO [Client] ([strName]) VALUES (N'Brennan and Sons Ltd.')
INSERT INTO [Client] ([strName]) VALUES (N'C. Dalby')
GO
INSERT INTO [USER] ([strUserId], [strUserName]) VALUES (N'ADMIN', N'Practice administrator')
INSERT INTO [USER] ([strUserId], [strUserName]) VALUES (N'JSMITH', N'J. Smith')
GO
