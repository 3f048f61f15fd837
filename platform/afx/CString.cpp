#include "platform/afx/CString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/afx/NoCase.h"
#include "platform/win32/Resources.h"

namespace {

constexpr const char* kWhiteSpace = " \t\n\v\f\r";

std::size_t Clamp(int value, std::size_t limit) {
    if (value <= 0) return 0;
    return std::min(static_cast<std::size_t>(value), limit);
}

}  // namespace

int CString::Compare(const char* other) const {
    int result = std::strcmp(m_str.c_str(), other ? other : "");
    return (result > 0) - (result < 0);
}

int CString::CompareNoCase(const char* other) const {
    return dbu::CompareNoCase(m_str, other ? other : "");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void CString::FormatRaw(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    m_str = std::move(out);
}
#pragma GCC diagnostic pop

int CString::Replace(const char* oldText, const char* newText) {
    std::string_view from(oldText ? oldText : "");
    std::string_view to(newText ? newText : "");
    if (from.empty()) return 0;
    std::string out;
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = m_str.find(from, pos);
        if (hit == std::string::npos) break;
        if (count == 0) out.reserve(m_str.size());
        out.append(m_str, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(m_str, pos, std::string::npos);
    m_str = std::move(out);
    return count;
}

int CString::Replace(char oldChar, char newChar) {
    int count = 0;
    for (char& ch : m_str) {
        if (ch == oldChar) {
            ch = newChar;
            ++count;
        }
    }
    return count;
}

int CString::Remove(char ch) {
    std::size_t before = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, const char* text) {
    m_str.insert(Clamp(index, m_str.size()), text ? text : "");
    return GetLength();
}

int CString::Delete(int index, int count) {
    std::size_t first = Clamp(index, m_str.size());
    m_str.erase(first, Clamp(count, m_str.size() - first));
    return GetLength();
}

CString& CString::Trim() {
    return Trim(kWhiteSpace);
}
CString& CString::TrimLeft() {
    return TrimLeft(kWhiteSpace);
}
CString& CString::TrimRight() {
    return TrimRight(kWhiteSpace);
}

CString& CString::Trim(const char* chars) {
    TrimRight(chars);
    return TrimLeft(chars);
}

CString& CString::TrimLeft(const char* chars) {
    std::size_t first = m_str.find_first_not_of(chars ? chars : "");
    m_str.erase(0, first == std::string::npos ? m_str.size() : first);
    return *this;
}

CString& CString::TrimRight(const char* chars) {
    std::size_t last = m_str.find_last_not_of(chars ? chars : "");
    m_str.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

int CString::Find(const char* sub, int start) const {
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) > m_str.size()) return -1;
    std::size_t hit = m_str.find(sub ? sub : "", static_cast<std::size_t>(start));
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

int CString::Find(char ch, int start) const {
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) >= m_str.size()) return -1;
    std::size_t hit = m_str.find(ch, static_cast<std::size_t>(start));
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

int CString::ReverseFind(char ch) const {
    std::size_t hit = m_str.rfind(ch);
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    std::size_t from = Clamp(first, m_str.size());
    return CString(m_str.substr(from, Clamp(count, m_str.size() - from)));
}

CString CString::Left(int count) const {
    return CString(m_str.substr(0, Clamp(count, m_str.size())));
}

CString CString::Right(int count) const {
    std::size_t n = Clamp(count, m_str.size());
    return CString(m_str.substr(m_str.size() - n));
}

CString& CString::MakeUpper() {
    m_str = dbu::AsciiUpper(m_str);
    return *this;
}

CString& CString::MakeLower() {
    m_str = dbu::AsciiLower(m_str);
    return *this;
}

char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_str.resize(static_cast<std::size_t>(minLength), '\0');
    return m_str.data();
}

char* CString::GetBufferSetLength(int length) {
    m_str.resize(Clamp(length, static_cast<std::size_t>(length > 0 ? length : 0)), '\0');
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        m_str.resize(std::strlen(m_str.c_str()));
    } else {
        m_str.resize(Clamp(newLength, m_str.size()));
    }
}

BOOL CString::LoadString(UINT id) {
    std::optional<std::string_view> bytes = dbu::FindResourceBytes("STRING", static_cast<int>(id));
    if (!bytes) return FALSE;
    m_str.assign(bytes->data(), bytes->size());
    return TRUE;
}
