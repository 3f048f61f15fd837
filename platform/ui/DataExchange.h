#pragma once

#include "platform/afx/CException.h"
#include "platform/afx/CString.h"
#include "platform/ui/CWnd.h"

// The framework's quiet failure of a data exchange: the dialog stays open.
class CUserException : public CException {};

// One exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls to members, with validation
    CWnd* m_pDlgWnd;

    // The control that a failure gives the focus to.
    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id);
    // Ends the exchange as failed; the dialog stays open with its inputs.
    [[noreturn]] void Fail();

private:
    int m_idLastControl = 0;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
