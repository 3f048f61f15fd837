IF OBJECT_ID(N'dbo.Client', N'U') IS NOT NULL DROP TABLE dbo.Client;
CREATE TABLE dbo.Client (nId int NOT NULL PRIMARY KEY, strName varchar(50) NULL UNIQUE, nValue decimal(5,2) DEFAULT 0);
CREATE INDEX IX_Client_Name ON dbo.Client (strName);
INSERT INTO dbo.Client (nId, strName, nValue) VALUES (1, 'a', 1.5), (2, 'b', NULL);
UPDATE dbo.Client SET nValue = ISNULL(nValue, 0) + 1 WHERE nId IN (SELECT nId FROM dbo.Client WHERE strName LIKE '[ab]%');
DELETE TOP (1) FROM dbo.Client WHERE EXISTS (SELECT 1 FROM sys.objects WHERE name = 'Client');
SELECT c.nId, c.strName FROM dbo.Client AS c LEFT JOIN sys.objects o ON o.name = c.strName ORDER BY c.nId DESC;
