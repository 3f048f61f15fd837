#pragma once

#include <string>
#include <utility>

#include "platform/afx/CString.h"

namespace dbu {

// Overwrites a secret's whole buffer (its spare capacity too, where an earlier longer value
// may linger) with a write the compiler cannot drop, and leaves the string empty.
void WipeString(std::string& text) noexcept;
void WipeString(CString& text) noexcept;

// Wipes a string when the scope ends, however it ends.
class ScopedWipe {
public:
    explicit ScopedWipe(std::string& text) : m_pText(&text) {}
    explicit ScopedWipe(CString& text) : m_pCString(&text) {}
    ~ScopedWipe() {
        if (m_pText) WipeString(*m_pText);
        if (m_pCString) WipeString(*m_pCString);
    }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    std::string* m_pText = nullptr;
    CString* m_pCString = nullptr;
};

// A std::string for a password: wiped when it goes, and before it takes another value.
// A moved-from one keeps nothing either: its destructor wipes what the move left behind.
class SecretString : public std::string {
public:
    SecretString() = default;
    explicit SecretString(const char* text) : std::string(text) {}
    explicit SecretString(std::string text) : std::string(std::move(text)) { WipeString(text); }
    SecretString(const SecretString&) = default;
    SecretString(SecretString&& other) noexcept : std::string(std::move(other)) {}
    SecretString& operator=(const SecretString& other) {
        if (this != &other) {
            WipeString(*this);
            std::string::operator=(other);
        }
        return *this;
    }
    SecretString& operator=(SecretString&& other) noexcept {
        if (this != &other) {
            WipeString(*this);
            std::string::operator=(std::move(other));
        }
        return *this;
    }
    ~SecretString() { WipeString(*this); }
};

}  // namespace dbu
