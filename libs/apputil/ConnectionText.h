#pragma once

#include <map>
#include <string>
#include <string_view>

#include "libs/apputil/CaseInsensitive.h"

namespace apputil {

// A connection text: Key={value};Key={value};... Every value is braced, a '}' inside
// it doubled, so no value can add or change a key. Keys ignore case.
// The fields are a map whose values are wiped when it goes or takes others: the password
// is one of them.
class ConnectionTextFields : public std::map<std::string, std::string, CaseInsensitiveLess> {
public:
    using Map = std::map<std::string, std::string, CaseInsensitiveLess>;
    using Map::Map;
    ConnectionTextFields() = default;
    ConnectionTextFields(const ConnectionTextFields&) = default;
    ConnectionTextFields(ConnectionTextFields&&) = default;
    ConnectionTextFields& operator=(const ConnectionTextFields& other);
    ConnectionTextFields& operator=(ConnectionTextFields&& other) noexcept;
    ~ConnectionTextFields();

private:
    void WipeValues() noexcept;
};

std::string FormatConnectionText(const ConnectionTextFields& fields);

// Throws apputil::Exception* for a malformed text (the message never quotes a value).
ConnectionTextFields ParseConnectionText(std::string_view text);

// The keys our connection texts carry.
namespace connkey {
inline constexpr const char* Engine = "Engine";          // "local" or "odbc"
inline constexpr const char* DataSource = "DataSource";  // the data source's name, for messages
inline constexpr const char* Database = "Database";
inline constexpr const char* User = "UID";  // empty with integrated login
inline constexpr const char* Password = "PWD";
inline constexpr const char* Integrated = "Trusted_Connection";  // "yes" or "no"
// local engine
inline constexpr const char* ServerFolder = "ServerFolder";
// odbc engine
inline constexpr const char* Driver = "Driver";  // ODBC driver name as registered
inline constexpr const char* Host = "Server";
inline constexpr const char* Port = "Port";                                      // empty: the driver's default
inline constexpr const char* Instance = "Instance";                              // named instance, instead of a port
inline constexpr const char* Encrypt = "Encrypt";                                // "strict", "yes" (mandatory) or "no"
inline constexpr const char* TrustServerCertificate = "TrustServerCertificate";  // "yes" or "no"
inline constexpr const char* LoginTimeout = "LoginTimeout";                      // seconds
}  // namespace connkey

}  // namespace apputil
