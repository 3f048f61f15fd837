/*
 * Adds clients with one SQL batch. The script cross-joins a table of ten digits six times to fill
 * #Number with 1 up to the count asked for, then each INSERT takes its rows from those numbers.
 * The highest lClientid is read into @base before the clients go in, and the dependent rows refer
 * to client n as @base + n. That holds only while the new ids follow on from @base without a gap
 * in the order of n, which is why the Client insert is sorted.
 */
#include "bench/upgrade/ClientFiller.h"

#include <string>

#include "interfaces/sqlstore/sqlstore.h"

namespace {

// @clients holds the number to add. Every other name ends in " Ltd.", for the demo's replace.
constexpr const char* kFiller = R"sql(
CREATE TABLE #Digit (d int NOT NULL)
INSERT INTO #Digit (d) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)
CREATE TABLE #Number (n int NOT NULL PRIMARY KEY)
INSERT INTO #Number (n)
SELECT 1 + a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + 100000 * g.d
FROM #Digit a CROSS JOIN #Digit b CROSS JOIN #Digit c CROSS JOIN #Digit e CROSS JOIN #Digit f CROSS JOIN #Digit g
WHERE 1 + a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + 100000 * g.d <= @clients
DECLARE @base int
SELECT @base = MAX(lClientid) FROM Client
INSERT INTO Employer (strEmployerName, strPAYERef) VALUES (N'Northern Mills', '123/A456')
DECLARE @employer int
SELECT @employer = MAX(lEmployerId) FROM Employer
INSERT INTO Client (strName, strCode, nEntityType, strAddress, strPartner, strManager)
SELECT N'Client ' + CAST(n AS nvarchar(10)) + CASE WHEN n % 2 = 0 THEN N' Ltd.' ELSE N'' END,
       'F' + CAST(n AS varchar(10)), CASE WHEN n % 10 = 7 THEN 7 ELSE 0 END,
       CAST(n AS varchar(10)) + ' High Street, Town', 'ADMIN', 'JSMITH'
FROM #Number ORDER BY n
INSERT INTO ClientGroup (lClientid, lGroupId) SELECT @base + n, 1 + n % 2 FROM #Number
INSERT INTO ClientNote (lClientid, dtNote, strNote) SELECT @base + n, '20240406', N'Engagement letter sent' FROM #Number
INSERT INTO ClientContact (lClientid, strContactName, strPhone, strEmail)
SELECT @base + n, N'Contact ' + CAST(n AS nvarchar(10)), '01234 567890',
       'contact' + CAST(n AS varchar(10)) + '@example.com'
FROM #Number
INSERT INTO ClientBank (lClientid, strBankName, strSortCode, strAccountNo)
SELECT @base + n, N'Bank', '12-34-56', CAST(10000000 + n AS varchar(20)) FROM #Number
INSERT INTO Assets (lClientid, strDescription) SELECT @base + n, N'Shares' FROM #Number
INSERT INTO TaxForm (lClientid, nYear) SELECT @base + n, 2023 FROM #Number
INSERT INTO TaxForm (lClientid, nYear) SELECT @base + n, 2024 FROM #Number
INSERT INTO Employment (lClientid, nYear, lEmployerId, mPay, mTaxDeducted)
SELECT @base + n, 2024, @employer, 30000, 4000 FROM #Number
INSERT INTO NewShare (lClientid, nYear, lAssetId, mValue)
SELECT lClientid, 2024, lAssetId, 1000 FROM Assets WHERE lClientid > @base
INSERT INTO NewInterestUT (lClientid, nYear, lAssetId, mValue)
SELECT lClientid, 2024, lAssetId, 500 FROM Assets WHERE lClientid > @base
INSERT INTO Schedule (lClientid, nYear, strSection, strField, mValue)
SELECT @base + n, 2024, 'Employment', 'Pay', 30000 FROM #Number
INSERT INTO Schedule (lClientid, nYear, strSection, strField, mValue)
SELECT @base + n, 2024, 'Employment', 'Tax', 4000 FROM #Number
INSERT INTO TaxComputation (lClientid, nYear, mTotalTax, mClass4NIC) SELECT @base + n, 2024, 4000, 0 FROM #Number
INSERT INTO PaymentInstalment (lClientid, nYear, nInstalmentType, dtDue, mAmount)
SELECT @base + n, 2024, 1, '20250131', 2000 FROM #Number
INSERT INTO PaymentInstalment (lClientid, nYear, nInstalmentType, dtDue, mAmount)
SELECT @base + n, 2024, 2, '20250731', 2000 FROM #Number
INSERT INTO Payment (lClientid, nYear, dtPaid, mAmount) SELECT @base + n, 2024, '20250115', 2000 FROM #Number
INSERT INTO TaxAdvisorItem (lClientid, nYear, nTestNumber, strDescription)
SELECT @base + n, 2024, 1, N'Pension contributions' FROM #Number
DROP TABLE #Number
DROP TABLE #Digit
)sql";

}  // namespace

// Client must already hold a row: MAX over an empty table is NULL, and so would be every @base +
// n. A count of zero leaves #Number empty and adds only the employer. Six digits end at 1,000,000,
// which is also the most clients one call adds.
void AddClients(DB::Database& database, int clients) {
    // The count goes in front as a declaration, and the line break that opens kFiller separates it
    // from the first CREATE TABLE.
    const std::string batch = "DECLARE @clients int = " + std::to_string(clients) + kFiller;
    // Sent in one call because @clients, @base and @employer last only to the end of their batch.
    // With @base at 3, n = 7 gives client 10 the name "Client 7", code F7, entity type 7 and group
    // 2.
    database.Execute(batch.c_str());
}
