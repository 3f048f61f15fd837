#include "libs/apputil/ConnectionText.h"

#include "interfaces/apputil/apputil.h"
#include "platform/win32/SecretWipe.h"

namespace apputil {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsKeyCharacter(char c) {
    return c != '=' && c != ';' && c != '{' && c != '}' && !IsBlank(c);
}

[[noreturn]] void Malformed(const char* what, std::size_t position) {
    CString message;
    message.Format("The connection text is malformed: %s at position %d.", what, static_cast<int>(position + 1));
    throw new Exception(message);
}

}  // namespace

ConnectionTextFields& ConnectionTextFields::operator=(const ConnectionTextFields& other) {
    if (this != &other) {
        WipeValues();
        Map::operator=(other);
    }
    return *this;
}

ConnectionTextFields& ConnectionTextFields::operator=(ConnectionTextFields&& other) noexcept {
    if (this != &other) {
        WipeValues();
        Map::operator=(std::move(other));
    }
    return *this;
}

ConnectionTextFields::~ConnectionTextFields() {
    WipeValues();
}

void ConnectionTextFields::WipeValues() noexcept {
    for (auto& field : *this) dbu::WipeString(field.second);
}

std::string FormatConnectionText(const ConnectionTextFields& fields) {
    // Room for the whole text first, so that growing it leaves no copy of the password behind.
    std::size_t room = 0;
    for (const auto& [key, value] : fields) room += key.size() + 2 * value.size() + 4;
    std::string text;
    text.reserve(room);
    try {
        for (const auto& [key, value] : fields) {
            if (key.empty()) continue;
            for (char c : key)
                if (!IsKeyCharacter(c)) Malformed("a key holds a character keys cannot hold", text.size());
            if (!text.empty()) text += ';';
            text += key;
            text += "={";
            for (char c : value) {
                text += c;
                if (c == '}') text += '}';
            }
            text += '}';
        }
    } catch (...) {
        dbu::WipeString(text);
        throw;
    }
    return text;
}

// Key={value} pairs separated by ';'. A value may also stand unbraced when it holds no
// ';', '{' or '}' (hand-written texts); it is then trimmed. A key may appear only once.
ConnectionTextFields ParseConnectionText(std::string_view text) {
    ConnectionTextFields fields;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && (IsBlank(text[i]) || text[i] == ';')) ++i;
        if (i == n) break;
        std::size_t keyStart = i;
        while (i < n && IsKeyCharacter(text[i])) ++i;
        std::string key(text.substr(keyStart, i - keyStart));
        while (i < n && IsBlank(text[i])) ++i;
        if (key.empty()) Malformed("a key is missing", keyStart);
        if (i == n || text[i] != '=') Malformed("a key is not followed by '='", i);
        ++i;
        while (i < n && IsBlank(text[i])) ++i;

        std::string value;
        dbu::ScopedWipe wipeValue(value);  // what the move into the map leaves behind
        value.reserve(n - i);
        if (i < n && text[i] == '{') {
            std::size_t open = i++;
            for (;;) {
                if (i == n) Malformed("a braced value is not closed", open);
                if (text[i] == '}') {
                    if (i + 1 < n && text[i + 1] == '}') {
                        value += '}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && IsBlank(text[i])) ++i;
            if (i < n && text[i] != ';') Malformed("a braced value is followed by more text", i);
        } else {
            std::size_t start = i;
            while (i < n && text[i] != ';') {
                if (text[i] == '{' || text[i] == '}') Malformed("an unbraced value holds a brace", i);
                ++i;
            }
            std::size_t end = i;
            while (end > start && IsBlank(text[end - 1])) --end;
            value.assign(text.substr(start, end - start));
        }
        if (!fields.emplace(key, std::move(value)).second) {
            CString message;
            message.Format("The connection text is malformed: the key %s appears twice.", key.c_str());
            throw new Exception(message);
        }
    }
    return fields;
}

}  // namespace apputil
