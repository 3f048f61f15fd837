#include <optional>
#include <string>

#include "interfaces/prodinfo/prodinfo.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Path.h"
#include "platform/win32/ProductSettings.h"

// The setting DataFileDir of the product's settings file, trimmed; when it is missing or
// blank, the product's folder in the local application data.
CString GetDataFileDir(HMODULE) {
    std::optional<std::string> setting = dbu::ReadProductSetting("DataFileDir");
    if (setting) {
        CString dir(*setting);
        dir.Trim();
        if (!dir.IsEmpty()) return dir;
    }
    return CString(dbu::JoinPath(dbu::GetLocalAppDataFolder(false), "Orvane"));
}
