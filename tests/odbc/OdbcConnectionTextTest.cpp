// Connection texts for each driver family from a table of configurations, hostile values
// among them. Each text is read back the way its driver reads it: the key list must be
// exactly the intended one, with every value unchanged, or the value is refused with an
// error that names the setting (and never shows the value).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/odbc/OdbcConnectionText.h"

namespace {

namespace key = apputil::connkey;
using sqlstore::engine::ConnectError;
using sqlstore::odbc::BuildOdbcTarget;
using sqlstore::odbc::DriverFamily;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// ODBC's rule: a braced value ends at a '}' that is not doubled; "}}" is one brace.
Pairs ReadAsOdbcSpecifies(const std::string& text) {
    Pairs pairs;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        std::string name = text.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        if (text[i] == '{') {
            for (++i; i < text.size(); ++i) {
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        value += '}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
        } else {
            const std::size_t end = text.find(';', i);
            value = text.substr(i, end - i);
            i = end == std::string::npos ? text.size() : end;
        }
        pairs.emplace_back(name, value);
        if (i < text.size() && text[i] == ';') ++i;
    }
    return pairs;
}

// FreeTDS 1.3's rule: a braced value ends at its first "};" (or the end), "}}" stays two.
Pairs ReadAsFreeTdsDoes(const std::string& text) {
    Pairs pairs;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        std::string name = text.substr(i, eq - i);
        i = eq + 1;
        std::size_t end;
        std::string value;
        if (text[i] == '{') {
            end = text.find("};", i + 1);
            if (end == std::string::npos) end = text.back() == '}' ? text.size() - 1 : text.size();
            value = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            end = text.find(';', i);
            value = text.substr(i, end - i);
            i = end == std::string::npos ? text.size() : end;
        }
        pairs.emplace_back(name, value);
        if (i < text.size() && text[i] == ';') ++i;
    }
    return pairs;
}

apputil::ConnectionTextFields Fields(const char* driver,
                                     const std::vector<std::pair<const char*, std::string>>& changes) {
    apputil::ConnectionTextFields fields = {
        {key::Engine, "odbc"},       {key::DataSource, "Live"}, {key::Driver, driver},
        {key::Host, "db1.example"},  {key::Port, "1433"},       {key::Database, "Quillex"},
        {key::User, "QuillexAdmin"}, {key::Password, "pw"},     {key::Integrated, "no"},
    };
    for (auto& [name, value] : changes) {
        if (value == "<absent>")
            fields.erase(name);
        else
            fields[name] = value;
    }
    return fields;
}

struct Case {
    const char* name;
    const char* driver;
    std::vector<std::pair<const char*, std::string>> changes;
    Pairs expected;                      // empty: refused
    const char* refusalNames = nullptr;  // the setting the refusal names
};

const Pairs FreeTdsTail = {{"TDS_Version", "7.4"}, {"ClientCharset", "UTF-8"}, {"Encryption", "require"}};

Pairs FreeTds(Pairs head, Pairs tail = FreeTdsTail) {
    Pairs pairs = {{"Driver", "FreeTDS"}};
    pairs.insert(pairs.end(), head.begin(), head.end());
    pairs.insert(pairs.end(), tail.begin(), tail.end());
    return pairs;
}

Pairs Microsoft(const char* driver, Pairs head, Pairs tail = {{"Encrypt", "yes"}, {"TrustServerCertificate", "no"}}) {
    Pairs pairs = {{"Driver", driver}};
    pairs.insert(pairs.end(), head.begin(), head.end());
    pairs.insert(pairs.end(), tail.begin(), tail.end());
    return pairs;
}

constexpr const char* Ms18 = "ODBC Driver 18 for SQL Server";
constexpr const char* Ms17 = "ODBC Driver 17 for SQL Server";
const Pairs SqlLogin = {{"Database", "Quillex"}, {"UID", "QuillexAdmin"}, {"PWD", "pw"}};

Pairs With(Pairs pairs, const std::string& name, const std::string& value) {
    for (auto& pair : pairs)
        if (pair.first == name) pair.second = value;
    return pairs;
}

Pairs Server(const std::string& server, const std::string& port, Pairs rest) {
    Pairs pairs = {{"Server", server}};
    if (!port.empty()) pairs.emplace_back("Port", port);
    pairs.insert(pairs.end(), rest.begin(), rest.end());
    return pairs;
}

