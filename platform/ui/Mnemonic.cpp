#include "platform/ui/Mnemonic.h"

#include "platform/afx/NoCase.h"

namespace dbu::ui {

std::string StripMnemonic(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') shown += '&';
            ++i;
            if (i < text.size() && text[i] != '&') shown += text[i];
            continue;
        }
        shown += text[i];
    }
    return shown;
}

char MnemonicLetter(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return dbu::AsciiLower(text[i + 1]);
    }
    return 0;
}

}  // namespace dbu::ui
