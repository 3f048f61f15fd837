PRINT 'never closed
GO
PRINT 2