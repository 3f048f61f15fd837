#include "app/CommandLineHelp.h"

#include <cstdio>
#include <string>

#include "app/CommandLineHelpTable.h"
#include "platform/afx/CommandLineKeys.h"
#include "platform/afx/NoCase.h"
#include "platform/ui/PrintableText.h"

namespace {

std::string UsageText() {
    std::string text;
    bool first = true;
    for (const dbu::help::SynopsisForm& form : dbu::help::kSynopsis) {
        text += first ? "Usage: " : "       ";
        first = false;
        text += form.lines[0];
        if (form.lines[1] != nullptr) text += std::string("\n") + std::string(18, ' ') + form.lines[1];
        if (form.note != nullptr) text += std::string("   ") + form.note;
        text += "\n";
    }
    text += "\n";
    bool lineOpen = false;
    for (const dbu::help::HelpKey& key : dbu::help::kKeys) {
        const std::string shown = key.shown;
        if (key.sameLine && lineOpen) {
            text += ";  " + shown + "  " + key.text;
            continue;
        }
        if (lineOpen) text += "\n";
        const std::size_t pad = shown.size() < dbu::help::kShownWidth ? dbu::help::kShownWidth - shown.size() : 1;
        text += "  " + shown + std::string(pad, ' ') + key.text;
        lineOpen = true;
    }
    text +=
        "\n\n"
        "Keys: /Key, /Key:Value, -Key, -Key:Value, -Key=Value, --Key=Value; names ignore case.\n"
        "Exit code: 0 done (or stopped on purpose), 1 an error was reported or the upgrade did not complete.\n";
    return text;
}

bool IsKnown(const std::string& name) {
    for (const dbu::help::HelpKey& key : dbu::help::kKeys)
        for (const char* known : key.names)
            if (known != nullptr && dbu::EqualsNoCase(name, known)) return true;
    return false;
}

}  // namespace

bool HandleInformationKeys(const apputil::CCommandLineInfoEx& info) {
    if (info.DoesKeyExist("help") == 1 || info.DoesKeyExist("h") == 1 || info.DoesKeyExist("?") == 1) {
        std::fputs(UsageText().c_str(), stdout);
        std::fflush(stdout);
        return true;
    }
    if (info.DoesKeyExist("version") == 1) {
        std::printf("Database Upgrader %s (build %s)\n", DBU_VERSION_TEXT, DBU_PRODUCT_BUILD_TEXT);
        std::fflush(stdout);
        return true;
    }
    return false;
}

void WarnUnknownKeys() {
    for (const std::string& name : dbu::CommandLineKeys::FromProcess().Names()) {
        if (IsKnown(name)) continue;
        // A name is the caller's bytes: no escape sequence of it reaches the terminal.
        std::fprintf(stderr, "Database Upgrader: the key /%s is not known and is ignored.\n",
                     dbu::ui::PrintableText(name).c_str());
    }
}
