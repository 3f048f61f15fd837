#include "app/CDatabaseUpgraderApp.h"
#include "platform/afx/CommandLine.h"
#include "platform/ui/WinMain.h"
#include "platform/win32/ProcessHardening.h"

// The one application object, constructed at program load.
CDatabaseUpgraderApp theApp;

int main(int argc, char** argv) {
    // Before any password is read (the configuration, the command line, a dialog): no core
    // dump may hold one.
    dbu::DisableCoreDumps();
    // The framework keeps its own copy; this storage is where a secret is taken out again.
    AfxSetProcessArgumentStorage(argc, argv);
    return AfxWinMain(argc, argv);
}
