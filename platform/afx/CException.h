#pragma once

#include "platform/afx/CString.h"
#include "platform/afx/MessageBox.h"
#include "platform/afx/Types.h"

// The framework's exception base, thrown by pointer and ended with Delete.
class CException {
public:
    CException() = default;
    virtual ~CException() = default;
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    virtual BOOL GetErrorMessage(char* buffer, UINT maxLength, UINT* helpContext = nullptr) const;
    // Shows the message in a message box; returns the box's answer.
    virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;
    void Delete() { delete this; }
};

// A CException that carries its message text.
class CTextException : public CException {
public:
    explicit CTextException(CString message) : m_strMessage(std::move(message)) {}
    BOOL GetErrorMessage(char* buffer, UINT maxLength, UINT* helpContext = nullptr) const override;
    const CString& GetMessage() const { return m_strMessage; }

private:
    CString m_strMessage;
};
