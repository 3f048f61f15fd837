#pragma once

#include <vector>

#include "platform/afx/CString.h"

// Hides passwords in a text that is shown or recorded: every occurrence of each one is
// replaced by the mask, the longest first, so a password inside another leaves nothing.
class PasswordMask {
public:
    explicit PasswordMask(std::vector<CString> passwords);

    // The non-empty passwords of the data source in use: the standard user's, the product
    // administrator's and the data-mining user's.
    static PasswordMask FromDataSource();

    CString Apply(CString text) const;

private:
    std::vector<CString> m_passwords;
};
