IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[BulkLoadClientData]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[BulkLoadClientData]
GO
CREATE PROCEDURE [dbo].[BulkLoadClientData] @ClientID int
AS
BEGIN
    SET NOCOUNT ON
