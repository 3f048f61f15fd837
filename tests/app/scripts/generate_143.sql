PRINT 'first'
GO

PRINT 'second'
GO
