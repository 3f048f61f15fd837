#include "interfaces/apputil/apputil.h"
#include "libs/apputil/XmlHandle.h"
#include "libs/apputil/XmlText.h"

namespace apputil {

void XMLNode::GetName(CString& name) const {
    name = FromHandle(m_pNode).name();
}

void XMLNode::GetAttribute(const char* name, CString& value) const {
    value = FromHandle(m_pNode).attribute(name ? name : "").value();
}

void XMLNode::GetText(CString& text) const {
    text = CString(ElementText(FromHandle(m_pNode)));
}

}  // namespace apputil
