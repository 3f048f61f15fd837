#pragma once

#include <pugixml.hpp>

#include "interfaces/apputil/apputil.h"

namespace apputil {

struct XMLDocument::Impl {
    pugi::xml_document document;
};

// The interface carries a node as an opaque handle: the parser's own node, under another name.
inline XMLNode::Handle* ToHandle(pugi::xml_node node) {
    return reinterpret_cast<XMLNode::Handle*>(node.internal_object());
}
inline pugi::xml_node FromHandle(XMLNode::Handle* handle) {
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(handle));
}

}  // namespace apputil
