#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/afx/Types.h"

// A byte string with the framework's semantics: no locale, no encoding guesses.
// Positions and counts outside the text clamp to it.
class CString {
public:
    CString() = default;
    CString(const char* text) : m_str(text ? text : "") {}
    CString(const char* text, int length)
        : m_str(text ? text : "", length > 0 ? static_cast<std::size_t>(length) : 0) {}
    CString(char ch, int repeat = 1) : m_str(repeat > 0 ? static_cast<std::size_t>(repeat) : 0, ch) {}
    CString(std::string text) : m_str(std::move(text)) {}
    CString(std::string_view text) : m_str(text) {}

    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char GetAt(int index) const { return m_str.at(static_cast<std::size_t>(index)); }
    void SetAt(int index, char ch) { m_str.at(static_cast<std::size_t>(index)) = ch; }
    char operator[](int index) const { return GetAt(index); }

    CString& operator=(const char* text) {
        m_str = text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(const char* text) {
        if (text) m_str += text;
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }

    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    // printf rules; a CString or std::string argument goes in as its text.
    template <typename... Args>
    void Format(const char* format, const Args&... args) {
        FormatRaw(format, PassFormatArgument(args)...);
    }
    template <typename... Args>
    void AppendFormat(const char* format, const Args&... args) {
        CString more;
        more.Format(format, args...);
        m_str += more.m_str;
    }

    // Exact, case-sensitive, left to right, non-overlapping; returns the count.
    int Replace(const char* oldText, const char* newText);
    int Replace(char oldChar, char newChar);
    int Remove(char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(const char* chars);
    CString& TrimLeft(const char* chars);
    CString& TrimRight(const char* chars);

    int Find(const char* sub, int start = 0) const;
    int Find(char ch, int start = 0) const;
    int ReverseFind(char ch) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString& MakeUpper();
    CString& MakeLower();

    // Room for at least minLength bytes and a terminator; ReleaseBuffer(-1)
    // takes the length up to the first zero byte.
    char* GetBuffer(int minLength = 0);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // Loads a text of the program's string table; FALSE when there is none.
    BOOL LoadString(UINT id);

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_str + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_str); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }

private:
    static const char* PassFormatArgument(const CString& value) { return value.GetString(); }
    static const char* PassFormatArgument(const std::string& value) { return value.c_str(); }
    static const char* PassFormatArgument(const char* value) { return value; }
    template <typename T>
    static T PassFormatArgument(const T& value) {
        static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>,
                      "Format takes numbers, pointers and texts");
        return value;
    }
    void FormatRaw(const char* format, ...);

    std::string m_str;
};