const std::vector<Case>& Cases() {
    const std::string hostile = "p;Server=evil.example;Port=1;UID=sa=";
    static const std::vector<Case> cases = {
        {"FreeTdsSqlLogin", "FreeTDS", {}, FreeTds(Server("db1.example", "1433", SqlLogin))},
        {"FreeTdsHostilePassword",
         "FreeTDS",
         {{key::Password, hostile}},
         FreeTds(Server("db1.example", "1433", With(SqlLogin, "PWD", hostile)))},
        {"FreeTdsPasswordOpeningABrace",
         "FreeTDS",
         {{key::Password, "{x;Port=2"}},
         FreeTds(Server("db1.example", "1433", With(SqlLogin, "PWD", "{x;Port=2")))},
        {"FreeTdsPasswordWithSpacesAtItsEnds",
         "FreeTDS",
         {{key::Password, "  pw  "}},
         FreeTds(Server("db1.example", "1433", With(SqlLogin, "PWD", "  pw  ")))},
        {"FreeTdsHostileUserAndDatabase",
         "FreeTDS",
         {{key::User, "u;PWD=x"}, {key::Database, "Q;Server=evil"}},
         FreeTds(Server("db1.example", "1433", {{"Database", "Q;Server=evil"}, {"UID", "u;PWD=x"}, {"PWD", "pw"}}))},
        {"FreeTdsPasswordWithClosingBrace", "FreeTDS", {{key::Password, "a}b"}}, {}, "password"},
        {"FreeTdsPasswordEndingTheValueEarly",
         "FreeTDS",
         {{key::Password, "x};Server=evil.example;Port=1"}},
         {},
         "password"},
        {"FreeTdsDatabaseWithClosingBrace", "FreeTDS", {{key::Database, "Q}"}}, {}, "database"},
        {"FreeTdsNamedInstance",
         "FreeTDS",
         {{key::Port, "<absent>"}, {key::Instance, "SQLEXPRESS"}},
         FreeTds(Server("db1.example\\SQLEXPRESS", "", SqlLogin))},
        {"FreeTdsIntegratedLoginSendsNoPassword",
         "FreeTDS",
         {{key::Integrated, "yes"}},
         FreeTds(Server("db1.example", "1433", {{"Database", "Quillex"}, {"Trusted_Connection", "yes"}}))},
        {"FreeTdsOptionalEncryption",
         "FreeTDS",
         {{key::Encrypt, "no"}},
         FreeTds(Server("db1.example", "1433", SqlLogin), With(FreeTdsTail, "Encryption", "request"))},
        {"FreeTdsStrictEncryptionRefused", "FreeTDS", {{key::Encrypt, "strict"}}, {}, "encrypt"},
        {"FreeTdsByDriverFile",
         "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
         {},
         With(FreeTds(Server("db1.example", "1433", SqlLogin)), "Driver",
              "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so")},
        {"HostWithAKeyInside", "FreeTDS", {{key::Host, "db1.example;Port=1"}}, {}, "server host"},
        {"HostWithAnInstanceInside", Ms18, {{key::Host, "db1\\OTHER"}}, {}, "server host"},
        {"EmptyHost", "FreeTDS", {{key::Host, ""}}, {}, "server host"},
        {"PortWithAKeyInside", "FreeTDS", {{key::Port, "1433;Server=evil"}}, {}, "port"},
        {"PortOutOfRange", Ms18, {{key::Port, "70000"}}, {}, "port"},
        {"PortZero", "FreeTDS", {{key::Port, "0"}}, {}, "port"},
        {"PortAndInstanceTogether", "FreeTDS", {{key::Instance, "SQLEXPRESS"}}, {}, "instance"},
        {"InstanceWithAKeyInside", Ms18, {{key::Port, "<absent>"}, {key::Instance, "A;Server=evil"}}, {}, "instance"},
        {"NoUserWithoutIntegratedLogin", "FreeTDS", {{key::User, ""}}, {}, "user name"},
        {"UnknownEncryptValue", Ms18, {{key::Encrypt, "maybe"}}, {}, "encrypt"},
        {"UnknownTrustValue", Ms18, {{key::TrustServerCertificate, "sometimes"}}, {}, "trustServerCertificate"},
        {"LoginTimeoutNotANumber", "FreeTDS", {{key::LoginTimeout, "15;Timeout=0"}}, {}, "loginTimeout"},
        {"PasswordWithNul", Ms18, {{key::Password, std::string("a\0b", 3)}}, {}, "password"},
        {"Microsoft18SqlLogin", Ms18, {}, Microsoft(Ms18, Server("tcp:db1.example,1433", "", SqlLogin))},
        {"Microsoft18HostilePasswordDoubled",
         Ms18,
         {{key::Password, "a}b;Server=evil};PWD={x"}},
         Microsoft(Ms18, Server("tcp:db1.example,1433", "", With(SqlLogin, "PWD", "a}b;Server=evil};PWD={x")))},
        {"Microsoft18DefaultPort",
         Ms18,
         {{key::Port, "<absent>"}},
         Microsoft(Ms18, Server("tcp:db1.example", "", SqlLogin))},
        {"Microsoft18NamedInstance",
         Ms18,
         {{key::Port, ""}, {key::Instance, "SQLEXPRESS"}},
         Microsoft(Ms18, Server("db1.example\\SQLEXPRESS", "", SqlLogin))},
        {"Microsoft18IntegratedLogin",
         Ms18,
         {{key::Integrated, "yes"}, {key::User, ""}, {key::Password, ""}},
         Microsoft(Ms18, Server("tcp:db1.example,1433", "", {{"Database", "Quillex"}, {"Trusted_Connection", "yes"}}))},
        {"Microsoft18StrictAndTrusted",
         Ms18,
         {{key::Encrypt, "strict"}, {key::TrustServerCertificate, "yes"}},
         Microsoft(Ms18, Server("tcp:db1.example,1433", "", SqlLogin),
                   {{"Encrypt", "strict"}, {"TrustServerCertificate", "yes"}})},
        {"Microsoft18OptionalEncryption",
         Ms18,
         {{key::Encrypt, "no"}},
         Microsoft(Ms18, Server("tcp:db1.example,1433", "", SqlLogin),
                   {{"Encrypt", "no"}, {"TrustServerCertificate", "no"}})},
        {"Microsoft17SqlLogin", Ms17, {}, Microsoft(Ms17, Server("tcp:db1.example,1433", "", SqlLogin))},
        {"Microsoft17StrictRefused", Ms17, {{key::Encrypt, "strict"}}, {}, "encrypt"},
        {"GenericDriverTakesDriverAndDatabase",
         "SQLite3",
         {{key::Database, "/data/q.db"}, {key::User, ""}},
         {{"Driver", "SQLite3"}, {"Database", "/data/q.db"}}},
        {"GenericDriverRefusesASemicolon", "SQLite3", {{key::Database, "/data/q;Driver=FreeTDS.db"}}, {}, "database"},
        {"GenericDriverRefusesAnOpeningBrace", "SQLite3", {{key::Database, "{/data/q.db"}}, {}, "database"},
        {"GenericDriverRefusesAClosingBrace", "SQLite3", {{key::Database, "/data/q}.db"}}, {}, "database"},
        {"DriverMissing", "", {}, {}, "driver"},
    };
    return cases;
}

