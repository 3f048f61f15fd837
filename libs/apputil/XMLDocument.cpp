#include <cctype>
#include <cerrno>
#include <cstring>

#include <pugixml.hpp>

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/XmlHandle.h"
#include "libs/apputil/XmlLines.h"
#include "libs/apputil/XmlStrict.h"
#include "platform/win32/UniqueFd.h"

namespace apputil {

namespace {

// No manifest comes near this; anything larger is a wrong path (or a device).
constexpr long long kLargestFile = 256LL * 1024 * 1024;

}  // namespace

XMLDocument::XMLDocument() : m_pImpl(std::make_unique<Impl>()) {}

XMLDocument::~XMLDocument() = default;

bool XMLDocument::OpenFile(const char* path) {
    m_pImpl->document.reset();
    m_strLastError.Empty();

    dbu::RegularFile file = dbu::OpenRegularFile(path);
    if (!file.IsOpen()) {
        m_strLastError = CString(file.Reason());
        m_strLastError.SetAt(0, static_cast<char>(std::toupper(static_cast<unsigned char>(m_strLastError[0]))));
        m_strLastError += ".";
        return false;
    }
    if (file.size > kLargestFile) {
        m_strLastError = "The file is larger than 256 MiB.";
        return false;
    }
    std::string text;
    if (!dbu::ReadAll(file.fd.Get(), text)) {
        m_strLastError = std::strerror(errno);
        return false;
    }
    if (static_cast<long long>(text.size()) > kLargestFile) {
        m_strLastError = "The file is larger than 256 MiB.";
        return false;
    }
    std::string reason;
    int line = 1;
    if (!MakeStrictXmlText(text, reason, line)) {
        m_strLastError.Format("Line %d: %s.", line, reason);
        return false;
    }
    // White-space text is kept so that an element's text stays whole; collections yield
    // elements only, so it never shows as a node.
    pugi::xml_parse_result parsed = m_pImpl->document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        m_strLastError.Format("Line %d: %s.", LineAtOffset(text, parsed.offset), parsed.description());
        m_pImpl->document.reset();
        return false;
    }
    if (!m_pImpl->document.document_element()) {
        m_strLastError = "The document has no root element.";
        return false;
    }
    return true;
}

CString XMLDocument::GetLastError() const {
    return m_strLastError;
}

}  // namespace apputil
