IF OBJECT_ID(N'dbo.SplitAddress') IS NOT NULL DROP FUNCTION dbo.SplitAddress
GO
-- One row of four address lines cut from an address at a delimiter: empty pieces are
-- passed over, the first three pieces fill Line1 to Line3 and the rest are joined into
-- Line4 with a comma and a space. A null or empty address gives four empty lines.
CREATE FUNCTION dbo.SplitAddress (@address varchar(255), @delimiter char(1))
RETURNS @lines TABLE (
    Line1 varchar(255) NOT NULL,
    Line2 varchar(255) NOT NULL,
    Line3 varchar(255) NOT NULL,
    Line4 varchar(512) NOT NULL)
AS
BEGIN
    DECLARE @line1 varchar(255), @line2 varchar(255), @line3 varchar(255), @line4 varchar(512)
    DECLARE @rest varchar(256), @piece varchar(255), @at int, @count int
    SELECT @line1 = '', @line2 = '', @line3 = '', @line4 = '', @count = 0
    IF @delimiter IS NULL
        SET @line1 = LTRIM(RTRIM(ISNULL(@address, '')))
    ELSE IF @address IS NOT NULL
    BEGIN
        -- A delimiter at the end makes the last piece end like every other.
        SET @rest = @address + @delimiter
        SET @at = CHARINDEX(@delimiter, @rest)
        WHILE @at > 0
        BEGIN
            SET @piece = LTRIM(RTRIM(LEFT(@rest, @at - 1)))
            SET @rest = SUBSTRING(@rest, @at + 1, 256)
            IF @piece <> ''
            BEGIN
                SET @count = @count + 1
                IF @count = 1 SET @line1 = @piece
                ELSE IF @count = 2 SET @line2 = @piece
                ELSE IF @count = 3 SET @line3 = @piece
                ELSE IF @count = 4 SET @line4 = @piece
                ELSE SET @line4 = @line4 + ', ' + @piece
            END
            SET @at = CHARINDEX(@delimiter, @rest)
        END
    END
    INSERT INTO @lines (Line1, Line2, Line3, Line4) VALUES (@line1, @line2, @line3, @line4)
    RETURN
END
GO
IF OBJECT_ID(N'dbo.VQA_GetClientData') IS NOT NULL DROP PROCEDURE dbo.VQA_GetClientData
GO
-- The data-mining source All data: one flat result of client and partnership data whose
-- columns are named [Section:Field]. The column list and the where clause are SQL of the
-- data-mining client and run as given; everything else reaches the query as a parameter.
-- An empty column list gives every column of a single row, for the client to learn them.
-- Visibility: a superuser sees everything; anyone else only entities without a password,
-- and of those, unless a member of All Staff, only the ones in one of the user groups.
CREATE PROCEDURE dbo.VQA_GetClientData
    @WindowsUser nvarchar(255) = NULL,
    @SuperUser bit = 0,
    @columnList varchar(max) = '',
    @whereClause varchar(max) = '',
    @top int
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF @top IS NULL OR @top < 1
    BEGIN
        RAISERROR('VQA_GetClientData needs a number of rows above zero in @top.', 16, 1)
        RETURN
    END

    DECLARE @strUserId varchar(15), @columns varchar(max), @filter varchar(max), @named varchar(max)
    DECLARE @gatherTop int, @allSections bit
    DECLARE @sql nvarchar(max), @select nvarchar(max), @from nvarchar(max), @data nvarchar(max)

    SELECT @strUserId = u.strUserId FROM dbo.[USER] AS u WHERE u.strWindowsUser = @WindowsUser AND u.bActive = 1
    SET @strUserId = ISNULL(@strUserId, '')
    SET @columns = LTRIM(RTRIM(ISNULL(@columnList, '')))
    SET @filter = LTRIM(RTRIM(ISNULL(@whereClause, '')))
    IF LEFT(@filter, 6) = 'WHERE ' SET @filter = LTRIM(SUBSTRING(@filter, 7, 2147483647))
    -- A section is gathered when the column list or the filter names one of its columns.
    SET @named = @columns + ' ' + @filter
    SET @allSections = CASE WHEN @columns = '' THEN 1 ELSE 0 END
    -- Without a filter each section is cut to the row count of the result.
    SET @gatherTop = CASE WHEN @filter = '' THEN @top ELSE 2147483647 END

    -- The visible clients and partnerships with their details.
    SET @sql = CONVERT(nvarchar(max), N'')
        + N'DECLARE @bAllStaff bit
