#include "libs/sqlstore/local/server/ServerProperties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

TEST(ServerPropertiesTest, DefaultsToACurrentMajorVersion) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    auto& properties = server->Properties();
    EXPECT_EQ(properties.Get("productversion"), "16.0.1000.6");
    EXPECT_EQ(properties.Get("ProductMajorVersion"), "16");
    EXPECT_EQ(properties.Get("ProductMinorVersion"), "0");
    EXPECT_EQ(properties.Get("ProductBuild"), "1000");
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(properties.Get("MachineName"), host);
    EXPECT_EQ(properties.Get("servername"), host);
    EXPECT_TRUE(properties.Get("Edition"));
    EXPECT_EQ(properties.Get("NoSuchProperty"), std::nullopt);
}

TEST(ServerPropertiesTest, SetProductVersionPersistsAndMovesTheDerivedParts) {
    TempFolder temp;
    ServerFolder::Create(temp.path(), false)->Properties().SetProductVersion("10.50.6000.34");
    auto server = ServerFolder::Open(temp.path());
    EXPECT_EQ(server->Properties().Get("ProductVersion"), "10.50.6000.34");
    EXPECT_EQ(server->Properties().Get("ProductMajorVersion"), "10");
    EXPECT_EQ(server->Properties().Get("ProductMinorVersion"), "50");
    server->Properties().Set("PRODUCTVERSION", "9.00");
    EXPECT_EQ(server->Properties().Get("ProductVersion"), "9.00");
    EXPECT_EQ(server->Properties().Get("ProductBuild"), std::nullopt);
}

class BadVersionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadVersionTest, IsRefusedAndTheOldValueStays) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    EXPECT_THROW(server->Properties().SetProductVersion(GetParam()), engine::EngineError);
    EXPECT_EQ(server->Properties().ProductVersion(), "16.0.1000.6");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadVersionTest,
                         ::testing::Values("", "16", "16.", ".16", "16..0", "sixteen.0", "16.0.1.2.3", "16.0 ", "-16.0",
                                           "1234567890.0"));

TEST(ServerPropertiesTest, DerivedAndUnknownPropertiesCannotBeSet) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    EXPECT_THROW(server->Properties().Set("ProductMajorVersion", "15"), engine::EngineError);
    EXPECT_THROW(server->Properties().Set("MachineName", "elsewhere"), engine::EngineError);
    EXPECT_THROW(server->Properties().Set("Whatever", "1"), engine::EngineError);
    server->Properties().Set("edition", "Express Edition (64-bit)");
    EXPECT_EQ(server->Properties().Get("EDITION"), "Express Edition (64-bit)");
}

}  // namespace
}  // namespace sqlstore::local::server