TEST(OdbcConnectionText, EachConfigurationGivesExactlyItsKeysOrARefusalNamingTheSetting) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto fields = Fields(c.driver, c.changes);
        if (c.expected.empty()) {
            try {
                BuildOdbcTarget(fields);
                ADD_FAILURE() << "accepted";
            } catch (const ConnectError& error) {
                const std::string message = error.what();
                EXPECT_NE(message.find(std::string("The ") + c.refusalNames + " setting"), std::string::npos)
                    << message;
                EXPECT_NE(message.find("'Live'"), std::string::npos) << message;
                const std::string password = fields.at(key::Password);
                if (password.size() > 2) {
                    EXPECT_EQ(message.find(password), std::string::npos) << message;
                }
            }
            continue;
        }
        const auto target = BuildOdbcTarget(fields);
        EXPECT_EQ(ReadAsOdbcSpecifies(target.connectionText), c.expected) << target.connectionText;
        if (target.family == DriverFamily::FreeTds || target.family == DriverFamily::Generic) {
            EXPECT_EQ(ReadAsFreeTdsDoes(target.connectionText), c.expected) << target.connectionText;
        }
    }
}

TEST(OdbcConnectionText, TheDriverNameChoosesTheFamily) {
    struct Row {
        const char* driver;
        DriverFamily family;
    };
    const Row rows[] = {
        {"FreeTDS", DriverFamily::FreeTds},
        {"freetds", DriverFamily::FreeTds},
        {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", DriverFamily::FreeTds},
        {"ODBC Driver 17 for SQL Server", DriverFamily::Microsoft17},
        {"ODBC Driver 18 for SQL Server", DriverFamily::Microsoft18},
        {"/opt/microsoft/msodbcsql17/lib64/libmsodbcsql-17.10.so.6.1", DriverFamily::Microsoft17},
        {"/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1", DriverFamily::Microsoft18},
        {"SQLite3", DriverFamily::Generic},
        {"PostgreSQL Unicode", DriverFamily::Generic},
    };
    for (const Row& row : rows) EXPECT_EQ(sqlstore::odbc::DriverFamilyOf(row.driver), row.family) << row.driver;
}

TEST(OdbcConnectionText, TheMessagesNameTheServerAndDatabaseTheLoginTimeoutIsItsOwnSetting) {
    auto target = BuildOdbcTarget(Fields("FreeTDS", {}));
    EXPECT_EQ(target.serverName, "db1.example,1433");
    EXPECT_EQ(target.databaseName, "Quillex");
    EXPECT_EQ(target.loginTimeoutSeconds, 15u);
    EXPECT_EQ(target.connectionText.find("Timeout"), std::string::npos);

    target = BuildOdbcTarget(Fields(Ms18, {{key::Port, ""}, {key::Instance, "SQLEXPRESS"}, {key::LoginTimeout, "30"}}));
    EXPECT_EQ(target.serverName, "db1.example\\SQLEXPRESS");
    EXPECT_EQ(target.loginTimeoutSeconds, 30u);
    EXPECT_EQ(target.connectionText.find("Timeout"), std::string::npos);
}

}  // namespace
