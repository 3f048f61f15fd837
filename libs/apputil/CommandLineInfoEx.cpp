#include "interfaces/apputil/apputil.h"
#include "platform/afx/CommandLineKeys.h"

namespace apputil {

struct CCommandLineInfoEx::Keys {
    dbu::CommandLineKeys keys;
};

CCommandLineInfoEx::CCommandLineInfoEx() : m_pKeys(std::make_unique<Keys>()) {}

CCommandLineInfoEx::~CCommandLineInfoEx() = default;

void CCommandLineInfoEx::ParseParam(const char* param, BOOL bFlag, BOOL) {
    m_pKeys->keys.Add(param ? param : "", bFlag != FALSE);
}

int CCommandLineInfoEx::DoesKeyExist(const char* key) const {
    return m_pKeys->keys.Has(key ? key : "") ? 1 : 0;
}

CString CCommandLineInfoEx::GetKeyValue(const char* key) const {
    return CString(m_pKeys->keys.Find(key ? key : "").value_or(std::string()));
}

bool GetCommandLineArg(const char* key, CString& value) {
    std::optional<std::string> found = dbu::CommandLineKeys::FromProcess().Find(key ? key : "");
    if (!found) return false;
    value = CString(*found);
    return true;
}

}  // namespace apputil
