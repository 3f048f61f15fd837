// The <DefaultAppUser> element of DataSources.xml: the default application user's stored
// password value, hash and salt, checked as deployment secrets.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "libs/apputil/DataSourceFile.h"
#include "tests/apputil/ThrownMessage.h"
#include "tests/platform/TempFolder.h"

namespace {

using dbutest::ThrownMessage;

std::string File(const std::string& element) {
    return "<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server folder=\"s\"/>"
           "<Database>d</Database>\n" +
           element + "\n</DataSource></DataSources>";
}

std::string Element(const std::string& password, const std::string& hash, const std::string& salt) {
    return "<DefaultAppUser password=\"" + password + "\" hash=\"" + hash + "\" salt=\"" + salt + "\"/>";
}

constexpr const char* kPassword = "0102030405060708090a0b0c0D";
constexpr const char* kHash = "FFEEDDCCBBAA99887766554433";

struct ValidCase {
    const char* name;
    const char* salt;
};

void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.name;
}

class ValidDefaultAppUser : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidDefaultAppUser, IsReadAsWritten) {
    dbutest::TempFolder temp;
    const std::string path = temp.Write("DataSources.xml", File(Element(kPassword, kHash, GetParam().salt)));
    const apputil::DataSourceCatalog catalog = apputil::ReadDataSourceFile(path);
    const auto& values = catalog.sources.at("A")->defaultAppUser;
    EXPECT_EQ(values.password, kPassword);
    EXPECT_EQ(values.hash, kHash);
    EXPECT_EQ(values.salt, GetParam().salt);
}

INSTANTIATE_TEST_SUITE_P(Salts, ValidDefaultAppUser,
                         ::testing::Values(ValidCase{"Zero", "0"}, ValidCase{"Positive", "987654"},
                                           ValidCase{"Negative", "-42"}, ValidCase{"Largest", "2147483647"},
                                           ValidCase{"Smallest", "-2147483648"},
                                           ValidCase{"LeadingZeros", "000000000017"}),
                         [](const ::testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

TEST(DefaultAppUser, WithoutTheElementTheValuesAreEmpty) {
    dbutest::TempFolder temp;
    const std::string path = temp.Write("DataSources.xml", File(""));
    const apputil::DataSourceCatalog catalog = apputil::ReadDataSourceFile(path);
    const auto& values = catalog.sources.at("A")->defaultAppUser;
    EXPECT_EQ(values.password + values.hash + values.salt, "");
}

struct BadCase {
    const char* name;
    std::string element;
    const char* fault;
    const char* secret;  // what the message must not show
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadDefaultAppUser : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadDefaultAppUser, IsAConfigurationErrorThatNamesTheElementButNotTheValue) {
    const BadCase& c = GetParam();
    dbutest::TempFolder temp;
    const std::string path = temp.Write("DataSources.xml", File(c.element));
    const std::string message = ThrownMessage([&] { apputil::ReadDataSourceFile(path); });
    EXPECT_EQ(message.rfind("Error in the data-source configuration " + path + " at line 2: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
}

const std::string kDigits26 = "ABCDEFABCDEFABCDEFABCDEF12";
const char* const kMustBeHex = "must be exactly 26 hexadecimal digits";
const char* const kMustBeSalt =
    "the <DefaultAppUser> element's \"salt\" must be a whole number from -2147483648 to 2147483647";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, BadDefaultAppUser, ::testing::Values(
    BadCase{"PasswordTooShort", Element("ABCDEFABCDEFABCDEFABCDEF1", kHash, "1"), "<DefaultAppUser> element's \"password\" must be exactly 26", "ABCDEFABCDEFABCDEFABCDEF1"},
    BadCase{"PasswordTooLong", Element(kDigits26 + "3", kHash, "1"), kMustBeHex, "ABCDEFABCDEFABCDEFABCDEF123"},
    BadCase{"PasswordNotHex", Element("ABCDEFABCDEFABCDEFABCDEF1G", kHash, "1"), kMustBeHex, "ABCDEFABCDEFABCDEF1G"},
    BadCase{"PasswordWithAPrefix", Element("0x" + kDigits26.substr(2), kHash, "1"), kMustBeHex, "0xCDEF"},
    BadCase{"HashWithABlank", Element(kPassword, "ABCDEFABCDEFABCDEF ABCDEF1", "1"), "<DefaultAppUser> element's \"hash\" must be exactly 26", "ABCDEF ABCDEF1"},
    BadCase{"SaltTooLarge", Element(kPassword, kHash, "2147483648"), kMustBeSalt, "2147483648\""},
    BadCase{"SaltTooSmall", Element(kPassword, kHash, "-2147483649"), kMustBeSalt, "2147483649"},
    BadCase{"SaltFarTooLarge", Element(kPassword, kHash, "99999999999999999999999"), kMustBeSalt, "9999999999"},
    BadCase{"SaltNotANumber", Element(kPassword, kHash, "12a"), kMustBeSalt, "12a"},
    BadCase{"SaltWithAPlus", Element(kPassword, kHash, "+12"), kMustBeSalt, "+12"},
    BadCase{"SaltWithABlank", Element(kPassword, kHash, " 12"), kMustBeSalt, " 12"},
    BadCase{"SaltJustAMinus", Element(kPassword, kHash, "-"), kMustBeSalt, "\"-\""},
    BadCase{"NoSalt", "<DefaultAppUser password=\"" + kDigits26 + "\" hash=\"" + kDigits26 + "\"/>", "the <DefaultAppUser> element needs a value for \"salt\"", "ABCDEF12"},
    BadCase{"EmptyHash", Element(kPassword, "", "1"), "the <DefaultAppUser> element needs a value for \"hash\"", kPassword},
    BadCase{"MisspeltAttribute", "<DefaultAppUser pasword=\"" + kDigits26 + "\" hash=\"" + kDigits26 + "\" salt=\"1\"/>", "the <DefaultAppUser> element has an unknown attribute \"pasword\"", "ABCDEF12"},
    BadCase{"Twice", Element(kPassword, kHash, "1") + Element(kPassword, kHash, "2"), "the <DefaultAppUser> element appears twice", kPassword}
), [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(DefaultAppUser, AFileHoldingItIsRefusedWhenOthersMayReadIt) {
    dbutest::TempFolder temp;
    const std::string path = temp.Write("DataSources.xml", File(Element(kPassword, kHash, "5")), 0644);
    EXPECT_NE(
        ThrownMessage([&] { apputil::ReadDataSourceFile(path); }).find("holds passwords and other users have access"),
        std::string::npos);
}

}  // namespace
