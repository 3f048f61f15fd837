// Starts as the upgrader does and says which front end it got; with /Ask it also asks a
// question and says the answer.
#include <cstdio>

#include "platform/afx/MessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WinMain.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "platform/ui/qt/QtFrontEnd.h"

namespace {

class ChoiceApp : public CWinApp {
public:
    ChoiceApp() : CWinApp("Database Upgrader") {}
    BOOL InitInstance() override {
        dbu::ui::FrontEnd* frontEnd = dbu::ui::GetFrontEnd();
        const char* kind = dynamic_cast<dbu::ui::QtFrontEnd*>(frontEnd)        ? "qt"
                           : dynamic_cast<dbu::ui::ConsoleFrontEnd*>(frontEnd) ? "console"
                                                                                : "none";
        std::printf("front end: %s\n", kind);
        if (AfxHasCommandLineKey("Ask")) {
            int answer = AfxMessageBox("Are you sure you wish to cancel the database upgrading?", MB_YESNO | MB_DEFBUTTON2);
            std::printf("answer: %s\n", answer == IDYES ? "yes" : answer == IDNO ? "no" : "other");
        }
        std::fflush(stdout);
        return FALSE;
    }
};

ChoiceApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
