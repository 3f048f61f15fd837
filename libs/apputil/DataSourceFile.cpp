#include "libs/apputil/DataSourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include <pugixml.hpp>

#include "libs/apputil/XmlLines.h"
#include "libs/apputil/XmlStrict.h"
#include "libs/apputil/XmlText.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Path.h"
#include "platform/win32/SecretWipe.h"
#include "platform/win32/UniqueFd.h"

namespace apputil {

namespace {

using Settings = DataSourceSettings;

// No configuration comes near this; a larger file is a wrong path, and is refused before
// it is read into memory.
constexpr long long kLargestFile = 16LL * 1024 * 1024;
constexpr const char* kLargestFileText = "16 MiB";

[[noreturn]] void Throw(const CString& message) {
    throw new Exception(message);
}

std::string Trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Checks one parsed file; every complaint names the file and the line.
class Checker {
public:
    Checker(std::string path, std::string_view buffer) : m_path(std::move(path)), m_buffer(buffer) {}

    [[noreturn]] void Fail(pugi::xml_node node, const std::string& what) const { FailAt(node.offset_debug(), what); }

    [[noreturn]] void FailAt(std::ptrdiff_t offset, const std::string& what) const {
        CString message;
        message.Format("Error in the data-source configuration %s at line %d: %s.", m_path,
                       LineAtOffset(m_buffer, offset), what);
        Throw(message);
    }

    void AllowOnly(pugi::xml_node node, std::initializer_list<std::string_view> names) const {
        for (pugi::xml_attribute attribute : node.attributes()) {
            bool known = false;
            for (std::string_view name : names) known = known || name == attribute.name();
            if (!known)
                Fail(node, std::string("the <") + node.name() + "> element has an unknown attribute \"" +
                               attribute.name() + "\"");
        }
    }

    std::string Required(pugi::xml_node node, const char* attribute) const {
        std::string value = node.attribute(attribute).value();
        if (value.empty())
            Fail(node, std::string("the <") + node.name() + "> element needs a value for \"" + attribute + "\"");
        return value;
    }

