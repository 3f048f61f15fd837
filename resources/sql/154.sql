GRANT EXECUTE ON [dbo].[ListDataMiningDatasources] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[VQA_GetClientData] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals1] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals2] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals3] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals4] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals5] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals6] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals7] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_AggTotals8] TO [$OrvaneDMUser$]
GO
GRANT EXECUTE ON [dbo].[_vqa_CreateView] TO [$OrvaneDMUser$]
GO
-- The data cube procedure belongs to another installation step and may be absent.
IF OBJECT_ID(N'dbo.CubeDatasource', N'P') IS NOT NULL
    GRANT EXECUTE ON [dbo].[CubeDatasource] TO [$OrvaneDMUser$]
GO
