    SELECT 'TaxForm([lClientid])<-Client' AS MetaData
    SELECT t.lClientid, t.nYear, t.bRecalculate, t.strStatus, t.dtLastChanged FROM TaxForm t
        INNER JOIN Client c ON c.lClientId = t.lClientid WHERE c.lClientId = @ClientID AND t.strStatus <> 'Deleted'
    SELECT 'NewShare([lClientid],[nYear])<-TaxForm,NewShare([lAssetId])<-Assets' AS MetaData
    SELECT s.lClientid, s.nYear, s.lAssetId, s.mGain, s.strDescription FROM NewShare s
        WHERE s.lClientid = @ClientID AND s.strDescription NOT LIKE 'Legacy group %'