SET @bAllStaff = CASE WHEN EXISTS (SELECT * FROM dbo.GroupUser AS gu
        JOIN dbo.StaffGroup AS g ON g.lGroupId = gu.lGroupId
        WHERE gu.UserId = #strUserId# AND g.strGroupName = N''All Staff'') THEN 1 ELSE 0 END
SELECT c.lClientid, CAST(NULL AS int) AS PClientID, c.EntityId, c.strName, c.strCode,
       CAST(CASE c.nEntityType WHEN 7 THEN ''Trust'' WHEN 8 THEN ''Estate'' ELSE ''Person'' END AS varchar(11))
           AS strEntityType,
       c.strAddress, c.strPartner, c.strManager, c.strSenior, c.strTrainee
INTO #vqa_Visible
FROM dbo.Client AS c
WHERE #SUPERUSER# = 1
   OR (ISNULL(c.strPassword, N'''') = N''''
       AND (@bAllStaff = 1
            OR EXISTS (SELECT * FROM dbo.ClientGroup AS cg
                       JOIN dbo.GroupUser AS gu ON gu.lGroupId = cg.lGroupId
                       WHERE cg.lClientid = c.lClientid AND gu.UserId = #strUserId#)))
UNION ALL
SELECT NULL, p.PClientID, p.EntityId, p.strName, p.strCode, ''Partnership'',
       p.strAddress, p.strPartner, p.strManager, p.strSenior, p.strTrainee
FROM dbo.Partnership AS p
WHERE #SUPERUSER# = 1
   OR (ISNULL(p.strPassword, N'''') = N''''
       AND (@bAllStaff = 1
            OR EXISTS (SELECT * FROM dbo.PartnershipGroup AS pg
                       JOIN dbo.GroupUser AS gu ON gu.lGroupId = pg.lGroupId
                       WHERE pg.PClientID = p.PClientID AND gu.UserId = #strUserId#)))
SELECT v.lClientid, v.PClientID, v.EntityId AS [Client:EntityId], v.strName AS [Client:Name],
       v.strCode AS [Client:Code], v.strEntityType AS [Client:EntityType],
       a.Line1 AS [Client:Address1], a.Line2 AS [Client:Address2], a.Line3 AS [Client:Address3],
       a.Line4 AS [Client:Address4], v.strPartner AS [Client:Partner], v.strManager AS [Client:Manager],
       v.strSenior AS [Client:Senior], v.strTrainee AS [Client:Trainee]
INTO #vqa_Entity
FROM #vqa_Visible AS v
CROSS APPLY dbo.SplitAddress(v.strAddress, '','') AS a
'
    SET @select = CONVERT(nvarchar(max), N'')
        + N'e.[Client:EntityId], e.[Client:Name], e.[Client:Code], e.[Client:EntityType], e.[Client:Address1],
       e.[Client:Address2], e.[Client:Address3], e.[Client:Address4], e.[Client:Partner], e.[Client:Manager],
       e.[Client:Senior], e.[Client:Trainee]'
    SET @from = CONVERT(nvarchar(max), N'#vqa_Entity AS e')

    -- The optional sections, each gathered for the visible entities only.
    IF @allSections = 1 OR CHARINDEX('[Schedule:', @named) > 0
    BEGIN
        SET @sql = @sql + N'SELECT TOP (@gatherTop) s.lClientid, s.nYear AS [Schedule:Year], s.strSection AS [Schedule:Section],
       s.strField AS [Schedule:Field], s.mValue AS [Schedule:Value]
INTO #vqa_Schedule
FROM dbo.Schedule AS s
WHERE s.lClientid IN (SELECT e.lClientid FROM #vqa_Entity AS e)
ORDER BY s.lClientid, s.lScheduleId
'
        SET @select = @select + N', s.[Schedule:Year], s.[Schedule:Section], s.[Schedule:Field], s.[Schedule:Value]'
        SET @from = @from + N'
LEFT JOIN #vqa_Schedule AS s ON s.lClientid = e.lClientid'
    END
    IF @allSections = 1 OR CHARINDEX('[LossAdjustment:', @named) > 0
    BEGIN
        SET @sql = @sql + N'SELECT TOP (@gatherTop) l.lClientid, l.nYear AS [LossAdjustment:Year], l.strType AS [LossAdjustment:Type],
       l.mAmount AS [LossAdjustment:Amount]
INTO #vqa_LossAdjustment
FROM dbo.LossAdjustment AS l
WHERE l.lClientid IN (SELECT e.lClientid FROM #vqa_Entity AS e)
ORDER BY l.lClientid, l.lLossAdjustmentId
'
        SET @select = @select + N', l.[LossAdjustment:Year], l.[LossAdjustment:Type], l.[LossAdjustment:Amount]'
        SET @from = @from + N'
LEFT JOIN #vqa_LossAdjustment AS l ON l.lClientid = e.lClientid'
    END
    IF @allSections = 1 OR CHARINDEX('[Tracker:', @named) > 0
    BEGIN
        SET @sql = @sql + N'SELECT TOP (@gatherTop) t.lClientid, t.PClientID, t.nYear AS [Tracker:Year], t.strTrackerName AS [Tracker:Name],
       t.strNotes AS [Tracker:Notes], k.strTaskName AS [Tracker:Task], k.dtDue AS [Tracker:TaskDue],
       k.bComplete AS [Tracker:TaskComplete], k.strAssignedUserId AS [Tracker:TaskAssigned]
INTO #vqa_Tracker
FROM dbo.Tracker AS t
LEFT JOIN dbo.TrackerTask AS k ON k.lTrackerId = t.lTrackerId
WHERE t.lClientid IN (SELECT e.lClientid FROM #vqa_Entity AS e)
   OR t.PClientID IN (SELECT e.PClientID FROM #vqa_Entity AS e)
ORDER BY t.lTrackerId, k.lTaskId
'
        SET @select = @select + N', t.[Tracker:Year], t.[Tracker:Name], t.[Tracker:Notes], t.[Tracker:Task], t.[Tracker:TaskDue],
       t.[Tracker:TaskComplete], t.[Tracker:TaskAssigned]'
        SET @from = @from + N'
LEFT JOIN #vqa_Tracker AS t ON t.lClientid = e.lClientid OR t.PClientID = e.PClientID'
    END
    IF @allSections = 1 OR CHARINDEX('[Underpayment:', @named) > 0
    BEGIN
        SET @sql = @sql + N'SELECT TOP (@gatherTop) u.lClientid, u.nYear AS [Underpayment:Year], u.mAmount AS [Underpayment:Amount]
INTO #vqa_Underpayment
FROM dbo.Underpayment AS u
WHERE u.lClientid IN (SELECT e.lClientid FROM #vqa_Entity AS e)
ORDER BY u.lClientid, u.lUnderpaymentId
'
        SET @select = @select + N', u.[Underpayment:Year], u.[Underpayment:Amount]'
        SET @from = @from + N'
LEFT JOIN #vqa_Underpayment AS u ON u.lClientid = e.lClientid'
    END
    IF @allSections = 1 OR CHARINDEX('[ComputationPayment:', @named) > 0
    BEGIN
        SET @sql = @sql + N'SELECT TOP (@gatherTop) cp.lClientid, cp.nYear AS [ComputationPayment:Year],
       cp.strDescription AS [ComputationPayment:Description], cp.mAmount AS [ComputationPayment:Amount]
INTO #vqa_ComputationPayment
FROM dbo.ComputationPayment AS cp
WHERE cp.lClientid IN (SELECT e.lClientid FROM #vqa_Entity AS e)
ORDER BY cp.lClientid, cp.lComputationPaymentId
'
        SET @select = @select + N', cp.[ComputationPayment:Year], cp.[ComputationPayment:Description], cp.[ComputationPayment:Amount]'
        SET @from = @from + N'
LEFT JOIN #vqa_ComputationPayment AS cp ON cp.lClientid = e.lClientid'
    END
    IF @allSections = 1 OR CHARINDEX('[Payment:', @named) > 0
    BEGIN
        SET @sql = @sql + N'SELECT TOP (@gatherTop) p.lClientid, p.nYear AS [Payment:Year], p.dtPaid AS [Payment:Date],
       p.mAmount AS [Payment:Amount]
INTO #vqa_Payment
FROM dbo.Payment AS p
WHERE p.lClientid IN (SELECT e.lClientid FROM #vqa_Entity AS e)
ORDER BY p.lClientid, p.lPaymentId
'
        SET @select = @select + N', p.[Payment:Year], p.[Payment:Date], p.[Payment:Amount]'
        SET @from = @from + N'
LEFT JOIN #vqa_Payment AS p ON p.lClientid = e.lClientid'
    END

    -- The result: every column of one row, or the listed columns of the distinct rows.
    SET @data = N'SELECT ' + @select + N'
FROM ' + @from
    SET @sql = @sql + N'IF #COLUMN_NAMES_ONLY# = 1
    SELECT * FROM (SELECT TOP 1 * FROM (' + @data + N') AS v WHERE #WHERECLAUSE#) AS d
ELSE
    SELECT DISTINCT TOP (#TOP#) #COLUMNLIST# FROM (' + @data + N') AS d WHERE #WHERECLAUSE#'

    SET @sql = REPLACE(@sql, N'#SUPERUSER#', CASE WHEN @SuperUser = 1 THEN N'1' ELSE N'0' END)
    SET @sql = REPLACE(@sql, N'#strUserId#', N'@strUserId')
    SET @sql = REPLACE(@sql, N'#TOP#', N'@top')
    SET @sql = REPLACE(@sql, N'#COLUMN_NAMES_ONLY#', CASE WHEN @columns = '' THEN N'1' ELSE N'0' END)
    -- The caller texts are put in last.
    SET @sql = REPLACE(@sql, N'#WHERECLAUSE#', CASE WHEN @filter = '' THEN N'1 = 1' ELSE N'(' + @filter + N')' END)
    SET @sql = REPLACE(@sql, N'#COLUMNLIST#', CASE WHEN @columns = '' THEN N'*' ELSE @columns END)

    EXEC sp_executesql @sql, N'@strUserId varchar(15), @top int, @gatherTop int',
        @strUserId = @strUserId, @top = @top, @gatherTop = @gatherTop
END
GO
IF OBJECT_ID(N'dbo.DataMiningDatasources') IS NOT NULL DROP TABLE dbo.DataMiningDatasources
GO
-- The data sources the data-mining client offers, each served by a procedure.
CREATE TABLE dbo.DataMiningDatasources (
    DatasourceId int IDENTITY(1,1) NOT NULL CONSTRAINT PK_DataMiningDatasources PRIMARY KEY,
    DatasourceName nvarchar(128) NOT NULL CONSTRAINT UQ_DataMiningDatasources_Name UNIQUE,
    DatasourceSP nvarchar(128) NOT NULL CONSTRAINT UQ_DataMiningDatasources_SP UNIQUE,
    DatasourceVersion int NULL)
GO
INSERT INTO dbo.DataMiningDatasources (DatasourceName, DatasourceSP, DatasourceVersion)
VALUES (N'All data', N'VQA_GetClientData', 52), (N'data cube', N'CubeDatasource', 9)
GO
IF OBJECT_ID(N'dbo.ListDataMiningDatasources') IS NOT NULL DROP PROCEDURE dbo.ListDataMiningDatasources
GO
CREATE PROCEDURE dbo.ListDataMiningDatasources
AS
BEGIN
    SET NOCOUNT ON
    SELECT N'Quillex' AS ApplicationName, d.*
    FROM dbo.DataMiningDatasources AS d
    ORDER BY d.DatasourceId
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals_Init') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals_Init
GO
-- The data cube: eight aggregate tables, each rebuilt by one of _vqa_AggTotals1 to
-- _vqa_AggTotals8, and the view _vqa_vw_Cube over them, made by _vqa_CreateView.
-- The data-mining client runs them in that order; this one clears the tables first.
CREATE PROCEDURE dbo._vqa_AggTotals_Init
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggScheduleData') IS NOT NULL DROP TABLE dbo._vqa_AggScheduleData
    IF OBJECT_ID(N'dbo._vqa_AggScheduleTotals') IS NOT NULL DROP TABLE dbo._vqa_AggScheduleTotals
    IF OBJECT_ID(N'dbo._vqa_AggClientDetails') IS NOT NULL DROP TABLE dbo._vqa_AggClientDetails
    IF OBJECT_ID(N'dbo._vqa_AggClientYears') IS NOT NULL DROP TABLE dbo._vqa_AggClientYears
    IF OBJECT_ID(N'dbo._vqa_AggTrackerTotals') IS NOT NULL DROP TABLE dbo._vqa_AggTrackerTotals
    IF OBJECT_ID(N'dbo._vqa_AggComputationTotals') IS NOT NULL DROP TABLE dbo._vqa_AggComputationTotals
    IF OBJECT_ID(N'dbo._vqa_AggSectionTotals') IS NOT NULL DROP TABLE dbo._vqa_AggSectionTotals
    IF OBJECT_ID(N'dbo._vqa_AggPayments') IS NOT NULL DROP TABLE dbo._vqa_AggPayments
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals1') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals1
GO
-- Schedule data: how many schedule entries and fields a client has in a year.
CREATE PROCEDURE dbo._vqa_AggTotals1
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggScheduleData') IS NOT NULL DROP TABLE dbo._vqa_AggScheduleData
    SELECT s.lClientid, s.nYear, COUNT(*) AS [Schedule:Entries], COUNT(DISTINCT s.strField) AS [Schedule:Fields]
    INTO dbo._vqa_AggScheduleData
    FROM dbo.Schedule AS s
    GROUP BY s.lClientid, s.nYear
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals2') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals2
GO
-- Schedule totals: the sum and the largest of a client schedule values in a year.
CREATE PROCEDURE dbo._vqa_AggTotals2
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggScheduleTotals') IS NOT NULL DROP TABLE dbo._vqa_AggScheduleTotals
    SELECT s.lClientid, s.nYear, SUM(s.mValue) AS [Schedule:Total], MAX(s.mValue) AS [Schedule:Largest]
    INTO dbo._vqa_AggScheduleTotals
    FROM dbo.Schedule AS s
    GROUP BY s.lClientid, s.nYear
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals3') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals3
GO
-- Client details: one row per client, the address cut into four lines.
CREATE PROCEDURE dbo._vqa_AggTotals3
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggClientDetails') IS NOT NULL DROP TABLE dbo._vqa_AggClientDetails
    SELECT c.lClientid, c.strName AS [Client:Name], c.strCode AS [Client:Code],
           CASE c.nEntityType WHEN 7 THEN 'Trust' WHEN 8 THEN 'Estate' ELSE 'Person' END AS [Client:EntityType],
           a.Line1 AS [Client:Address1], a.Line2 AS [Client:Address2], a.Line3 AS [Client:Address3],
           a.Line4 AS [Client:Address4], c.strPartner AS [Client:Partner], c.strManager AS [Client:Manager],
           c.strSenior AS [Client:Senior], c.strTrainee AS [Client:Trainee]
    INTO dbo._vqa_AggClientDetails
    FROM dbo.Client AS c
    CROSS APPLY dbo.SplitAddress(c.strAddress, ',') AS a
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals4') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals4
GO
-- Client years: every year a client has a tax form or any data of the cube.
CREATE PROCEDURE dbo._vqa_AggTotals4
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggClientYears') IS NOT NULL DROP TABLE dbo._vqa_AggClientYears
    SELECT y.lClientid, y.nYear, CASE WHEN EXISTS (SELECT * FROM dbo.TaxForm AS f
                                                    WHERE f.lClientid = y.lClientid AND f.nYear = y.nYear)
                                      THEN 'Yes' ELSE 'No' END AS [Year:TaxForm]
    INTO dbo._vqa_AggClientYears
    FROM (SELECT lClientid, nYear FROM dbo.TaxForm
          UNION SELECT lClientid, nYear FROM dbo.Schedule
          UNION SELECT lClientid, nYear FROM dbo.Tracker WHERE lClientid IS NOT NULL AND nYear IS NOT NULL
          UNION SELECT lClientid, nYear FROM dbo.TaxComputation
          UNION SELECT lClientid, nYear FROM dbo.ComputationPayment
          UNION SELECT lClientid, nYear FROM dbo.PaymentInstalment
          UNION SELECT lClientid, nYear FROM dbo.Payment) AS y
    WHERE y.lClientid IN (SELECT c.lClientid FROM dbo.Client AS c)
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals5') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals5
GO
-- Tracker totals: a client trackers of a year, their tasks and the tasks still open.
CREATE PROCEDURE dbo._vqa_AggTotals5
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggTrackerTotals') IS NOT NULL DROP TABLE dbo._vqa_AggTrackerTotals
    SELECT t.lClientid, t.nYear, COUNT(DISTINCT t.lTrackerId) AS [Tracker:Trackers], COUNT(k.lTaskId) AS [Tracker:Tasks],
           SUM(CASE WHEN k.bComplete = 0 THEN 1 ELSE 0 END) AS [Tracker:OpenTasks]
    INTO dbo._vqa_AggTrackerTotals
    FROM dbo.Tracker AS t
    LEFT JOIN dbo.TrackerTask AS k ON k.lTrackerId = t.lTrackerId
    WHERE t.lClientid IS NOT NULL AND t.nYear IS NOT NULL
    GROUP BY t.lClientid, t.nYear
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals6') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals6
GO
-- Computation totals: a client tax, Class 4 NIC and computation payments of a year.
CREATE PROCEDURE dbo._vqa_AggTotals6
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggComputationTotals') IS NOT NULL DROP TABLE dbo._vqa_AggComputationTotals
    SELECT v.lClientid, v.nYear, SUM(v.mTotalTax) AS [Computation:TotalTax], SUM(v.mClass4NIC) AS [Computation:Class4NIC],
           SUM(v.mPaid) AS [Computation:Payments]
    INTO dbo._vqa_AggComputationTotals
    FROM (SELECT t.lClientid, t.nYear, t.mTotalTax, t.mClass4NIC, CAST(NULL AS money) AS mPaid
          FROM dbo.TaxComputation AS t
          UNION ALL
          SELECT p.lClientid, p.nYear, NULL, NULL, p.mAmount
          FROM dbo.ComputationPayment AS p) AS v
    GROUP BY v.lClientid, v.nYear
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals7') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals7
GO
-- Schedule section totals: how many sections a client has in a year and the largest
-- section total.
CREATE PROCEDURE dbo._vqa_AggTotals7
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggSectionTotals') IS NOT NULL DROP TABLE dbo._vqa_AggSectionTotals
    SELECT v.lClientid, v.nYear, COUNT(*) AS [Schedule:Sections], MAX(v.mTotal) AS [Schedule:LargestSection]
    INTO dbo._vqa_AggSectionTotals
    FROM (SELECT s.lClientid, s.nYear, s.strSection, SUM(s.mValue) AS mTotal
          FROM dbo.Schedule AS s
          GROUP BY s.lClientid, s.nYear, s.strSection) AS v
    GROUP BY v.lClientid, v.nYear
END
GO
IF OBJECT_ID(N'dbo._vqa_AggTotals8') IS NOT NULL DROP PROCEDURE dbo._vqa_AggTotals8
GO
-- Payments: what a client owes for a year, instalments and adjustments together, and
-- what was paid, how often and when last.
CREATE PROCEDURE dbo._vqa_AggTotals8
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_AggPayments') IS NOT NULL DROP TABLE dbo._vqa_AggPayments
    SELECT v.lClientid, v.nYear, SUM(v.mDue) AS [Payment:Due], SUM(v.mPaid) AS [Payment:Paid],
           SUM(v.nPaid) AS [Payment:Payments], MAX(v.dtPaid) AS [Payment:LastPaid]
    INTO dbo._vqa_AggPayments
    FROM (SELECT i.lClientid, i.nYear, i.mAmount AS mDue, CAST(NULL AS money) AS mPaid, 0 AS nPaid,
                 CAST(NULL AS datetime) AS dtPaid
          FROM dbo.PaymentInstalment AS i
          UNION ALL
          SELECT i.lClientid, i.nYear, a.mAmount, NULL, 0, NULL
          FROM dbo.PaymentAdjustment AS a
          JOIN dbo.PaymentInstalment AS i ON i.lInstalmentId = a.lInstalmentId
          UNION ALL
          SELECT p.lClientid, p.nYear, NULL, p.mAmount, 1, p.dtPaid
          FROM dbo.Payment AS p) AS v
    GROUP BY v.lClientid, v.nYear
END
GO
IF OBJECT_ID(N'dbo._vqa_CreateView') IS NOT NULL DROP PROCEDURE dbo._vqa_CreateView
GO
-- The cube itself: one row per client and year, the aggregate tables side by side.
CREATE PROCEDURE dbo._vqa_CreateView
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    IF OBJECT_ID(N'dbo._vqa_vw_Cube') IS NOT NULL DROP VIEW dbo._vqa_vw_Cube
    EXEC (N'CREATE VIEW dbo._vqa_vw_Cube
AS
SELECT y.lClientid AS [Client:Id], y.nYear AS [Year:TaxYear], y.[Year:TaxForm],
       d.[Client:Name], d.[Client:Code], d.[Client:EntityType], d.[Client:Address1], d.[Client:Address2],
       d.[Client:Address3], d.[Client:Address4], d.[Client:Partner], d.[Client:Manager], d.[Client:Senior],
       d.[Client:Trainee],
       sd.[Schedule:Entries], sd.[Schedule:Fields], st.[Schedule:Total], st.[Schedule:Largest],
       ss.[Schedule:Sections], ss.[Schedule:LargestSection],
       tt.[Tracker:Trackers], tt.[Tracker:Tasks], tt.[Tracker:OpenTasks],
       ct.[Computation:TotalTax], ct.[Computation:Class4NIC], ct.[Computation:Payments],
       pt.[Payment:Due], pt.[Payment:Paid], pt.[Payment:Payments], pt.[Payment:LastPaid]
FROM dbo._vqa_AggClientYears AS y
JOIN dbo._vqa_AggClientDetails AS d ON d.lClientid = y.lClientid
LEFT JOIN dbo._vqa_AggScheduleData AS sd ON sd.lClientid = y.lClientid AND sd.nYear = y.nYear
LEFT JOIN dbo._vqa_AggScheduleTotals AS st ON st.lClientid = y.lClientid AND st.nYear = y.nYear
LEFT JOIN dbo._vqa_AggSectionTotals AS ss ON ss.lClientid = y.lClientid AND ss.nYear = y.nYear
LEFT JOIN dbo._vqa_AggTrackerTotals AS tt ON tt.lClientid = y.lClientid AND tt.nYear = y.nYear
LEFT JOIN dbo._vqa_AggComputationTotals AS ct ON ct.lClientid = y.lClientid AND ct.nYear = y.nYear
LEFT JOIN dbo._vqa_AggPayments AS pt ON pt.lClientid = y.lClientid AND pt.nYear = y.nYear')
END
GO
-- End of the data-mining objects
