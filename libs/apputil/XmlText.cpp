#include "libs/apputil/XmlText.h"

namespace apputil {

// Walked without recursion: an element may be nested as deep as the file allows.
std::string ElementText(pugi::xml_node element) {
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node) {
        switch (node.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                text += node.value();
                break;
            case pugi::node_element:
                if (node.first_child()) {
                    node = node.first_child();
                    continue;
                }
                break;
            default:
                break;
        }
        // The next node in document order that stays inside element.
        while (node && node != element && !node.next_sibling()) node = node.parent();
        if (!node || node == element) break;
        node = node.next_sibling();
    }
    return text;
}

}  // namespace apputil
