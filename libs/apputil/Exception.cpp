#include "interfaces/apputil/apputil.h"
#include "platform/afx/MessageBox.h"

namespace apputil {

Exception::Exception(const char* message) : m_strMessage(message) {}

Exception::~Exception() = default;

void Exception::ReportError() {
    AfxMessageBox(m_strMessage, MB_OK);
}

void Exception::Delete() {
    delete this;
}

}  // namespace apputil
