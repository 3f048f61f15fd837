#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/InterruptSignals.h"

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
    std::vector<WPARAM> m_seen;              // the numbered messages, as they arrived
    std::vector<std::thread::id> m_threads;  // where each handler ran
    int m_nAnswer = 0;                       // the worker's question's answer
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

// On template 102, as the upgrade dialog while it runs: Cancel asks whether to cancel. A
// worker started at open waits until the question is being asked, moves the progress bar
// (the UI thread must carry that out while the question waits) and posts WM_APP, which
// closes the open message boxes and ends the dialog. With m_bNested the worker has a
// second box shown inside the question first; with m_bCtrlCAsks Ctrl-C asks as Cancel does.
class QuestionDialog : public CDialog {
public:
    QuestionDialog();
    ~QuestionDialog() override;
    static constexpr const char* kQuestion = "Are you sure you wish to cancel the database upgrading?";
    static constexpr const char* kInnerText = "The upgrade has finished its last statement.";
    bool m_bNested = false;
    bool m_bCtrlCAsks = false;
    int m_nAnswer = 0;         // the question's
    int m_nInnerAnswer = 0;    // the nested box's
    int m_nAnswerAtDone = -1;  // the question's when WM_APP arrived: 0 while it is still open
    int m_nPosAtDone = -1;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    void Work();
    std::promise<void> m_asking;
    std::shared_future<void> m_asked = m_asking.get_future().share();
    bool m_bAsking = false;
    std::atomic<bool> m_bClosing{false};
    std::thread m_worker;
    CProgressCtrl m_ctlProgress;
    std::unique_ptr<dbu::ui::InterruptSignals> m_pSignals;
};
