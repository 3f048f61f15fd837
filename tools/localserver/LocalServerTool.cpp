#include "tools/localserver/LocalServerTool.h"

#include <functional>
#include <map>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/DatabaseBackup.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/tds/ServeLock.h"
#include "tools/localserver/CommandTable.h"
#include "tools/localserver/PasswordInput.h"
#include "tools/localserver/ServeCommand.h"
#include "tools/localserver/SqlCommands.h"

namespace dbu::localserver {
namespace {

using sqlstore::local::server::CurrentOsAccountName;
using sqlstore::local::server::ServerFolder;
namespace serverrole = sqlstore::local::server::serverrole;

using Handler = std::function<int(const std::vector<std::string>&, ToolStreams)>;

struct CreateOptions {
    bool integrated = true;
    std::string group;  // empty: a private server
};

int CreateServer(const std::vector<std::string>& a, ToolStreams io, const CreateOptions& options) {
    auto server = ServerFolder::Create(a[0], options.integrated, options.group);
    io.out << "Created a local server in " << server->Folder().string();
    if (server->Access().IsShared())
        io.out << " for the members of the group '" << server->Access().GroupName() << "'";
    else
        io.out << " for the OS account '" << CurrentOsAccountName().value_or("") << "' alone";
    if (options.integrated)
        io.out << ", with the integrated sysadmin login '" << CurrentOsAccountName().value_or("") << "'";
    io.out << ".\n";
    return kExitOk;
}

// Takes create-server's options out of the arguments; false on a malformed one.
bool TakeCreateOptions(std::vector<std::string>& rest, CreateOptions& options, std::string& problem) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--no-integrated-login") {
            options.integrated = false;
        } else if (rest[i] == "--group") {
            if (i + 1 == rest.size() || rest[i + 1].empty() || rest[i + 1].starts_with("-")) {
                problem = "create-server: --group takes the name of a group.";
                return false;
            }
            options.group = rest[++i];
        } else if (rest[i].starts_with("--")) {
            problem = "create-server: unknown option '" + rest[i] + "'.";
            return false;
        } else {
            kept.push_back(rest[i]);
        }
    }
    rest = std::move(kept);
    return true;
}

int AddLogin(const std::vector<std::string>& a, ToolStreams io) {
    auto server = ServerFolder::Open(a[0]);
    if (server->LoginCatalog().FindPrincipal(a[1]))
        throw sqlstore::engine::EngineError("The server principal '" + a[1] + "' already exists.");
    const auto password = ReadPassword(io.in, io.err, "Password for login '" + a[1] + "': ");
    if (!password) {
        io.err << "dbu-localserver: no password was given for login '" << a[1] << "'.\n";
        return kExitFailed;
    }
    if (password->empty()) {
        io.err << "dbu-localserver: the password must not be empty.\n";
        return kExitFailed;
    }
    server->LoginCatalog().CreateSqlLogin(a[1], *password);
    io.out << "Added the login '" << a[1] << "'.\n";
    return kExitOk;
}

int AddIntegratedLogin(const std::vector<std::string>& a, ToolStreams io) {
    auto server = ServerFolder::Open(a[0]);
    // Another account cannot open a private server's files, so its login could never be used.
    if (!server->Access().IsShared() && a[1] != CurrentOsAccountName().value_or("")) {
        io.err << "dbu-localserver: the server in " << server->Folder().string() << " is private to the OS account '"
               << CurrentOsAccountName().value_or("")
               << "'; integrated logins of other OS accounts work only on a server "
               << "made for a group (create-server FOLDER --group GROUP).\n";
        return kExitFailed;
    }
    server->LoginCatalog().CreateOsLogin(a[1]);
    io.out << "Added the integrated login '" << a[1] << "'.\n";
    return kExitOk;
}

int RequireLogin(ServerFolder& server, const std::string& name, ToolStreams io) {
    if (server.LoginCatalog().LoginExists(name)) return kExitOk;
    io.err << "dbu-localserver: there is no login '" << name << "' in " << server.Folder().string() << ".\n";
    return kExitFailed;
}

