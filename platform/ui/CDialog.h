#pragma once

#include <functional>
#include <map>

#include "platform/ui/CWnd.h"
#include "platform/ui/DataExchange.h"

// A modal dialog on a template of the program's resources.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog until EndDialog; returns EndDialog's result, or -1 when the dialog
    // cannot be made (no template, no front end).
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    // TRUE: the dialog manager gives the focus to the first control with a tab stop.
    virtual BOOL OnInitDialog();
    // Runs DoDataExchange; FALSE when it failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void GotoDlgCtrl(CWnd* control);
    // Marks work of the dialog's own as under way, so that an unattended front end lets it
    // run to its end rather than answering Cancel.
    void SetWorkUnderWay(BOOL underWay);
    // True when the front end answered the dialog by itself because nobody could be asked
    // (the console without a terminal), so that an answer a person must give is missing;
    // false after a person's answer. Holds from that answer until the next DoModal.
    bool WasAnsweredByNobody() const;

    UINT GetTemplateId() const { return m_nIDTemplate; }
    CWnd* GetParent() const { return m_pParentWnd; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    // Default processing: SC_CLOSE (masked with 0xFFF0) closes as Cancel unless Close is greyed.
    virtual void OnSysCommand(UINT nID, LPARAM lParam);

    // The message map: a handler for a window message, or for BN_CLICKED from a control.
    void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    void MapCommand(int id, std::function<void()> handler);

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messageHandlers;
    std::map<int, std::function<void()>> m_commandHandlers;
    bool m_bAnsweredByNobody = false;
};
