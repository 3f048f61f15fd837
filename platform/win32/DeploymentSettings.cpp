#include "platform/win32/DeploymentSettings.h"

#include <sodium.h>

#include <cstdlib>

#include "platform/win32/Path.h"
#include "platform/win32/SettingsFile.h"

namespace dbu {

namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string GetSystemConfigFolder() {
    const char* folder = std::getenv("DBUPGRADER_SYSTEM_CONFIG_DIR");
    if (folder != nullptr && folder[0] == '/') return folder;
    return "/etc";
}

std::string GetDeploymentSettingsPath() {
    return JoinPath(JoinPath(GetSystemConfigFolder(), "Orvane"), "DatabaseUpgrader.conf");
}

std::string HashGenerationPassword(std::string_view password) {
    if (!SodiumReady()) return {};
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return hash;
}

bool VerifyGenerationPassword(std::string_view typed) {
    std::optional<std::string> setting = SettingsFile::Load(GetDeploymentSettingsPath()).GetValue("GenerationPassword");
    if (!setting) return false;
    std::string hash(*setting);
    const std::string_view blanks = " \t";
    hash.erase(0, hash.find_first_not_of(blanks));
    hash.erase(hash.find_last_not_of(blanks) + 1);
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || !SodiumReady()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
}

}  // namespace dbu