    std::string OneOf(pugi::xml_node node, const char* attribute, std::string fallback,
                      std::initializer_list<std::string_view> allowed) const {
        pugi::xml_attribute found = node.attribute(attribute);
        if (!found) return fallback;
        std::string value = found.value();
        for (std::string_view a : allowed)
            if (value == a) return value;
        std::string list;
        for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        Fail(node, std::string("\"") + attribute + "\" must be one of " + list + ", not \"" + value + "\"");
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string_view m_buffer;
};

void ReadLocalServer(const Checker& check, pugi::xml_node server, Settings& settings) {
    check.AllowOnly(server, {"folder"});
    std::string folder = check.Required(server, "folder");
    if (folder.front() != '/') {
        std::filesystem::path file(check.Path());
        folder = dbu::JoinPath(file.parent_path().string(), folder);
    }
    settings.serverFolder = std::filesystem::path(folder).lexically_normal().string();

    // The upgrader empties the DataServer folder before every run: a server there would lose its files.
    std::error_code ignored;
    std::filesystem::path dataServer = std::filesystem::weakly_canonical(
        std::filesystem::path(dbu::GetLocalAppDataFolder(false)) / "Orvane" / "DataServer", ignored);
    std::filesystem::path wanted = std::filesystem::weakly_canonical(settings.serverFolder, ignored);
    auto [end, rest] = std::mismatch(dataServer.begin(), dataServer.end(), wanted.begin(), wanted.end());
    if (!dataServer.empty() && end == dataServer.end())
        check.Fail(server, "the local server's \"folder\" " + settings.serverFolder +
                               " is in the DataServer folder, which every upgrade empties (choose another folder)");
}

void ReadOdbcServer(const Checker& check, pugi::xml_node server, Settings& settings) {
    check.AllowOnly(server,
                    {"driver", "host", "port", "instance", "encrypt", "trustServerCertificate", "loginTimeout"});
    settings.driver = check.Required(server, "driver");
    settings.host = check.Required(server, "host");
    settings.port = server.attribute("port").value();
    if (!settings.port.empty() && (!AllDigits(settings.port) || settings.port.size() > 5 ||
                                   std::stoi(settings.port) < 1 || std::stoi(settings.port) > 65535))
        check.Fail(server, "\"port\" must be a number from 1 to 65535, not \"" + settings.port + "\"");
    settings.instance = server.attribute("instance").value();
    settings.encrypt = check.OneOf(server, "encrypt", settings.encrypt, {"strict", "yes", "no"});
    settings.trustServerCertificate =
        check.OneOf(server, "trustServerCertificate", settings.trustServerCertificate, {"yes", "no"});
    pugi::xml_attribute timeout = server.attribute("loginTimeout");
    if (timeout) {
        std::string value = timeout.value();
        if (!AllDigits(value) || value.size() > 5)
            check.Fail(server, "\"loginTimeout\" must be a number of seconds, not \"" + value + "\"");
        settings.loginTimeout = value;
    }
}

bool IsHexOfLength(std::string_view text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A decimal 32-bit integer: an optional minus sign and digits, nothing else.
bool IsInt32Text(std::string_view text) {
    std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
    if (!AllDigits(digits)) return false;
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    digits.remove_prefix(first);
    if (digits.size() > 10) return false;
    const long long magnitude = digits.empty() ? 0 : std::stoll(std::string(digits));
    return text.starts_with('-') ? magnitude <= 2147483648LL : magnitude <= 2147483647LL;
}

// The values are secrets of the deployment: no complaint quotes them.
DefaultAppUserValues ReadDefaultAppUser(const Checker& check, pugi::xml_node node) {
    check.AllowOnly(node, {"password", "hash", "salt"});
    DefaultAppUserValues values{dbu::SecretString(check.Required(node, "password")),
                                dbu::SecretString(check.Required(node, "hash")), check.Required(node, "salt")};
    constexpr std::size_t kDigits = 26;  // 13 bytes
    if (!IsHexOfLength(values.password, kDigits))
        check.Fail(node, "the <DefaultAppUser> element's \"password\" must be exactly 26 hexadecimal digits");
    if (!IsHexOfLength(values.hash, kDigits))
        check.Fail(node, "the <DefaultAppUser> element's \"hash\" must be exactly 26 hexadecimal digits");
    if (!IsInt32Text(values.salt))
        check.Fail(node,
                   "the <DefaultAppUser> element's \"salt\" must be a whole number from -2147483648 to "
                   "2147483647");
    return values;
}

DataSourceLogin ReadLogin(const Checker& check, pugi::xml_node node, bool withPassword) {
    if (withPassword)
        check.AllowOnly(node, {"name", "password"});
    else
        check.AllowOnly(node, {"name"});
    return {check.Required(node, "name"), dbu::SecretString(node.attribute("password").value())};
}

std::shared_ptr<const Settings> ReadDataSource(const Checker& check, pugi::xml_node source) {
    check.AllowOnly(source, {"name", "engine"});
    auto settings = std::make_shared<Settings>();
    settings->name = check.Required(source, "name");
    std::string engine = check.Required(source, "engine");
    if (engine != "local" && engine != "odbc")
        check.Fail(source, "the data source \"" + settings->name + "\" has an unknown engine \"" + engine +
                               "\" (use local or odbc)");
    settings->engine = engine;

    pugi::xml_node server, database, admin, standard, dataMining, sqlAdmin, defaultAppUser;
    for (pugi::xml_node child : source.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = child.name();
        pugi::xml_node* slot = name == "Server"           ? &server
                               : name == "Database"       ? &database
                               : name == "AdminUser"      ? &admin
                               : name == "StandardUser"   ? &standard
                               : name == "DataMiningUser" ? &dataMining
                               : name == "SQLAdmin"       ? &sqlAdmin
                               : name == "DefaultAppUser" ? &defaultAppUser
                                                          : nullptr;
        if (slot == nullptr) check.Fail(child, "unexpected element <" + std::string(name) + "> in a <DataSource>");
        if (*slot) check.Fail(child, "the <" + std::string(name) + "> element appears twice in one <DataSource>");
        *slot = child;
    }
    const std::string missing = "the data source \"" + settings->name + "\" has no ";
    if (!server) check.Fail(source, missing + "<Server> element");
    if (!database) check.Fail(source, missing + "<Database> element");

    if (engine == "local")
        ReadLocalServer(check, server, *settings);
    else
        ReadOdbcServer(check, server, *settings);

    check.AllowOnly(database, {});
    settings->database = Trimmed(ElementText(database));
    if (settings->database.empty()) check.Fail(database, "the <Database> element is empty");

    if (admin) settings->adminUser = ReadLogin(check, admin, true);
    if (standard) settings->standardUser = ReadLogin(check, standard, true);
    if (dataMining) settings->dataMiningUser = ReadLogin(check, dataMining, true);
    if (sqlAdmin) settings->sqlAdminName = ReadLogin(check, sqlAdmin, false).name;
    if (defaultAppUser) settings->defaultAppUser = ReadDefaultAppUser(check, defaultAppUser);
    return settings;
}

bool HoldsPassword(const Settings& s) {
    return !s.adminUser.password.empty() || !s.standardUser.password.empty() || !s.dataMiningUser.password.empty() ||
           !s.defaultAppUser.password.empty();
}

[[noreturn]] void TooLarge(const std::string& path) {
    CString message;
    message.Format("The data-source configuration %s is larger than the limit of %s.", path, kLargestFileText);
    Throw(message);
}

[[noreturn]] void Unreadable(const std::string& path) {
    CString message;
    message.Format("The data-source configuration %s cannot be read: %s.", path, std::strerror(errno));
    Throw(message);
}

// The whole file into text, read in place: the buffer is sized once, so no copy of the
// passwords is left behind by a growing buffer. A file that grew past the limit since it
// was opened is refused too.
void ReadWhole(const std::string& path, const dbu::RegularFile& file, std::string& text) {
    if (file.size > kLargestFile) TooLarge(path);
    text.resize(static_cast<std::size_t>(file.size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == text.size()) {
            if (static_cast<long long>(done) > kLargestFile) TooLarge(path);
            text.resize(std::min<std::size_t>(text.size() * 2, kLargestFile + 1));
        }
        const ssize_t n = ::read(file.fd.Get(), text.data() + done, text.size() - done);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Unreadable(path);
        }
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
}

DataSourceCatalog ReadOpenedFile(const std::string& path, const dbu::RegularFile& file) {
    std::string text;
    dbu::ScopedWipe wipeText(text);
    ReadWhole(path, file, text);
    struct stat st {};
    if (::fstat(file.fd.Get(), &st) != 0) Unreadable(path);

    std::string reason;
    int line = 1;
    if (!MakeStrictXmlText(text, reason, line)) {
        CString message;
        message.Format("Error in the data-source configuration %s at line %d: the XML is malformed (%s).", path, line,
                       reason);
        Throw(message);
    }
    Checker check(path, text);
    // Parsed in a buffer of our own, which is wiped, rather than in the parser's copy.
    std::string parsedText = text;
    dbu::ScopedWipe wipeParsedText(parsedText);
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer_inplace(parsedText.data(), parsedText.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) check.FailAt(parsed.offset, std::string("the XML is malformed (") + parsed.description() + ")");

    pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "DataSources")
        check.Fail(root, std::string("the root element is <") + root.name() + ">, not <DataSources>");
    check.AllowOnly(root, {"default"});

    DataSourceCatalog catalog;
    catalog.path = path;
    bool holdsPassword = false;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string_view(child.name()) != "DataSource")
            check.Fail(child, std::string("unexpected element <") + child.name() + "> in <DataSources>");
        std::shared_ptr<const Settings> settings = ReadDataSource(check, child);
        holdsPassword = holdsPassword || HoldsPassword(*settings);
        if (!catalog.sources.emplace(settings->name, settings).second)
            check.Fail(child, "the data source \"" + settings->name + "\" is defined twice");
    }

