// DataSources.xml read from a file and checked. What it accepts must satisfy the checks it
// claims, each source's connection text must read back as it was written, and no message may
// quote a password. Inputs of odd length are written readable by the group too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/apputil/DataSourceFile.h"

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsHex26(std::string_view text) {
    if (text.size() != 26) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool HoldsPassword(const apputil::DataSourceSettings& s) {
    return !s.adminUser.password.empty() || !s.standardUser.password.empty() || !s.dataMiningUser.password.empty() ||
           !s.defaultAppUser.password.empty();
}

// The password attributes' values as written, those that cannot be mistaken for other text.
std::vector<std::string> WrittenPasswords(std::string_view input, const std::string& path) {
    std::vector<std::string> passwords;
    constexpr std::string_view kAttribute = "password=\"";
    for (std::size_t at = input.find(kAttribute); at != std::string_view::npos; at = input.find(kAttribute, at + 1)) {
        const std::size_t start = at + kAttribute.size();
        const std::size_t end = input.find('"', start);
        if (end == std::string_view::npos) break;
        const std::string_view value = input.substr(start, end - start);
        // Letters and digits without blanks: no wording of a message nor a line number looks so.
        const bool letter = value.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != value.npos;
        const bool digit = value.find_first_of("0123456789") != value.npos;
        if (value.size() >= 8 && letter && digit && value.find_first_of(" \t\r\n&") == std::string_view::npos &&
            input.find(value, start + 1) == std::string_view::npos && input.find(value) == start &&
            path.find(value) == std::string::npos)
            passwords.emplace_back(value);
    }
    return passwords;
}

void CheckAccepted(const apputil::DataSourceCatalog& catalog, bool othersMayRead) {
    using fuzzsupport::Require;
    Require(catalog.sources.count(catalog.defaultName) == 1, "the default data source is not among the sources");
    for (const auto& [name, settings] : catalog.sources) {
        Require(!othersMayRead || !HoldsPassword(*settings), "passwords in a file that others may read were accepted");
        Require(name == settings->name && !name.empty(), "a source is filed under another name");
        Require(settings->engine == "local" || settings->engine == "odbc", "an unknown engine was accepted");
        const std::string& database = settings->database;
        Require(!database.empty() && database.find_first_of(" \t\r\n\v\f") != 0 &&
                    database.find_last_of(" \t\r\n\v\f") != database.size() - 1,
                "an empty or untrimmed database name");
        if (settings->engine == "local") {
            Require(!settings->serverFolder.empty() && settings->serverFolder.front() == '/',
                    "a local server folder that is not absolute");
        } else {
            Require(!settings->driver.empty() && !settings->host.empty(), "an odbc source without driver or host");
            if (!settings->port.empty())
                Require(AllDigits(settings->port) && settings->port.size() <= 5 && std::stoi(settings->port) >= 1 &&
                            std::stoi(settings->port) <= 65535,
                        "a port out of range was accepted");
            Require(AllDigits(settings->loginTimeout), "a login timeout that is not a number");
        }
        if (!settings->defaultAppUser.password.empty())
            Require(IsHex26(settings->defaultAppUser.password) && IsHex26(settings->defaultAppUser.hash),
                    "a default application user's value that is not 26 hexadecimal digits");

        // The text an engine connects with, as the connection details build it.
        apputil::ConnectionTextFields fields{
            {apputil::connkey::Engine, settings->engine},
            {apputil::connkey::DataSource, settings->name},
            {apputil::connkey::Database, settings->database},
            {apputil::connkey::User, settings->adminUser.name},
            {apputil::connkey::Password, std::string(settings->adminUser.password)},
            {apputil::connkey::ServerFolder, settings->serverFolder},
            {apputil::connkey::Driver, settings->driver},
            {apputil::connkey::Host, settings->host},
            {apputil::connkey::Port, settings->port},
            {apputil::connkey::Instance, settings->instance},
        };
        const std::string text = apputil::FormatConnectionText(fields);
        fuzzsupport::ExpectOnlyProgramErrors(
            [&] {
                const apputil::ConnectionTextFields back = apputil::ParseConnectionText(text);
                Require(static_cast<const apputil::ConnectionTextFields::Map&>(back) ==
                            static_cast<const apputil::ConnectionTextFields::Map&>(fields),
                        "a connection text reads back otherwise: " + text);
            },
            [&](const std::string& message) {
                fuzzsupport::Finding("a written connection text is refused: " + message);
            });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;
    const std::filesystem::path file = fuzzsupport::ScratchFolder() / "Orvane" / "DataSources.xml";
    fuzzsupport::WriteFile(file, input);
    const bool othersMayRead = size % 2 == 1;
    if (othersMayRead)
        std::filesystem::permissions(file, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    const std::vector<std::string> passwords = WrittenPasswords(input, file.string());
    fuzzsupport::ExpectOnlyProgramErrors(
        [&] { CheckAccepted(apputil::ReadDataSourceFile(file.string()), othersMayRead); },
        [&](const std::string& message) {
            for (const std::string& password : passwords)
                fuzzsupport::Require(message.find(password) == std::string::npos,
                                     "a message quotes the password " + password + ": " + message);
        });
    return 0;
}
