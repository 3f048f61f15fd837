#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

// On template 147: accepts only the password "secret" and a non-zero build.
class PasswordDialog : public CDialog {
public:
    PasswordDialog() : CDialog(147) {}
    int m_nBuild = 0;
    int m_bHosting = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// On template 102: a worker started at open sends texts, progress and numbered messages,
// asks a question, and posts WM_APP, which ends the dialog. Cancel is ignored while it runs.
class WorkerDialog : public CDialog {
public:
    WorkerDialog();
    static constexpr int kSteps = 10;
    std::vector<WPARAM> m_seen;             // the numbered messages, as they arrived
    std::vector<std::thread::id> m_threads; // where each handler ran
    int m_nAnswer = 0;                      // the worker's question's answer
    CString m_strFinalAdvice;
    int m_nFinalPos = -1;
    int m_nCancels = 0;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override { ++m_nCancels; }

private:
    static UINT Work(void* param);
    CStatic m_stcAdvice;
    CProgressCtrl m_ctlProgress;
};
