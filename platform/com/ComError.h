#pragma once

#include <cstdint>

#include "platform/afx/CString.h"

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// The error the data-access library raises by value; Description() is the server's message.
class _com_error {
public:
    explicit _com_error(HRESULT result, CString description = CString())
        : m_hResult(result), m_strDescription(std::move(description)) {}
    HRESULT Error() const { return m_hResult; }
    CString Description() const { return m_strDescription; }
    CString ErrorMessage() const { return m_strDescription; }

private:
    HRESULT m_hResult;
    CString m_strDescription;
};
