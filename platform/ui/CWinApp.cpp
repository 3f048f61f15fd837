#include "platform/ui/CWinApp.h"

#include "platform/afx/CommandLine.h"
#include "platform/afx/MessageBox.h"

namespace {

CWinApp* g_pApp = nullptr;

}  // namespace

CWinApp::CWinApp(const char* appName) {
    if (appName) SetAppName(appName);
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

int CWinApp::Run() {
    return ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    AfxParseCommandLine(info);
}

HICON CWinApp::LoadIcon(UINT id) const {
    return AfxLoadIconResource(id);
}

void CWinApp::SetAppName(const char* name) {
    m_strAppName = name ? name : "";
    m_pszAppName = m_strAppName.c_str();
    AfxSetAppName(m_pszAppName);
}

CWinApp* AfxGetApp() {
    return g_pApp;
}
