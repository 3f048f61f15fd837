#include "interfaces/apputil/apputil.h"
#include "libs/apputil/XmlHandle.h"

namespace apputil {

namespace {

std::vector<XMLNode::Handle*> ElementChildren(pugi::xml_node parent) {
    std::vector<XMLNode::Handle*> nodes;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) nodes.push_back(ToHandle(child));
    return nodes;
}

}  // namespace

XMLNodeCollection::XMLNodeCollection(const XMLDocument& document)
    : m_nodes(ElementChildren(document.m_pImpl->document.document_element())) {}

XMLNodeCollection::XMLNodeCollection(const XMLNode& node) : m_nodes(ElementChildren(FromHandle(node.m_pNode))) {}

int XMLNodeCollection::GetCount() const {
    return static_cast<int>(m_nodes.size());
}

bool XMLNodeCollection::GetNext(XMLNode& node) {
    if (m_nNext >= m_nodes.size()) return false;
    node.m_pNode = m_nodes[m_nNext++];
    return true;
}

}  // namespace apputil
