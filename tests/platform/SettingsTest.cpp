#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/win32/Folders.h"
#include "platform/win32/ProductSettings.h"
#include "platform/win32/Registry.h"
#include "platform/win32/SettingsFile.h"
#include "tests/platform/TempFolder.h"

namespace {

TEST(SettingsFile, ReadsValuesAsTheyStand) {
    const dbu::SettingsFile file = dbu::SettingsFile::FromText(
        "# a comment\n"
        "; another\n"
        "Datasource=  Live  \r\n"
        "Blank=   \n"
        "Empty=\n"
        "WithEquals=a=b\n"
        "  Spaced Name  =x\n"
        "repeated=first\n"
        "REPEATED=last\n"
        "no equals sign here\n"
        "[Other]\n"
        "Hidden=1\n"
        "[general]\n"
        "DataFileDir=/srv/orvane\n"
        "Commented=/srv/x   # a comment after a value is part of it\n" +
        std::string("WithNul=Live\0Other\n", 19));
    struct Case {
        const char* name;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Datasource", "  Live  "},  // blanks kept, the CR of CR LF dropped
        {"datasource", "  Live  "},  // names ignore case
        {"Blank", "   "},
        {"Empty", ""},
        {"WithEquals", "a=b"},
        {"Spaced Name", "x"},
        {"Repeated", "last"},
        {"Hidden", std::nullopt},  // other sections are not read
        {"DataFileDir", "/srv/orvane"},
        {"Commented", "/srv/x   # a comment after a value is part of it"},
        {"WithNul", std::nullopt},  // refused, not cut at the NUL
        {"Missing", std::nullopt},
        {"no equals sign here", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(file.GetValue(c.name), c.value) << c.name;
}

TEST(SettingsFile, MissingFileIsMissingNotEmpty) {
    dbutest::TempFolder temp;
    dbu::SettingsFile missing = dbu::SettingsFile::Load(temp / "none.conf");
    EXPECT_EQ(missing.GetStatus(), dbu::SettingsFile::Status::Missing);
    EXPECT_FALSE(missing.GetValue("Datasource"));

    dbu::SettingsFile empty = dbu::SettingsFile::Load(temp.Write("empty.conf", ""));
    EXPECT_EQ(empty.GetStatus(), dbu::SettingsFile::Status::Loaded);

    dbu::SettingsFile folder = dbu::SettingsFile::Load(temp.Path());  // a folder cannot be read as one
    EXPECT_EQ(folder.GetStatus(), dbu::SettingsFile::Status::Unreadable);

    const std::string fifo = temp / "fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // would block an open made for reading
    EXPECT_EQ(dbu::SettingsFile::Load(fifo).GetStatus(), dbu::SettingsFile::Status::Unreadable);
}

class RegistryTest : public ::testing::Test {
protected:
    dbutest::TempFolder m_config;
    dbutest::ScopedEnv m_env{"XDG_CONFIG_HOME", m_config.Path().c_str()};
};

TEST_F(RegistryTest, KeyIsTheProductSettingsFile) {
    EXPECT_EQ(dbu::GetProductSettingsPath(), m_config / "Kelvanor/Quillex.conf");
    EXPECT_EQ(dbu::GetUserKeyPath("software\\A\\B\\C"), m_config / "A/B/C.conf");
    const char* refused[] = {"Software\\..\\x", "Software\\a\\\\b", "Software\\",
                             "System\\x",       "Software\\a/b",    "Software\\."};
    for (const char* key : refused) EXPECT_EQ(dbu::GetUserKeyPath(key), "") << key;
}

TEST_F(RegistryTest, MissingFileOrValueIsNotFound) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kelvanor\\Quillex", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    m_config.Write("Kelvanor/Quillex.conf", "Other=1\n");
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kelvanor\\Quillex", 0, KEY_READ, &key), ERROR_SUCCESS);
    dbu::RegKeyGuard guard(key);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Datasource", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SizeThenDataGivesTheRawTextAndItsNul) {
    m_config.Write("Kelvanor/Quillex.conf", "[General]\nDatasource= Live \n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kelvanor\\Quillex", 0, KEY_READ, &key), ERROR_SUCCESS);
    dbu::RegKeyGuard guard(key);

    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueEx(key, "Datasource", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 7u);  // " Live " and its NUL

    BYTE small[3] = {};
    DWORD smallSize = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "Datasource", nullptr, nullptr, small, &smallSize), ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, 7u);

    std::string data(size, 'x');
    ASSERT_EQ(RegQueryValueEx(key, "Datasource", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(data, std::string(" Live \0", 7));
}

TEST_F(RegistryTest, OnlyTheCurrentUsersKeysExist) {
    m_config.Write("Kelvanor/Quillex.conf", "Datasource=Live\n");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Kelvanor\\Quillex", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ProductSettingReadsTheSameFile) {
    EXPECT_FALSE(dbu::ReadProductSetting("DataFileDir"));
    m_config.Write("Kelvanor/Quillex.conf", "DataFileDir = /srv/data \n");
    EXPECT_EQ(dbu::ReadProductSetting("datafiledir"), " /srv/data ");
}

TEST(Folders, XdgFoldersMustBeAbsolute) {
    dbutest::TempFolder home;
    dbutest::ScopedEnv homeEnv("HOME", home.Path().c_str());
    {
        dbutest::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
        dbutest::ScopedEnv data("XDG_DATA_HOME", "");
        EXPECT_EQ(dbu::GetUserConfigFolder(), home / ".config");
        EXPECT_EQ(dbu::GetLocalAppDataFolder(false), home / ".local/share");
    }
    {
        dbutest::ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        dbutest::ScopedEnv data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(dbu::GetUserConfigFolder(), "/cfg");
        EXPECT_EQ(dbu::GetLocalAppDataFolder(false), "/data");
    }
}

TEST(Folders, LocalAppDataIsCreatedOnRequest) {
    dbutest::TempFolder temp;
    std::string data = temp / "deep/er/share";
    dbutest::ScopedEnv env("XDG_DATA_HOME", data.c_str());
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_EQ(dbu::GetLocalAppDataFolder(false), data);
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_EQ(dbu::GetLocalAppDataFolder(true), data);
    EXPECT_TRUE(std::filesystem::is_directory(data));
}

}  // namespace
