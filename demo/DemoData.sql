-- The rows of the demo on top of the product schema at build 2300: a few clients and a
-- partnership, the staff users of the practice and their groups.
-- The splitter does not read comments: they must hold neither quotes nor the separator word.

INSERT INTO [USER] ([strUserId], [strUserName], [bSuperUser]) VALUES ('ADMIN', N'Practice administrator', 1)
INSERT INTO [USER] ([strUserId], [strUserName]) VALUES ('JSMITH', N'J. Smith')
GO
INSERT INTO [StaffGroup] ([strGroupName]) VALUES (N'All Staff')
INSERT INTO [StaffGroup] ([strGroupName]) VALUES (N'Trusts')
GO
INSERT INTO [GroupUser] ([lGroupId], [UserId]) VALUES (1, 'ADMIN')
INSERT INTO [GroupUser] ([lGroupId], [UserId]) VALUES (2, 'JSMITH')
GO
INSERT INTO [Client] ([strName], [strCode], [strPartner], [strManager]) VALUES (N'Abbott Ltd.', 'ABB01', 'ADMIN', 'JSMITH')
INSERT INTO [Client] ([strName], [strCode], [strPartner]) VALUES (N'Brennan and Sons Ltd.', 'BRE01', 'ADMIN')
INSERT INTO [Client] ([strName], [strCode], [nEntityType], [strPartner]) VALUES (N'C. Dalby', 'DAL01', 7, 'JSMITH')
GO
INSERT INTO [ClientGroup] ([lClientid], [lGroupId]) VALUES (3, 2)
INSERT INTO [BeneficiaryClients] ([lClientid], [lBeneficiaryClientid]) VALUES (3, 1)
INSERT INTO [TaxForm] ([lClientid], [nYear]) VALUES (1, 2023)
INSERT INTO [TaxForm] ([lClientid], [nYear]) VALUES (3, 2023)
GO
INSERT INTO [Partnership] ([strName], [strCode], [strPartner]) VALUES (N'Abbott and Brennan', 'AAB01', 'ADMIN')
INSERT INTO [PartnershipGroup] ([PClientID], [lGroupId]) VALUES (1, 1)
GO
