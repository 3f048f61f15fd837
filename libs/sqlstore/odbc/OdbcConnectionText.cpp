#include "libs/sqlstore/odbc/OdbcConnectionText.h"

#include <cctype>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::odbc {

namespace {

namespace key = apputil::connkey;
using engine::ConnectError;

// How the data source's configuration calls each setting, for messages.
const char* SettingName(std::string_view fieldKey) {
    struct Name {
        const char* key;
        const char* name;
    };
    static constexpr Name names[] = {
        {key::Driver, "driver"},
        {key::Host, "server host"},
        {key::Port, "port"},
        {key::Instance, "instance"},
        {key::Database, "database"},
        {key::User, "user name"},
        {key::Password, "password"},
        {key::Integrated, "integrated login"},
        {key::Encrypt, "encrypt"},
        {key::TrustServerCertificate, "trustServerCertificate"},
        {key::LoginTimeout, "loginTimeout"},
    };
    for (const Name& n : names)
        if (apputil::EqualsNoCase(n.key, fieldKey)) return n.name;
    return "connection";
}

class Settings {
public:
    explicit Settings(const apputil::ConnectionTextFields& fields) : m_fields(fields) {
        const auto dataSource = fields.find(key::DataSource);
        m_dataSource = dataSource == fields.end() ? std::string() : dataSource->second;
    }

    std::string Get(const char* fieldKey) const {
        const auto it = m_fields.find(fieldKey);
        if (it == m_fields.end()) return {};
        if (it->second.find('\0') != std::string::npos) Refuse(fieldKey, "holds a NUL character");
        return it->second;
    }

    [[noreturn]] void Refuse(std::string_view fieldKey, const std::string& why) const {
        std::string message = "The ";
        message += SettingName(fieldKey);
        message += " setting";
        if (!m_dataSource.empty()) message += " of data source '" + m_dataSource + "'";
        message += " " + why + ".";
        throw ConnectError(message);
    }

private:
    const apputil::ConnectionTextFields& m_fields;
    std::string m_dataSource;
};

bool IsYes(std::string_view value) {
    return apputil::EqualsNoCase(value, "yes") || apputil::EqualsNoCase(value, "true") || value == "1";
}

bool IsNo(std::string_view value) {
    return apputil::EqualsNoCase(value, "no") || apputil::EqualsNoCase(value, "false") || value == "0";
}

bool ReadFlag(const Settings& settings, const char* fieldKey, bool byDefault) {
    const std::string value = settings.Get(fieldKey);
    if (value.empty()) return byDefault;
    if (IsYes(value)) return true;
    if (IsNo(value)) return false;
    settings.Refuse(fieldKey, "must be yes or no");
}

enum class Encryption { Optional, Mandatory, Strict };

Encryption ReadEncryption(const Settings& settings) {
    const std::string value = settings.Get(key::Encrypt);
    if (value.empty() || IsYes(value) || apputil::EqualsNoCase(value, "mandatory")) return Encryption::Mandatory;
    if (IsNo(value) || apputil::EqualsNoCase(value, "optional")) return Encryption::Optional;
    if (apputil::EqualsNoCase(value, "strict")) return Encryption::Strict;
    settings.Refuse(key::Encrypt, "must be strict, yes or no");
}

unsigned long ReadNumber(const Settings& settings, const char* fieldKey, unsigned long low, unsigned long high,
                         const char* what) {
    const std::string value = settings.Get(fieldKey);
    bool digits = !value.empty() && value.size() <= 6;
    for (char ch : value) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
    const unsigned long number = digits ? std::stoul(value) : 0;
    if (!digits || number < low || number > high) settings.Refuse(fieldKey, std::string("must be ") + what);
    return number;
}

// A host name or an IP address: nothing that could start another key, port or instance.
void CheckHost(const Settings& settings, const std::string& host) {
    if (host.empty()) settings.Refuse(key::Host, "is empty: name the database server's host");
    for (char ch : host) {
        const bool fits =
            std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_' || ch == ':';
        if (!fits) settings.Refuse(key::Host, "must be a host name or an IP address");
    }
}

void CheckInstance(const Settings& settings, const std::string& instance) {
    for (char ch : instance) {
        const bool fits = std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#';
        if (!fits) settings.Refuse(key::Instance, "must be an instance name (letters, digits, _, $, #)");
    }
}

// {value} with '}' doubled, as ODBC specifies. Drivers that do not honour the doubling
// (FreeTDS 1.3 ends a braced value at its first "};") never get a '}'.
std::string Braced(const Settings& settings, const char* fieldKey, const std::string& value, DriverFamily family) {
    const bool doublingHonoured = family == DriverFamily::Microsoft17 || family == DriverFamily::Microsoft18;
    if (!doublingHonoured && value.find('}') != std::string::npos)
        settings.Refuse(fieldKey, family == DriverFamily::FreeTds
                                      ? "holds a '}', which the FreeTDS driver cannot take; use one without '}'"
                                      : "holds a '}', which this ODBC driver cannot take; use one without '}'");
    std::string text = "{";
    for (char ch : value) {
        text += ch;
        if (ch == '}') text += '}';
    }
    text += '}';
    return text;
}

// Drivers we do not know may not read braces at all (the SQLite driver takes them as part
// of the value): their values go bare, and one that could end or open a value is refused.
std::string Bare(const Settings& settings, const char* fieldKey, const std::string& value) {
    const bool spaceAtEnds = !value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                                std::isspace(static_cast<unsigned char>(value.back())));
    if (value.find_first_of(";{}") != std::string::npos || spaceAtEnds)
        settings.Refuse(fieldKey,
                        "holds a ';', a brace or white space at its ends, which this ODBC driver cannot take");
    return value;
}

