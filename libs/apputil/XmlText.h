#pragma once

#include <string>

#include <pugixml.hpp>

namespace apputil {

// An element's whole text: every text and CDATA piece inside it, nested elements' included,
// joined in document order and untrimmed.
std::string ElementText(pugi::xml_node element);

}  // namespace apputil
