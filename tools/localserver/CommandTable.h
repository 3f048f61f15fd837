#pragma once

// The commands of dbu-localserver and their arguments: data only, so that its usage text and
// its manual page (tools/manpage) are printed from one table.

#include <cstddef>

namespace dbu::localserver {

struct CommandUsage {
    const char* name;
    const char* arguments;      // as the usage shows them
    std::size_t argumentCount;  // the words the command takes, options aside
    const char* note;           // shown in parentheses after the arguments, or null
};

// In the order the usage lists them.
inline constexpr CommandUsage kCommandUsages[] = {
    {"add-integrated-login", "FOLDER OSUSER", 2, nullptr},
    {"add-login", "FOLDER NAME", 2, "password from standard input or a prompt"},
    {"backup-database", "FOLDER DATABASE FILE", 3, "a consistent copy, taken while in use"},
    {"create-database", "FOLDER NAME", 2, nullptr},
    {"create-server", "FOLDER [--no-integrated-login] [--group GROUP]", 1, nullptr},
    {"grant-sysadmin", "FOLDER LOGIN", 2, nullptr},
    {"list-databases", "FOLDER", 1, nullptr},
    {"list-logins", "FOLDER", 1, nullptr},
    {"query", "FOLDER DATABASE \"SQL\"", 3, nullptr},
    {"remove-login", "FOLDER LOGIN", 2, nullptr},
    {"restore-database", "FOLDER DATABASE FILE [--from-server OTHERFOLDER]", 3,
     "refused while in use; a new name is created"},
    {"revoke-sysadmin", "FOLDER LOGIN", 2, nullptr},
    {"run-script", "FOLDER DATABASE FILE", 3, "batches separated by GO lines"},
    {"set-product-version", "FOLDER VERSION", 2, "such as 15.0.2000.5"},
    {"serve", "FOLDER [--listen 127.0.0.1:PORT] [--log-statements] [limits]", 1,
     "TDS in the foreground; serve --help for the limits"},
};

}  // namespace dbu::localserver
