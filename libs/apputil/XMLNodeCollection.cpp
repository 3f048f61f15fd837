#include <pugixml.hpp>

#include "interfaces/apputil/apputil.h"

namespace apputil {

namespace {

std::vector<pugi::xml_node_struct*> ElementChildren(pugi::xml_node parent) {
    std::vector<pugi::xml_node_struct*> nodes;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) nodes.push_back(child.internal_object());
    return nodes;
}

}  // namespace

XMLNodeCollection::XMLNodeCollection(const XMLDocument& document)
    : m_nodes(ElementChildren(document.m_pDocument->document_element())) {}

XMLNodeCollection::XMLNodeCollection(const XMLNode& node) : m_nodes(ElementChildren(pugi::xml_node(node.m_pNode))) {}

int XMLNodeCollection::GetCount() const { return static_cast<int>(m_nodes.size()); }

bool XMLNodeCollection::GetNext(XMLNode& node) {
    if (m_nNext >= m_nodes.size()) return false;
    node.m_pNode = m_nodes[m_nNext++];
    return true;
}

}  // namespace apputil
