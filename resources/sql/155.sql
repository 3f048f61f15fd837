IF OBJECT_ID(N'dbo.GetZentoTrackersForQRM') IS NOT NULL DROP PROCEDURE dbo.GetZentoTrackersForQRM
GO
-- The open required tracker tasks of the clients and partnerships the staff member may
-- see, for the practice-management product; password-protected ones never. One of the
-- member group rows decides: All Staff, in any letter case, sees every client and
-- partnership, any other group only those of the member groups.
CREATE PROCEDURE dbo.GetZentoTrackersForQRM
    @LoggedInStaffMemberWindowsID varchar(100) = NULL
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @strUserId varchar(15), @strGroupName nvarchar(100), @bAllStaff bit
    SELECT @strUserId = u.strUserId
    FROM dbo.[USER] AS u
    WHERE u.strWindowsUser = @LoggedInStaffMemberWindowsID AND u.bActive = 1

    SELECT TOP 1 @strGroupName = g.strGroupName
    FROM dbo.GroupUser AS gu
    JOIN dbo.StaffGroup AS g ON g.lGroupId = gu.lGroupId
    WHERE gu.UserId = @strUserId
    SET @bAllStaff = CASE WHEN UPPER(@strGroupName) = N'ALL STAFF' THEN 1 ELSE 0 END

    SELECT 2 AS ProductNumber,
           e.strName AS ClientName,
           e.strCode AS ClientCode,
           t.strTrackerName AS TrackerName,
           k.strTaskName AS TaskName,
           k.dtDue AS DueDate,
           ISNULL(k.dtReminder, k.dtDue) AS TargetDate,
           'Incomplete' AS Status,
           DATEDIFF(day, GETDATE(), k.dtDue) AS DaysRemaining,
           t.nYear AS TaxYear,
           t.lTrackerId AS TrackerId,
           '' AS TrackerCode,
           t.strNotes AS TrackerNotes,
           e.nEntityType AS EntityType,
           e.EntityId AS BillableEntityId,
           k.strNotes AS TaskNotes,
           e.strPartner AS Partner,
           e.strManager AS Manager,
           e.strSenior AS Senior,
           e.strTrainee AS Trainee,
           k.strAssignedUserId AS AssignedStaff
    FROM (SELECT c.lClientid, NULL AS PClientID, c.strName, c.strCode, c.nEntityType, c.EntityId,
                 c.strPartner, c.strManager, c.strSenior, c.strTrainee
          FROM dbo.Client AS c
          WHERE ISNULL(c.strPassword, N'') = N''
            AND (@bAllStaff = 1
                 OR EXISTS (SELECT * FROM dbo.ClientGroup AS cg
                            JOIN dbo.GroupUser AS gu ON gu.lGroupId = cg.lGroupId
                            WHERE cg.lClientid = c.lClientid AND gu.UserId = @strUserId))
          UNION ALL
          SELECT NULL, p.PClientID, p.strName, p.strCode, 2, p.EntityId,
                 p.strPartner, p.strManager, p.strSenior, p.strTrainee
          FROM dbo.Partnership AS p
          WHERE ISNULL(p.strPassword, N'') = N''
            AND (@bAllStaff = 1
                 OR EXISTS (SELECT * FROM dbo.PartnershipGroup AS pg
                            JOIN dbo.GroupUser AS gu ON gu.lGroupId = pg.lGroupId
                            WHERE pg.PClientID = p.PClientID AND gu.UserId = @strUserId))) AS e
    JOIN dbo.Tracker AS t ON t.lClientid = e.lClientid OR t.PClientID = e.PClientID
    JOIN dbo.TrackerTask AS k ON k.lTrackerId = t.lTrackerId
    WHERE k.bRequired = 1 AND k.bComplete = 0
    ORDER BY e.EntityId, k.nTaskType
END
GO
