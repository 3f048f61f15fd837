#include "app/CDatabaseUpgraderApp.h"
#include "platform/ui/WinMain.h"

// The one application object, constructed at program load.
CDatabaseUpgraderApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
