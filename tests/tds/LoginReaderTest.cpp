// The pre-login and LOGIN7 readers: what a client sends, and the near misses that end the connection.
#include <gtest/gtest.h>

#include <string>

#include "libs/sqlstore/local/tds/Login7.h"
#include "libs/sqlstore/local/tds/PreLogin.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "tests/tds/HexBytes.h"
#include "tests/tds/Login7Builder.h"

namespace {

using namespace sqlstore::local::tds;
using tdstest::Bytes;
using tdstest::Hex;

TEST(Login7Reader, ReadsTheFieldsAndTheObscuredPassword) {
    tdstest::LoginFields fields;
    fields.user = "QuillexAdmin";
    fields.password = "p\xC3\xA4ss word;{}";  // non-ASCII and the connection text's characters
    fields.database = "Quillex";
    const LoginRequest login = ParseLogin7(tdstest::Login7(fields));
    EXPECT_EQ(login.tdsVersion, kTds74);
    EXPECT_EQ(login.packetSize, 4096u);
    EXPECT_EQ(login.userName, "QuillexAdmin");
    EXPECT_EQ(std::string(login.password), fields.password);
    EXPECT_EQ(login.database, "Quillex");
    EXPECT_EQ(login.appName, "app");
    EXPECT_FALSE(login.integrated);
}

TEST(Login7Reader, NearMissesEndTheConnection) {
    tdstest::LoginFields integrated;
    integrated.optionFlags2 = 0x80;
    EXPECT_TRUE(ParseLogin7(tdstest::Login7(integrated)).integrated);

    const auto failure = [](const std::string& payload) -> std::string {
        try {
            ParseLogin7(payload);
        } catch (const ProtocolError& error) {
            return error.what();
        }
        return "read";
    };
    const std::string good = tdstest::Login7({});
    std::string wrongLength = good;
    wrongLength[0] = static_cast<char>(wrongLength[0] + 1);
    EXPECT_EQ(failure(wrongLength), "the login's length does not match its message");
    EXPECT_EQ(failure(good.substr(0, 40)), "the login's length does not match its message");
    tdstest::LoginFields old;
    old.tdsVersion = 0x70000000;
    EXPECT_EQ(failure(tdstest::Login7(old)), "the client speaks a TDS version before 7.1, which this server does not");
    std::string pastEnd = good;
    pastEnd[40] = static_cast<char>(0xF0);  // the user name's offset, far past the end
    EXPECT_EQ(failure(pastEnd), "the login's user name lies outside the message");
    std::string oddText = good;
    oddText[42] = static_cast<char>(200);  // 200 characters of user name: more than a name holds
    EXPECT_EQ(failure(oddText), "the login's user name is too long");
    EXPECT_EQ(failure(""), "the message ends inside the login's length");
}

TEST(Login7Reader, AgreesOnTheVersionTheServerSpeaks) {
    EXPECT_EQ(AgreedTdsVersion(0x74000004), kTds74);
    EXPECT_EQ(AgreedTdsVersion(0x75000000), kTds74) << "a newer client gets 7.4";
    EXPECT_EQ(AgreedTdsVersion(kTds73B), kTds73B);
    EXPECT_EQ(AgreedTdsVersion(kTds72), kTds72);
    EXPECT_EQ(AgreedTdsVersion(0x71000000), kTds71);
}

TEST(PreLoginReader, ReadsTheOptionsAndAnswersWithoutEncryption) {
    // VERSION, ENCRYPTION (on), INSTOPT "MSSQLServer", THREADID, MARS, terminator
    const std::string request = Bytes(
        "00 00 1A 00 06  01 00 20 00 01  02 00 21 00 0C  03 00 2D 00 04  04 00 31 00 01  FF"
        "0C 00 00 00 00 00  01  4D 53 53 51 4C 53 65 72 76 65 72 00  00 00 00 00  00");
    const PreLoginRequest parsed = ParsePreLogin(request);
    EXPECT_EQ(parsed.encryption, Encryption::On);
    EXPECT_EQ(parsed.instance, "MSSQLServer");
    EXPECT_FALSE(parsed.mars);
    EXPECT_EQ(Hex(PreLoginResponse(16, 0, 1000, Encryption::NotSupported)),
              "00 00 1A 00 06 01 00 20 00 01 02 00 21 00 01 03 00 22 00 00 04 00 22 00 01 FF "
              "10 00 03 E8 00 00 02 00 00");
}

TEST(PreLoginReader, NearMissesEndTheConnection) {
    const auto failure = [](const char* hex) -> std::string {
        try {
            ParsePreLogin(Bytes(hex));
        } catch (const ProtocolError& error) {
            return error.what();
        }
        return "read";
    };
    EXPECT_EQ(failure("FF"), "read") << "no option at all";
    EXPECT_EQ(failure(""), "the message ends inside the pre-login option table");
    EXPECT_EQ(failure("03 00 05 00 00"), "the message ends inside the pre-login option table") << "no terminator";
    EXPECT_EQ(failure("01 00 06 00 05 FF 00"), "a pre-login option points past the message");
    EXPECT_EQ(failure("01 00 06 00 02 FF 00 00"), "the pre-login's encryption option is not one byte");
    EXPECT_EQ(failure("01 00 06 00 01 FF 09"), "the pre-login asks for an unknown encryption");
    EXPECT_EQ(failure("16 03 01 00 05 FF"), "a pre-login option points past the message")
        << "a TLS client hello where the pre-login belongs";
}

}  // namespace
