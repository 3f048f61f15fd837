#include <algorithm>
#include <cctype>

#include "interfaces/rowreader/rowreader.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "platform/afx/CException.h"
#include "platform/com/ComError.h"
#include "tests/contract/ContractFixture.h"

namespace {

using sqlstore::engine::Value;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

TEST_P(EngineContract, ConnectsAndRefusesAWrongPassword) {
    EXPECT_NE(Connect(), nullptr);

    const std::string wrong = GetParam().withWrongPassword(Text());
    const std::string password = apputil::ParseConnectionText(wrong)[apputil::connkey::Password];
    try {
        sqlstore::engine::openConnection(wrong);
        FAIL() << "a wrong password connected";
    } catch (const sqlstore::engine::ConnectError& e) {
        EXPECT_NE(std::string(e.what()), "");
        if (!password.empty()) {
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos) << "the message shows the password";
        }
    }
    EXPECT_THROW(sqlstore::DatabaseAccess::Open(wrong), _com_error);
    try {
        rowreader::CConnection::Destroy(rowreader::CConnection::Create(wrong.c_str()));
        FAIL() << "rowreader connected with a wrong password";
    } catch (CException* e) {
        e->Delete();
    }
}

TEST_P(EngineContract, BatchOfSeveralStatementsRunsWholeAndFieldsReadBack) {
    auto db = OpenDatabase();
    db->Execute(
        "CREATE TABLE Client (nId int, strName varchar(40), strNote varchar(40));\r\n"
        "INSERT INTO Client (nId, strName, strNote) VALUES (1, 'Ann', NULL);\r\n"
        "INSERT INTO Client (nId, strName, strNote) VALUES (-42, '', 'x')");

    DB::Recordset rs(*db, "SELECT nId, strName, strNote FROM Client ORDER BY nId");
    ASSERT_EQ(rs.GetNumFields(), 3);
    EXPECT_EQ(Lower(rs.GetName(0).str()), "nid");
    EXPECT_EQ(Lower(rs.GetName(2).str()), "strnote");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldAsLong(0), -42);
    EXPECT_EQ(rs.GetFieldAsString(1), "");
    EXPECT_FALSE(rs.IsNull(1));  // empty text is not NULL
    rs.MoveNext();
    EXPECT_EQ(rs.GetFieldAsLong(0), 1);
    EXPECT_EQ(rs.GetFieldAsString(1), "Ann");
    EXPECT_TRUE(rs.IsNull(2));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(EngineContract, ReadOnlyRecordsetLeavesTheConnectionFree) {
    auto db = OpenDatabase();
    db->Execute("CREATE TABLE t (n int)");
    db->Execute("INSERT INTO t (n) VALUES (1)");
    db->Execute("INSERT INTO t (n) VALUES (2)");
    DB::Recordset rs(*db, "SELECT n FROM t ORDER BY n");
    db->Execute("INSERT INTO t (n) VALUES (3)");
    long sum = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) sum += rs.GetFieldAsLong(0);
    EXPECT_EQ(sum, 3);  // its rows were taken when it opened
}

TEST_P(EngineContract, ErrorCarriesTheServersMessage) {
    auto db = OpenDatabase();
    try {
        db->Execute("INSERT INTO NoSuchTable (n) VALUES (2)");
        FAIL() << "the failing statement was reported as success";
    } catch (const _com_error& e) {
        EXPECT_NE(Lower(e.Description().str()).find("nosuchtable"), std::string::npos) << e.Description().str();
    }
    try {
        rowreader::CConnection* reader = rowreader::CConnection::Create(Text().c_str());
        std::unique_ptr<rowreader::CConnection, void (*)(rowreader::CConnection*)> owner(
            reader, rowreader::CConnection::Destroy);
        rowreader::CBufferedRowList rows(reader, "SELECT n FROM NoSuchTable");
        FAIL() << "the failing query was reported as success";
    } catch (const _com_error& e) {
        EXPECT_NE(Lower(e.Description().str()).find("nosuchtable"), std::string::npos) << e.Description().str();
    }
}

