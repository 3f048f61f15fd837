#pragma once

#include <vector>

#include "platform/afx/CString.h"

// Hides passwords in a text that is shown or recorded. Every occurrence of a secret is
// hidden, occurrences that overlap or touch as one. A server's error may quote only part of
// a value (a truncated one): a quoted value ('...', a doubled apostrophe inside it) that
// holds four or more consecutive characters of a password is hidden whole, its quotes kept,
// so that neither the piece nor what stands around it tells anything. Each hidden stretch
// becomes one mask.
class PasswordMask {
public:
    // passwords: hidden whole and by their pieces; otherSecrets (stored values and hashes,
    // whose short pieces could be any hexadecimal text): hidden whole only.
    explicit PasswordMask(std::vector<CString> passwords, std::vector<CString> otherSecrets = {});
    ~PasswordMask();
    PasswordMask(const PasswordMask&) = delete;
    PasswordMask& operator=(const PasswordMask&) = delete;
    PasswordMask(PasswordMask&&) = default;
    PasswordMask& operator=(PasswordMask&&) = delete;

    // The non-empty passwords of the data source in use: the standard user's, the product
    // administrator's and the data-mining user's; and the default application user's
    // stored password value and hash.
    static PasswordMask FromDataSource();

    CString Apply(CString text) const;

private:
    std::vector<CString> m_passwords;
    std::vector<CString> m_otherSecrets;
};
