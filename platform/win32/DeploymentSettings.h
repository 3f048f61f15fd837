#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbu {

// The system's configuration folder: $DBUPGRADER_SYSTEM_CONFIG_DIR when it is set to an
// absolute path (for tests), else /etc. Never a user's own folder.
std::string GetSystemConfigFolder();

// The deployment's settings file: <system configuration folder>/Orvane/DatabaseUpgrader.conf,
// in the INI form of the per-user settings.
std::string GetDeploymentSettingsPath();

// The salted hash for the GenerationPassword setting (libsodium's password-hash string).
// Empty when the library cannot be set up or runs out of memory.
std::string HashGenerationPassword(std::string_view password);

// True when the deployment gives a GenerationPassword setting that is not blank.
bool IsGenerationPasswordConfigured();

// True when typed matches the GenerationPassword setting. With no setting, or one that is
// not such a hash, every text is refused.
bool VerifyGenerationPassword(std::string_view typed);

}  // namespace dbu