class TextWriter {
public:
    TextWriter(const Settings& settings, DriverFamily family) : m_settings(settings), m_family(family) {
        // Room for any text ODBC takes, so that growing it leaves no copy of the password behind.
        m_text.reserve(1024);
    }

    // value comes from the setting fieldKey (for the refusal's message)
    void Add(const char* driverKey, const char* fieldKey, const std::string& value) {
        if (!m_text.empty()) m_text += ';';
        m_text += driverKey;
        m_text += '=';
        // The driver manager reads Driver itself, and it honours braces.
        const bool bare = m_family == DriverFamily::Generic && std::string_view(driverKey) != "Driver";
        const dbu::SecretString piece(bare ? Bare(m_settings, fieldKey, value)
                                           : Braced(m_settings, fieldKey, value, m_family));
        m_text += piece;
    }

    // Our own tokens and checked numbers, written bare: FreeTDS 1.3 keeps the braces of
    // Port, TDS_Version, ClientCharset and Encryption as part of the value.
    void AddToken(const char* driverKey, const std::string& token) {
        if (!m_text.empty()) m_text += ';';
        m_text += driverKey;
        m_text += '=';
        m_text += token;
    }

    const std::string& Text() const { return m_text; }

private:
    const Settings& m_settings;
    DriverFamily m_family;
    dbu::SecretString m_text;
};

struct Login {
    bool integrated = false;
    std::string user;
    dbu::SecretString password;
};

void AddLogin(TextWriter& text, const Login& login) {
    if (login.integrated) {
        text.AddToken("Trusted_Connection", "yes");
        return;
    }
    text.Add("UID", key::User, login.user);
    text.Add("PWD", key::Password, login.password);
}

}  // namespace