// Grants or revokes the sysadmin role of an existing login.
int SetSysadmin(const std::vector<std::string>& a, ToolStreams io, bool sysadmin) {
    auto server = ServerFolder::Open(a[0]);
    if (RequireLogin(*server, a[1], io) != kExitOk) return kExitFailed;
    if (sysadmin)
        server->LoginCatalog().AddRoleMember(serverrole::Sysadmin, a[1]);
    else
        server->LoginCatalog().DropRoleMember(serverrole::Sysadmin, a[1]);
    io.out << "The login '" << server->LoginCatalog().FindPrincipal(a[1])->name
           << (sysadmin ? "' is sysadmin.\n" : "' is no longer sysadmin.\n");
    return kExitOk;
}

int RemoveLogin(const std::vector<std::string>& a, ToolStreams io) {
    ServerFolder::Open(a[0])->LoginCatalog().DropLogin(a[1]);
    io.out << "Removed the login '" << a[1] << "'.\n";
    return kExitOk;
}

int CreateDatabase(const std::vector<std::string>& a, ToolStreams io) {
    ServerFolder::Open(a[0])->CreateDatabase(a[1]);
    io.out << "Created the database '" << a[1] << "'.\n";
    return kExitOk;
}

int BackupDatabase(const std::vector<std::string>& a, ToolStreams io) {
    auto server = ServerFolder::Open(a[0]);
    sqlstore::local::server::BackupDatabase(*server, a[1], a[2]);
    io.out << "Backed up the database '" << server->CanonicalDatabaseName(a[1]) << "' to " << a[2] << ".\n";
    return kExitOk;
}

int RestoreDatabase(const std::vector<std::string>& a, ToolStreams io, const std::string& fromFolder) {
    auto server = ServerFolder::Open(a[0]);
    std::unique_ptr<ServerFolder> from;
    if (!fromFolder.empty()) from = ServerFolder::Open(fromFolder);
    const bool existed = server->DatabaseExists(a[1]);
    sqlstore::local::server::RestoreDatabase(*server, a[1], a[2], from.get());
    io.out << (existed ? "Restored the database '" : "Created the database '") << server->CanonicalDatabaseName(a[1])
           << (existed ? "' from " : "' from the backup ") << a[2] << ".\n";
    return kExitOk;
}

// Takes restore-database's --from-server FOLDER out of the arguments; false on a malformed one.
bool TakeFromServer(std::vector<std::string>& rest, std::string& fromFolder, std::string& problem) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--from-server") {
            if (i + 1 == rest.size() || rest[i + 1].empty() || rest[i + 1].starts_with("-")) {
                problem = "restore-database: --from-server takes the folder of the server the backup was taken on.";
                return false;
            }
            fromFolder = rest[++i];
        } else if (rest[i].starts_with("--")) {
            problem = "restore-database: unknown option '" + rest[i] + "'.";
            return false;
        } else {
            kept.push_back(rest[i]);
        }
    }
    rest = std::move(kept);
    return true;
}

int SetProductVersion(const std::vector<std::string>& a, ToolStreams io) {
    ServerFolder::Open(a[0])->Properties().SetProductVersion(a[1]);
    io.out << "The product version is " << a[1] << ".\n";
    return kExitOk;
}

int ListLogins(const std::vector<std::string>& a, ToolStreams io) {
    auto server = ServerFolder::Open(a[0]);
    io.out << "name\ttype\tdisabled\tsysadmin\n";
    for (const auto& p : server->LoginCatalog().ListPrincipals()) {
        if (!p.isLogin()) continue;
        io.out << p.name << '\t' << p.typeCode() << '\t' << (p.isDisabled ? "yes" : "no") << '\t'
               << (server->LoginCatalog().IsSysadmin(p.name) ? "yes" : "no") << '\n';
    }
    return kExitOk;
}

int ListDatabases(const std::vector<std::string>& a, ToolStreams io) {
    for (const auto& name : ServerFolder::Open(a[0])->ListDatabases()) io.out << name << '\n';
    return kExitOk;
}

