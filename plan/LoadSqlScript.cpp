#include "plan/LoadSqlScript.h"

#include <optional>
#include <string_view>

#include "interfaces/apputil/apputil.h"
#include "platform/win32/Resources.h"

CString LoadSqlScript(UINT id) {
    const std::optional<std::string_view> bytes = dbu::FindResourceBytes("SQL_SCRIPTS", static_cast<WORD>(id));
    CString text;
    if (!bytes) return text;
    // A size beyond what a CString holds cannot be a script of ours.
    if (bytes->size() >= static_cast<std::size_t>(INT32_MAX)) return text;
    const int size = static_cast<int>(bytes->size());
    char* buffer = text.GetBuffer(size + 1);
    apputil::strnzcpy(buffer, bytes->data(), static_cast<std::size_t>(size) + 1);
    text.ReleaseBuffer(-1);
    return text;
}
