#pragma once

#include <string>

#include "platform/afx/CCommandLineInfo.h"
#include "platform/afx/Types.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Icon.h"

// The application: the one object of its kind, constructed at program load.
// AfxWinMain calls InitInstance once and then ExitInstance, whose result is the exit code.
class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE: the application has done its work, and no message loop runs.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // What runs when InitInstance returned TRUE: the main window modally, if there is one.
    virtual int Run();

    void ParseCommandLine(CCommandLineInfo& info);
    HICON LoadIcon(UINT id) const;

    // The application's name, the caption of every message box.
    const char* m_pszAppName = nullptr;
    void SetAppName(const char* name);

    CWnd* m_pMainWnd = nullptr;

private:
    std::string m_strAppName;
};

// The one application object; null when the program has none.
CWinApp* AfxGetApp();

// The framework's control-container support: nothing to set up here.
inline void AfxEnableControlContainer() {}
