#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <pugixml.hpp>

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/XmlLines.h"
#include "platform/win32/UniqueFd.h"

namespace apputil {

XMLDocument::XMLDocument() : m_pDocument(std::make_unique<pugi::xml_document>()) {}

XMLDocument::~XMLDocument() = default;

bool XMLDocument::OpenFile(const char* path) {
    m_pDocument->reset();
    m_strLastError.Empty();

    dbu::UniqueFd fd(::open(path ? path : "", O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.IsValid() || !dbu::ReadAll(fd.Get(), text)) {
        m_strLastError = std::strerror(errno);
        return false;
    }
    // White-space text is kept so that an element's text stays whole; collections yield
    // elements only, so it never shows as a node.
    pugi::xml_parse_result parsed =
        m_pDocument->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        m_strLastError.Format("Line %d: %s.", LineAtOffset(text, parsed.offset), parsed.description());
        m_pDocument->reset();
        return false;
    }
    if (!m_pDocument->document_element()) {
        m_strLastError = "The document has no root element.";
        return false;
    }
    return true;
}

CString XMLDocument::GetLastError() const { return m_strLastError; }

}  // namespace apputil
