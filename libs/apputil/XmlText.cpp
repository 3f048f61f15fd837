#include "libs/apputil/XmlText.h"

namespace apputil {

namespace {

void Collect(pugi::xml_node node, std::string& text) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata: text += child.value(); break;
        case pugi::node_element: Collect(child, text); break;
        default: break;
        }
    }
}

}  // namespace

std::string ElementText(pugi::xml_node element) {
    std::string text;
    Collect(element, text);
    return text;
}

}  // namespace apputil
