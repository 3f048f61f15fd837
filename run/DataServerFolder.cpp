#include "run/DataServerFolder.h"

#include "platform/win32/FileSearch.h"
#include "platform/win32/Folders.h"

void EmptyDataServerFolder() noexcept {
    try {
        dbu::FileSearch search(dbu::GetLocalAppDataFolder(true), {"Orvane", "DataServer"}, "*");
        dbu::FoundFile entry;
        while (search.FindNext(entry)) {
            if (!entry.isDirectory) search.DeleteFile(entry.name);
        }
    } catch (...) {
        // Nothing here may stop the run.
    }
}