// The handlers of kCommandUsages' commands but create-server and restore-database, which are run
// with their options.
const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers{
        {"add-login", AddLogin},
        {"add-integrated-login", AddIntegratedLogin},
        {"grant-sysadmin", [](const std::vector<std::string>& a, ToolStreams io) { return SetSysadmin(a, io, true); }},
        {"revoke-sysadmin",
         [](const std::vector<std::string>& a, ToolStreams io) { return SetSysadmin(a, io, false); }},
        {"remove-login", RemoveLogin},
        {"list-logins", ListLogins},
        {"backup-database", BackupDatabase},
        {"create-database", CreateDatabase},
        {"list-databases", ListDatabases},
        {"set-product-version", SetProductVersion},
        {"run-script",
         [](const std::vector<std::string>& a, ToolStreams io) { return RunScript(a[0], a[1], a[2], io); }},
        {"query", [](const std::vector<std::string>& a, ToolStreams io) { return RunQuery(a[0], a[1], a[2], io); }},
    };
    return handlers;
}

const CommandUsage* FindCommand(const std::string& name) {
    for (const CommandUsage& command : kCommandUsages)
        if (name == command.name) return &command;
    return nullptr;
}

int Usage(ToolStreams io, const std::string& problem) {
    io.err << "dbu-localserver: " << problem << "\n\n" << UsageText();
    return kExitUsage;
}

}  // namespace

std::string UsageText() {
    std::string text = "Usage: dbu-localserver COMMAND ARGUMENTS\n\nCommands:\n";
    for (const CommandUsage& command : kCommandUsages) {
        const std::string name = command.name, arguments = command.arguments;
        text += "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') + arguments;
        if (command.note != nullptr)
            text += std::string(arguments.size() < 20 ? 23 - arguments.size() : 3, ' ') + "(" + command.note + ")";
        text += "\n";
    }
    text +=
        "\nA server is private to the OS account that creates it (folder 0700, files 0600). With --group\n"
        "it is made for the members of that group (folder 2770, files 0660): they can all read its files.\n"
        "Integrated logins of other OS accounts work only there.\n"
        "\nA backup holds every row: it is written with mode 0600, never inside the server's folder. The\n"
        "text of encrypted modules stays sealed with the server's key, which the backup does not hold:\n"
        "to restore on another server, name the server it was taken on with --from-server. A restore\n"
        "to a name the server does not have creates that database.\n"
        "\nrun-script and query log in with the integrated login of the OS account running them.\n"
        "Exit codes: 0 done, 1 the operation failed, 2 wrong usage.\n";
    return text;
}

int RunLocalServerTool(const std::vector<std::string>& args, ToolStreams io) {
    if (args.empty()) return Usage(io, "no command given.");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        io.out << UsageText();
        return kExitOk;
    }
    const CommandUsage* found = FindCommand(args[0]);
    if (found == nullptr) return Usage(io, "unknown command '" + args[0] + "'.");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // serve reads its own options
    if (args[0] == "serve") return RunServe(rest, io);

    CreateOptions createOptions;
    if (args[0] == "create-server") {
        std::string problem;
        if (!TakeCreateOptions(rest, createOptions, problem)) return Usage(io, problem);
    }
    std::string fromServer;
    if (args[0] == "restore-database") {
        std::string problem;
        if (!TakeFromServer(rest, fromServer, problem)) return Usage(io, problem);
    }
    if (rest.size() != found->argumentCount) return Usage(io, args[0] + " takes " + found->arguments + ".");
    for (const auto& argument : rest)
        if (argument.empty()) return Usage(io, args[0] + ": an argument is empty.");
    // a served folder is its server's until it stops
    if (args[0] != "create-server")
        if (const auto address = sqlstore::local::tds::ServeLock::ServedAt(rest[0])) {
            io.err << "dbu-localserver: " << sqlstore::local::tds::ServeLock::ServedMessage(rest[0], *address) << "\n";
            return kExitFailed;
        }
    try {
        if (args[0] == "create-server") return CreateServer(rest, io, createOptions);
        if (args[0] == "restore-database") return RestoreDatabase(rest, io, fromServer);
        return Handlers().at(found->name)(rest, io);
    } catch (const sqlstore::engine::EngineError& error) {
        io.err << "dbu-localserver: " << error.what() << "\n";
        return kExitFailed;
    } catch (const std::exception& error) {
        io.err << "dbu-localserver: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace dbu::localserver
