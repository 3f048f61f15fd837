// The tests' low password-hash cost stays in the tests: the shipped tool hashes at the
// interactive cost, and hashes of either cost verify, whichever cost this process makes.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <string>

#include "libs/sqlstore/local/server/PasswordHash.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

constexpr const char* kPassword = "Interactive-pw";

// The "$argon2id$v=19$m=...,t=...,p=...$" part of a hash: the algorithm and its limits.
std::string Limits(const std::string& hash) {
    std::size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i) end = hash.find('$', end + 1);
    return end == std::string::npos ? hash : hash.substr(0, end + 1);
}

std::string LimitsOf(unsigned long long opsLimit, std::size_t memLimit) {
    return "$argon2id$v=19$m=" + std::to_string(memLimit / 1024) + ",t=" + std::to_string(opsLimit) + ",p=1$";
}

std::string StoredHash(const std::filesystem::path& server, const std::string& login) {
    SqliteFile catalog(server / ServerFolder::kCatalogFileName, SqliteFile::Mode::OpenExisting);
    SqliteStatement query(catalog, "SELECT password_hash FROM server_principals WHERE name = ?");
    query.bind(1, login);
    return query.step() ? query.text(0) : std::string();
}

int Shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    return ::pclose(pipe);
}

// A server made by the shipped tool as a process, with one SQL login.
class ShippedToolServer : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestHashCost();  // this process's; the tool must not follow it
        const std::string tool = DBU_LOCALSERVER;
        const std::string server = m_temp.path() / "server";
        ASSERT_EQ(Shell("'" + tool + "' create-server '" + server + "' --no-integrated-login"), 0);
        ASSERT_EQ(Shell(std::string("echo ") + kPassword + " | '" + tool + "' add-login '" + server + "' ToolLogin"),
                  0);
        m_hash = StoredHash(server, "ToolLogin");
        ASSERT_FALSE(m_hash.empty());
    }

    TempFolder m_temp;
    std::string m_hash;
};

TEST_F(ShippedToolServer, HashesAtTheInteractiveCost) {
    EXPECT_EQ(Limits(m_hash), LimitsOf(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE));
}

TEST_F(ShippedToolServer, ItsInteractiveHashVerifiesWhileTheTestCostIsSet) {
    EXPECT_TRUE(VerifyPassword(m_hash, kPassword));
    EXPECT_FALSE(VerifyPassword(m_hash, "not the password"));
    auto server = ServerFolder::Open(m_temp.path() / "server");
    EXPECT_EQ(server->LoginCatalog().Authenticate("ToolLogin", kPassword).name, "ToolLogin");
}

TEST(TestHashCost, MakesHashesAtTheMinimumCostThatVerify) {
    UseTestHashCost();
    const std::string hash = HashPassword(kPassword);
    EXPECT_EQ(Limits(hash), LimitsOf(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN));
    EXPECT_TRUE(VerifyPassword(hash, kPassword));
    EXPECT_FALSE(VerifyPassword(hash, "not the password"));
}

}  // namespace
}  // namespace sqlstore::local::server
