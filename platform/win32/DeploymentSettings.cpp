#include "platform/win32/DeploymentSettings.h"

#include <cstdlib>

#include "platform/win32/PasswordHash.h"
#include "platform/win32/Path.h"
#include "platform/win32/SettingsFile.h"

namespace dbu {

std::string GetSystemConfigFolder() {
    const char* folder = std::getenv("DBUPGRADER_SYSTEM_CONFIG_DIR");
    if (folder != nullptr && folder[0] == '/') return folder;
    return "/etc";
}

std::string GetDeploymentSettingsPath() {
    return JoinPath(JoinPath(GetSystemConfigFolder(), "Orvane"), "DatabaseUpgrader.conf");
}

std::string HashGenerationPassword(std::string_view password) {
    return HashPassword(password).value_or(std::string());
}

namespace {

// The setting's value without blanks around it; empty when there is none.
std::string GenerationPasswordSetting() {
    std::optional<std::string> setting = SettingsFile::Load(GetDeploymentSettingsPath()).GetValue("GenerationPassword");
    if (!setting) return {};
    std::string hash(*setting);
    const std::string_view blanks = " \t";
    hash.erase(0, hash.find_first_not_of(blanks));
    hash.erase(hash.find_last_not_of(blanks) + 1);
    return hash;
}

}  // namespace

bool IsGenerationPasswordConfigured() {
    return !GenerationPasswordSetting().empty();
}

bool VerifyGenerationPassword(std::string_view typed) {
    const std::string hash = GenerationPasswordSetting();
    return !hash.empty() && VerifyPasswordHash(hash, typed);
}

}  // namespace dbu