TEST_P(EngineContract, MegabyteOfTextReadsBackWhole) {
    std::string big(1 << 20, ' ');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    big[12345] = '\'';
    auto connection = Connect();
    connection->execute("CREATE TABLE big (s text)");
    const Value params[] = {big};
    connection->execute("INSERT INTO big (s) VALUES (?)", params);

    const sqlstore::engine::BatchResult result = connection->execute("SELECT s FROM big WHERE s IS NOT NULL");
    ASSERT_EQ(result.resultSets.size(), 1u);
    ASSERT_EQ(result.resultSets[0].rows.size(), 1u);
    ASSERT_TRUE(result.resultSets[0].rows[0][0].has_value());
    EXPECT_EQ(result.resultSets[0].rows[0][0]->size(), big.size());
    EXPECT_TRUE(*result.resultSets[0].rows[0][0] == big);

    rowreader::CConnection* reader = rowreader::CConnection::Create(Text().c_str());
    rowreader::CBufferedRowList rows(reader, "SELECT s FROM big WHERE s IS NOT NULL");
    rowreader::CConnection::Destroy(reader);
    ASSERT_TRUE(rows.MoveFirst());
    EXPECT_TRUE(rows.GetFieldAsString(0).str() == big);
}

// The portable shape of the two tables the library writes (the product's own has more).
void CreateVersionAndLog(DB::Database& db) {
    db.Execute("CREATE TABLE [Version] ([Version] varchar(50), [nBuild] int, [EngineVersionSupported] int)");
    db.Execute(
        "CREATE TABLE [UpgradeLog] ([strUserName] varchar(255), [strVersion] varchar(50), [nBuild] int, "
        "[strSQLStatement] text, [strErrorMessage] text)");
}

TEST_P(EngineContract, VersionReadsAndWrites) {
    auto db = OpenDatabase();
    CreateVersionAndLog(*db);
    EXPECT_THROW(db->GetBuild(), _com_error);      // no row
    EXPECT_THROW(db->SetBuild(2400), _com_error);  // changes no row
    EXPECT_THROW(db->SetVersion("24.0"), _com_error);

    db->Execute("INSERT INTO [Version] ([Version], [nBuild]) VALUES ('23.0', 2300)");
    EXPECT_EQ(db->GetBuild(), 2300u);
    EXPECT_EQ(db->GetVersion(), "23.0");
    db->SetVersion("24.0 'Spring' 100%");
    db->SetBuild(4294967295u);
    EXPECT_EQ(db->GetVersion(), "24.0 'Spring' 100%");
    EXPECT_EQ(db->GetBuild(), 4294967295u);

    db->Execute("INSERT INTO [Version] ([Version], [nBuild]) VALUES ('23.0', 2300)");
    EXPECT_THROW(db->GetVersion(), _com_error);  // two rows
}

TEST_P(EngineContract, UpgradeLogKeepsAwkwardValuesUnchanged) {
    const CString user = "O'Neil {x}} %s %d ?";
    const CString error = "Incorrect syntax near ')'.\r\nLine 2: 100% '{CALL x}'";
    const CString statement = "UPDATE t SET s = 'it''s' -- ?\r\nWHERE p LIKE '%{{zento_database}}%'";
    {
        auto db = OpenDatabase();
        CreateVersionAndLog(*db);
        db->AddEntryToUpgradeLog(user, "24.0", 2400);
        db->AddFailedEntryToUpgradeLog(user, "24.0", 2401, error, statement);
    }
    const auto rows = Rows(
        "SELECT strUserName, strVersion, nBuild, strErrorMessage, strSQLStatement "
        "FROM UpgradeLog ORDER BY nBuild");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{user.str(), "24.0", "2400", "NULL", "NULL"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{user.str(), "24.0", "2401", error.str(), statement.str()}));
}

}  // namespace
