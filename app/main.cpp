#include "app/CDatabaseUpgraderApp.h"
#include "platform/afx/CommandLine.h"
#include "platform/ui/WinMain.h"

// The one application object, constructed at program load.
CDatabaseUpgraderApp theApp;

int main(int argc, char** argv) {
    // The framework keeps its own copy; this storage is where a secret is taken out again.
    AfxSetProcessArgumentStorage(argc, argv);
    return AfxWinMain(argc, argv);
}
