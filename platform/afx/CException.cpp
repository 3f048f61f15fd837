#include "platform/afx/CException.h"

#include <algorithm>
#include <cstring>

namespace {

BOOL CopyMessage(const char* text, char* buffer, UINT maxLength) {
    if (buffer == nullptr || maxLength == 0) return FALSE;
    std::size_t n = std::min<std::size_t>(std::strlen(text), maxLength - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return TRUE;
}

}  // namespace

BOOL CException::GetErrorMessage(char* buffer, UINT maxLength, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CopyMessage("", buffer, maxLength);
    return FALSE;
}

int CException::ReportError(UINT type, UINT messageId) const {
    char message[4096];
    if (GetErrorMessage(message, sizeof message) && message[0] != '\0') return AfxMessageBox(message, type);
    if (messageId != 0) return AfxMessageBox(messageId, type);
    return AfxMessageBox("An unexpected error occurred.", type);
}

BOOL CTextException::GetErrorMessage(char* buffer, UINT maxLength, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    return CopyMessage(m_strMessage.GetString(), buffer, maxLength);
}
