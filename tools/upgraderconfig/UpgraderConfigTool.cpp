#include "tools/upgraderconfig/UpgraderConfigTool.h"

#include <optional>

#include "platform/win32/DeploymentSettings.h"
#include "platform/win32/SecretWipe.h"
#include "tools/localserver/PasswordInput.h"

namespace dbu::upgraderconfig {

namespace {

int Usage(std::ostream& err) {
    err << "Usage: dbu-upgrader-config hash-generation-password\n\n"
           "  hash-generation-password   reads the build-script generation password (twice, without echo, on a\n"
           "                             terminal; else the first line of standard input) and prints the line\n"
           "                             to put in "
        << GetDeploymentSettingsPath()
        << "\n"
           "Exit codes: 0 done, 1 the operation failed, 2 wrong usage.\n";
    return kExitUsage;
}

int HashGenerationPasswordCommand(std::istream& in, std::ostream& out, std::ostream& err) {
    // Wiped when it goes, on every way out.
    const std::optional<SecretString> password = dbu::localserver::ReadPassword(in, err, "Generation password: ");
    if (!password) {
        err << "dbu-upgrader-config: no password was given.\n";
        return kExitFailed;
    }
    if (password->empty()) {
        err << "dbu-upgrader-config: the password must not be empty.\n";
        return kExitFailed;
    }
    std::string hash = HashGenerationPassword(*password);
    if (hash.empty()) {
        err << "dbu-upgrader-config: the password could not be hashed.\n";
        return kExitFailed;
    }
    out << "GenerationPassword=" << hash << "\n";
    err << "Put this line under [General] in " << GetDeploymentSettingsPath() << ".\n";
    return kExitOk;
}

}  // namespace

int RunUpgraderConfigTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                          std::ostream& err) {
    if (args.size() == 1 && args[0] == "hash-generation-password") return HashGenerationPasswordCommand(in, out, err);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(err);
        return kExitOk;
    }
    return Usage(err);
}

}  // namespace dbu::upgraderconfig
