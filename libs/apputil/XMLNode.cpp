#include <pugixml.hpp>

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/XmlText.h"

namespace apputil {

void XMLNode::GetName(CString& name) const { name = pugi::xml_node(m_pNode).name(); }

void XMLNode::GetAttribute(const char* name, CString& value) const {
    value = pugi::xml_node(m_pNode).attribute(name ? name : "").value();
}

void XMLNode::GetText(CString& text) const { text = CString(ElementText(pugi::xml_node(m_pNode))); }

}  // namespace apputil
