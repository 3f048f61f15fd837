#include "libs/apputil/XmlStrict.h"

#include <expat.h>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/afx/NoCase.h"
#include "platform/win32/SecretWipe.h"

namespace apputil {

namespace {

// windows-1252 for the bytes 0x80 to 0x9F; 0 where the code page defines no character.
constexpr std::array<unsigned, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsWindows1252(std::string_view name) {
    return dbu::EqualsNoCase(name, "windows-1252") || dbu::EqualsNoCase(name, "cp1252");
}

int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (name == nullptr || !IsWindows1252(name)) return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) {
        int code = byte;
        if (byte >= 0x80 && byte <= 0x9F) {
            unsigned mapped = kWindows1252High[static_cast<std::size_t>(byte - 0x80)];
            code = mapped == 0 ? -1 : static_cast<int>(mapped);
        }
        info->map[byte] = code;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct ParseState {
    XML_Parser parser = nullptr;
    std::string encoding;
    bool doctype = false;
};

void XMLCALL Declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    static_cast<ParseState*>(data)->encoding = encoding ? encoding : "";
}

void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* state = static_cast<ParseState*>(data);
    state->doctype = true;
    XML_StopParser(state->parser, XML_FALSE);
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The single-byte text as UTF-8 (the parser has already refused undefined bytes).
std::string SingleByteToUtf8(std::string_view text, bool windows1252) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        unsigned code = byte;
        if (windows1252 && byte >= 0x80 && byte <= 0x9F) code = kWindows1252High[byte - 0x80u];
        AppendUtf8(out, code);
    }
    return out;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool MakeStrictXmlText(std::string& text, std::string& reason, int& line) {
    line = 1;
    if (text.size() >= 2 && ((text[0] == '\xFE' && text[1] == '\xFF') || (text[0] == '\xFF' && text[1] == '\xFE'))) {
        reason = "UTF-16 is not supported (save the file as UTF-8)";
        return false;
    }
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        reason = "out of memory";
        return false;
    }
    ParseState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetXmlDeclHandler(parser.get(), Declaration);
    XML_SetStartDoctypeDeclHandler(parser.get(), Doctype);
    XML_SetUnknownEncodingHandler(parser.get(), UnknownEncoding, nullptr);

    // Parsed in pieces: the parser's length argument is an int.
    constexpr std::size_t kPiece = 1 << 24;
    std::size_t done = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        std::size_t piece = std::min(kPiece, text.size() - done);
        bool last = done + piece == text.size();
        status = XML_Parse(parser.get(), text.data() + done, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
        done += piece;
    } while (status == XML_STATUS_OK && done < text.size());
    if (status == XML_STATUS_OK && text.empty()) status = XML_Parse(parser.get(), "", 0, XML_TRUE);

    if (status != XML_STATUS_OK) {
        line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
        if (state.doctype)
            reason = "a document type declaration is not allowed";
        else if (XML_GetErrorCode(parser.get()) == XML_ERROR_UNKNOWN_ENCODING)
            reason = "the encoding \"" + state.encoding + "\" is not supported (use UTF-8, ISO-8859-1 or windows-1252)";
        else
            reason = XML_ErrorString(XML_GetErrorCode(parser.get()));
        return false;
    }

    if (dbu::EqualsNoCase(state.encoding, "ISO-8859-1") || IsWindows1252(state.encoding)) {
        std::string utf8 = SingleByteToUtf8(text, IsWindows1252(state.encoding));
        dbu::WipeString(text);  // a configuration's passwords are in it
        text = std::move(utf8);
    } else if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        text.erase(0, 3);
    }
    return true;
}

}  // namespace apputil
