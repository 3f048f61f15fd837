USE [$database]
GO
IF OBJECT_ID(N'dbo.QRM_GetTaxAware') IS NOT NULL DROP PROCEDURE dbo.QRM_GetTaxAware
GO
-- The visible tax-advisor items of one client and tax year, those not yet considered
-- first. Empty unless the client has no password and the staff member shares a group
-- with the client or belongs to All Staff.
CREATE PROCEDURE dbo.QRM_GetTaxAware
    @WindowsUser nvarchar(255) = NULL,
    @BillableEntityID uniqueidentifier,
    @TAXYEAR int
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @lClientid int
    SELECT @lClientid = c.lClientid
    FROM dbo.Client AS c
    WHERE c.EntityId = @BillableEntityID
      AND ISNULL(c.strPassword, N'') = N''
      AND EXISTS (SELECT *
                  FROM dbo.[USER] AS u
                  JOIN dbo.GroupUser AS gu ON gu.UserId = u.strUserId
                  WHERE u.strWindowsUser = @WindowsUser AND u.bActive = 1
                    AND (gu.lGroupId IN (SELECT cg.lGroupId FROM dbo.ClientGroup AS cg WHERE cg.lClientid = c.lClientid)
                         OR gu.lGroupId IN (SELECT g.lGroupId FROM dbo.StaffGroup AS g WHERE g.strGroupName = N'All Staff')))

    SELECT t.nTestNumber AS TestNumber, t.strDescription AS Description,
           CASE WHEN t.bConsidered = 1 THEN 'Yes' ELSE '' END AS Considered
    FROM dbo.TaxAdvisorItem AS t
    WHERE t.lClientid = @lClientid AND t.nYear = @TAXYEAR AND t.bVisible = 1
    ORDER BY t.bConsidered, t.nTestNumber
END
GO
