#pragma once

// A small practice: staff in groups, clients and partnerships with and without passwords,
// and a little of every kind of data the scripts read.
//   ann: Tax; bob: Audit; cat: a group named all staff in lower case; dan: All Staff but
//   not active; o'neil (a Windows name with an apostrophe): Tax.
//   Alpha (person, Tax), Beta Trust (password, Tax), Gamma (estate, empty password, Audit),
//   Delta LLP (partnership, Tax), Omega LLP (partnership with a password, Tax).
namespace datascripts {

constexpr const char* kAlpha = "00000000-0000-0000-0000-000000000001";
constexpr const char* kBeta = "00000000-0000-0000-0000-000000000002";
constexpr const char* kGamma = "00000000-0000-0000-0000-000000000003";

constexpr const char* kSeed = R"sql(
INSERT INTO [USER] (strUserId, strUserName, bActive, strWindowsUser) VALUES
 ('ann', N'Ann', 1, N'PRACTICE\ann'), ('bob', N'Bob', 1, N'PRACTICE\bob'), ('cat', N'Cat', 1, N'PRACTICE\cat'),
 ('dan', N'Dan', 0, N'PRACTICE\dan'), ('oneil', N'O''Neil', 1, N'PRACTICE\o''neil')
SET IDENTITY_INSERT StaffGroup ON
INSERT INTO StaffGroup (lGroupId, strGroupName) VALUES (1, N'Tax'), (2, N'Audit'), (3, N'all staff'), (4, N'All Staff')
SET IDENTITY_INSERT StaffGroup OFF
INSERT INTO GroupUser (lGroupId, UserId) VALUES (1, 'ann'), (2, 'bob'), (3, 'cat'), (4, 'dan'), (1, 'oneil')
SET IDENTITY_INSERT Client ON
INSERT INTO Client (lClientid, EntityId, strName, strCode, nEntityType, strPassword, strAddress,
                    strPartner, strManager, strSenior, strTrainee) VALUES
 (1, '00000000-0000-0000-0000-000000000001', N'Alpha', 'A1', 0, NULL, '1 High St,,Town,County,AB1 2CD',
  'ann', 'bob', 'cat', 'dan'),
 (2, '00000000-0000-0000-0000-000000000002', N'Beta Trust', 'B1', 7, N'secret', 'Hidden Lane', NULL, NULL, NULL, NULL),
 (3, '00000000-0000-0000-0000-000000000003', N'Gamma', 'G1', 8, N'', 'Estate House, Village', NULL, NULL, NULL, NULL)
SET IDENTITY_INSERT Client OFF
INSERT INTO ClientGroup (lClientid, lGroupId) VALUES (1, 1), (2, 1), (3, 2)
SET IDENTITY_INSERT Partnership ON
INSERT INTO Partnership (PClientID, EntityId, strName, strCode, strPassword, strPartner) VALUES
 (1, '00000000-0000-0000-0000-000000000009', N'Delta LLP', 'D1', NULL, 'ann'),
 (2, '00000000-0000-0000-0000-000000000008', N'Omega LLP', 'O1', N'pw', NULL)
SET IDENTITY_INSERT Partnership OFF
INSERT INTO PartnershipGroup (PClientID, lGroupId) VALUES (1, 1), (2, 1)
INSERT INTO TaxForm (lClientid, nYear) VALUES (1, 2023), (3, 2022)
INSERT INTO PaymentInstalment (lClientid, nYear, nInstalmentType, dtDue, mAmount) VALUES
 (1, 2023, 1, '2024-01-31', 100), (1, 2023, 2, '2024-07-31', 100), (1, 2023, 3, '2025-01-31', 50),
 (1, 2023, 0, '2024-03-01', 7), (1, 2022, 3, '2023-01-31', 9), (2, 2023, 1, '2024-01-31', 1000)
INSERT INTO PaymentAdjustment (lInstalmentId, dtAdjusted, mAmount) VALUES (1, '2024-02-10', -20), (6, '2024-02-10', 5)
INSERT INTO Payment (lClientid, nYear, dtPaid, mAmount) VALUES (1, 2023, '2024-01-30', 80)
INSERT INTO TaxAdvisorItem (lClientid, nYear, nTestNumber, strDescription, bVisible, bConsidered) VALUES
 (1, 2023, 5, N'Five', 1, 0), (1, 2023, 2, N'Two', 1, 1), (1, 2023, 3, N'Three', 1, 0),
 (1, 2023, 4, N'Hidden', 0, 0), (1, 2023, 1, N'One', 1, 1), (1, 2022, 9, N'Old', 1, 0), (2, 2023, 1, N'Secret', 1, 0)
INSERT INTO TaxComputation (lClientid, nYear, mTotalTax, mClass4NIC) VALUES
 (1, 2019, 1, 1), (1, 2020, 2, 0.5), (1, 2021, 3, 0), (1, 2022, 4, 1), (1, 2023, 5, 1), (2, 2022, 99, 9)
INSERT INTO ComputationPayment (lClientid, nYear, strDescription, mAmount) VALUES (1, 2023, 'On account', 40)
INSERT INTO LossAdjustment (lClientid, nYear, strType, mAmount) VALUES (1, 2023, 'Trading loss', -30)
INSERT INTO Underpayment (lClientid, nYear, mAmount) VALUES (1, 2022, 12)
INSERT INTO Schedule (lClientid, nYear, strSection, strField, mValue) VALUES
 (1, 2023, 'Employment', 'Pay', 100), (1, 2023, 'Employment', 'Tax', 20), (1, 2023, 'Property', 'Rent', 50),
 (3, 2022, 'Estate', 'Value', 5)
SET IDENTITY_INSERT Tracker ON
INSERT INTO Tracker (lTrackerId, lClientid, PClientID, nYear, strTrackerName, strNotes) VALUES
 (1, 1, NULL, 2023, N'Return', N'n1'), (2, 2, NULL, 2023, N'Secret', NULL),
 (3, NULL, 1, 2023, N'Partnership return', NULL), (4, 3, NULL, 2022, N'Estate return', N'n4'),
 (5, NULL, 2, 2023, N'Hidden partnership', NULL)
SET IDENTITY_INSERT Tracker OFF
INSERT INTO TrackerTask (lTrackerId, nTaskType, strTaskName, dtDue, dtReminder, bRequired, bComplete, strNotes,
                         strAssignedUserId) VALUES
 (1, 2, N'Sign', '2030-01-01', NULL, 1, 0, N'k1', 'bob'),
 (1, 1, N'Send', '2030-01-01', '2029-12-01', 1, 0, NULL, NULL),
 (1, 3, N'Filed', '2024-01-01', NULL, 1, 1, NULL, NULL),
 (1, 4, N'Optional', NULL, NULL, 0, 0, NULL, NULL),
 (2, 1, N'Hidden', NULL, NULL, 1, 0, NULL, NULL),
 (3, 1, N'Accounts', NULL, NULL, 1, 0, NULL, NULL),
 (4, 5, N'Probate', NULL, NULL, 1, 0, NULL, NULL),
 (5, 1, N'Hidden too', NULL, NULL, 1, 0, NULL, NULL)
)sql";

}  // namespace datascripts