OdbcTarget BuildOdbcTarget(const apputil::ConnectionTextFields& fields) {
    const Settings settings(fields);
    OdbcTarget target;

    const std::string driver = settings.Get(key::Driver);
    if (driver.empty()) settings.Refuse(key::Driver, "is empty: name the ODBC driver as registered in odbcinst.ini");
    target.family = DriverFamilyOf(driver);
    target.driverName = driver;
    target.databaseName = settings.Get(key::Database);

    Login login;
    login.integrated = ReadFlag(settings, key::Integrated, false);
    if (!login.integrated) {
        login.user = settings.Get(key::User);
        login.password = dbu::SecretString(settings.Get(key::Password));
        target.password = login.password;
    }

    const std::string timeout = settings.Get(key::LoginTimeout);
    target.loginTimeoutSeconds =
        timeout.empty() ? DefaultLoginTimeoutSeconds
                        : ReadNumber(settings, key::LoginTimeout, 1, 3600, "a number of seconds from 1 to 3600");

    TextWriter text(settings, target.family);
    text.Add("Driver", key::Driver, driver);

    if (target.family == DriverFamily::Generic) {
        if (target.databaseName.empty()) settings.Refuse(key::Database, "is empty: name the database");
        text.Add("Database", key::Database, target.databaseName);
        if (!login.integrated && !login.user.empty()) AddLogin(text, login);
        target.serverName = driver;
        target.connectionText = dbu::SecretString(text.Text());
        return target;
    }

    const std::string host = settings.Get(key::Host);
    CheckHost(settings, host);
    const std::string portText = settings.Get(key::Port);
    const std::string instance = settings.Get(key::Instance);
    CheckInstance(settings, instance);
    if (!portText.empty() && !instance.empty())
        settings.Refuse(key::Instance, "cannot be given together with a port: give one of them");
    const std::string port =
        portText.empty()
            ? std::string()
            : std::to_string(ReadNumber(settings, key::Port, 1, 65535, "a TCP port number from 1 to 65535"));
    target.serverName =
        host + (port.empty() ? std::string() : "," + port) + (instance.empty() ? std::string() : "\\" + instance);

    if (target.databaseName.empty()) settings.Refuse(key::Database, "is empty: name the database");
    if (!login.integrated && login.user.empty())
        settings.Refuse(key::User, "is empty: give a SQL Server login or use integrated login");

    const Encryption encryption = ReadEncryption(settings);
    const bool trustServerCertificate = ReadFlag(settings, key::TrustServerCertificate, false);

    if (target.family == DriverFamily::FreeTds) {
        text.Add("Server", key::Host, instance.empty() ? host : host + "\\" + instance);
        if (!port.empty()) text.AddToken("Port", port);
        text.Add("Database", key::Database, target.databaseName);
        AddLogin(text, login);
        text.AddToken("TDS_Version", "7.4");
        text.AddToken("ClientCharset", "UTF-8");
        if (encryption == Encryption::Strict)
            settings.Refuse(key::Encrypt, "is strict, which the FreeTDS driver cannot do; use yes");
        // FreeTDS checks the server's certificate only when freetds.conf names a "ca file";
        // it has no connection key for it (the README says how to set it).
        text.AddToken("Encryption", encryption == Encryption::Mandatory ? "require" : "request");
    } else {
        // tcp:host,port; a named instance as host\instance (found through the browser service)
        text.Add(
            "Server", key::Host,
            instance.empty() ? "tcp:" + host + (port.empty() ? std::string() : "," + port) : host + "\\" + instance);
        text.Add("Database", key::Database, target.databaseName);
        AddLogin(text, login);
        if (encryption == Encryption::Strict && target.family == DriverFamily::Microsoft17)
            settings.Refuse(key::Encrypt, "is strict, which ODBC Driver 17 cannot do; use yes or ODBC Driver 18");
        text.AddToken("Encrypt", encryption == Encryption::Strict      ? "strict"
                                 : encryption == Encryption::Mandatory ? "yes"
                                                                       : "no");
        text.AddToken("TrustServerCertificate", trustServerCertificate ? "yes" : "no");
    }
    target.connectionText = dbu::SecretString(text.Text());
    return target;
}

}  // namespace sqlstore::odbc
