#include "platform/ui/WinMain.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/afx/CommandLine.h"
#include "platform/afx/CommandLineKeys.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "platform/ui/qt/QtStart.h"

namespace {

std::string ProgramName(const char* path) {
    std::string name = path ? path : "";
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool AfxHasCommandLineKey(const char* key) {
    return dbu::CommandLineKeys::FromProcess().Has(key ? key : "");
}

std::unique_ptr<dbu::ui::FrontEnd> AfxCreateFrontEnd() {
    if (!AfxHasCommandLineKey("Console")) {
        if (std::unique_ptr<dbu::ui::FrontEnd> qt = dbu::ui::StartQtFrontEnd()) return qt;
    }
    return std::make_unique<dbu::ui::ConsoleFrontEnd>();
}

int AfxWinMain(int argc, const char* const* argv) {
    AfxSetCommandLine(argc, argv);
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        std::fprintf(stderr, "The program has no application object.\n");
        return 1;
    }
    // The framework names the application after the program until InitInstance renames it.
    if (app->m_pszAppName == nullptr) app->SetAppName(ProgramName(argc > 0 ? argv[0] : nullptr).c_str());
    std::unique_ptr<dbu::ui::FrontEnd> frontEnd = AfxCreateFrontEnd();
    dbu::ui::FrontEndScope scope(*frontEnd);
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
