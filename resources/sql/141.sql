UPDATE NewInterestUT SET bRecalculate = 1 WHERE nYear = $$YEAR$$
GO
UPDATE NewShare SET bRecalculate = 1 WHERE nYear = $$YEAR$$
GO
