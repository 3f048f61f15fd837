USE [$database]
GO
IF OBJECT_ID(N'dbo.QRM_GetTaxLiability') IS NOT NULL DROP PROCEDURE dbo.QRM_GetTaxLiability
GO
-- The total tax and Class 4 NIC of one client for the three latest years before the
-- given year, latest first. Empty unless the client has no password and the staff member
-- shares a group with the client or belongs to All Staff.
CREATE PROCEDURE dbo.QRM_GetTaxLiability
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

    SELECT TOP 3 t.nYear AS TaxYear, t.mTotalTax AS TotalTax, t.mClass4NIC AS Class4NIC
    FROM dbo.TaxComputation AS t
    WHERE t.lClientid = @lClientid AND t.nYear < @TAXYEAR
    ORDER BY t.nYear DESC
END
GO
