#pragma once

#include <string>

namespace apputil {

// Checks that text is one well-formed XML document, as a strict parser reads it: one root
// element, nothing but comments and processing instructions after it, every entity and
// attribute sound, no byte that is invalid for the encoding. UTF-8 unless the declaration
// names US-ASCII, ISO-8859-1 or windows-1252; any other encoding and any document type
// declaration are refused. On success text is replaced by its UTF-8 form (no byte-order
// mark) and true is returned; otherwise reason and line (1-based) tell why and where.
bool MakeStrictXmlText(std::string& text, std::string& reason, int& line);

}  // namespace apputil
