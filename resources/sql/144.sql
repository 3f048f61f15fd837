USE [$database]
GO
IF OBJECT_ID(N'dbo.QRM_GetPaymentsDue') IS NOT NULL DROP PROCEDURE dbo.QRM_GetPaymentsDue
GO
-- The payment instalments of one client and tax year with their adjustments, for the
-- practice-management product. Empty unless the client has no password and the staff
-- member shares a group with the client or belongs to All Staff.
CREATE PROCEDURE dbo.QRM_GetPaymentsDue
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

    SELECT p.PaymentType, p.DueDate, p.Amount, p.Adjustment
    FROM (SELECT i.lInstalmentId, 0 AS nKind, i.dtDue AS dtInstalmentDue,
                 CASE i.nInstalmentType
                     WHEN 1 THEN 'First Payment On Account'
                     WHEN 2 THEN 'Second Payment On Account'
                     WHEN 3 THEN 'Balancing Payment'
                     ELSE 'Other Payment' END AS PaymentType,
                 i.dtDue AS DueDate, i.mAmount AS Amount, '' AS Adjustment
          FROM dbo.PaymentInstalment AS i
          WHERE i.lClientid = @lClientid AND i.nYear = @TAXYEAR
          UNION ALL
          SELECT i.lInstalmentId, 1, i.dtDue,
                 CASE i.nInstalmentType
                     WHEN 1 THEN 'First Payment On Account'
                     WHEN 2 THEN 'Second Payment On Account'
                     WHEN 3 THEN 'Balancing Payment'
                     ELSE 'Other Payment' END + ' Adjustment',
                 a.dtAdjusted, a.mAmount, 'Yes'
          FROM dbo.PaymentAdjustment AS a
          JOIN dbo.PaymentInstalment AS i ON i.lInstalmentId = a.lInstalmentId
          WHERE i.lClientid = @lClientid AND i.nYear = @TAXYEAR) AS p
    -- Each instalment, in the order they fall due, followed by its adjustments.
    ORDER BY p.dtInstalmentDue, p.lInstalmentId, p.nKind, p.DueDate
END
GO