    pugi::xml_attribute defaultName = root.attribute("default");
    if (!defaultName || std::string_view(defaultName.value()).empty())
        check.Fail(root, "<DataSources> has no default data source (its \"default\" attribute)");
    auto found = catalog.sources.find(defaultName.value());
    if (found == catalog.sources.end())
        check.Fail(root, std::string("the default data source \"") + defaultName.value() + "\" is not defined");
    catalog.defaultName = found->first;

    // Others who may write the file may also read it, or put their own server in its place.
    if (holdsPassword && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        CString message;
        message.Format(
            "The data-source configuration %s holds passwords and other users have access to it. "
            "Allow only its owner to read and write it (chmod 600 %s).",
            path, path);
        Throw(message);
    }
    return catalog;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

std::vector<std::string> GetDataSourceFileCandidates() {
    return {dbu::JoinPath(dbu::JoinPath(dbu::GetUserConfigFolder(), "Orvane"), "DataSources.xml"),
            "/etc/Orvane/DataSources.xml"};
}

DataSourceCatalog ReadDataSourceFile(const std::string& path) {
    return ReadDataSourceFile(std::vector{path});
}

DataSourceCatalog ReadDataSourceFile(const std::vector<std::string>& candidates) {
    std::string tried;
    for (const std::string& candidate : candidates) {
        std::string path = AbsolutePath(candidate);
        dbu::RegularFile file = dbu::OpenRegularFile(path.c_str());
        if (file.IsOpen()) return ReadOpenedFile(path, file);
        if (file.notRegular) {
            CString message;
            message.Format("The data-source configuration %s is not a regular file.", path);
            Throw(message);
        }
        if (file.error != ENOENT && file.error != ENOTDIR) {
            CString message;
            message.Format("The data-source configuration %s cannot be opened: %s.", path, std::strerror(file.error));
            Throw(message);
        }
        tried += (tried.empty() ? "" : " or ") + path;
    }
    CString message;
    message.Format("No data-source configuration was found (looked for %s).", tried);
    Throw(message);
}

}  // namespace apputil
