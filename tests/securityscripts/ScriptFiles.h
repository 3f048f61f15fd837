#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plan/SplitScriptBatches.h"

namespace sectest {

// Every id an embedded script may have, and the ones this build carries.
inline const std::vector<int> kAllScriptIds = {132, 133, 134, 135, 136, 137, 138, 139, 141,
                                               142, 143, 144, 145, 146, 153, 154, 155, 156};
inline const std::set<int> kBuiltScriptIds = {DBU_SQL_SCRIPT_ID_LIST};

inline std::filesystem::path ScriptPath(int id) {
    return std::filesystem::path(DBU_SQL_DIR) / (std::to_string(id) + ".sql");
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string ScriptText(int id) { return ReadFile(ScriptPath(id)); }

inline std::vector<std::string> Split(const std::string& text) {
    CArray<CString, const char*> batches;
    SplitScriptBatches(text.c_str(), batches);
    std::vector<std::string> out;
    for (const CString& batch : batches) out.push_back(batch.str());
    return out;
}

// The placeholders of the data-source configuration and the program, as the scripts write them.
inline const std::vector<std::string> kPlaceholders = {
    "$database",        "$$YEAR$$",         "$APPUSERPwd$",          "$APPUSER$",
    "$OrvaneAdminPwd$", "$OrvaneAdmin$",    "$OrvaneDMUser$",        "$OrvaneDMUserPassword$",
    "$SQLAdmin$",       "$DefaultAppUserPassword$", "$DefaultAppUserHash$", "$DefaultAppUserSalt$"};

}  // namespace sectest
