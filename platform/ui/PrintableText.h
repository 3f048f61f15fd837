#pragma once

#include <string>
#include <string_view>

namespace dbu::ui {

// The text made safe to write to a terminal: line feeds and tabs stay (CR LF becomes LF);
// every other control character (C0, DEL, C1) and every byte that is not valid UTF-8 is
// shown escaped: "\x1B" for a byte, "\u0085" for a C1 character.
std::string PrintableText(std::string_view text);

}  // namespace dbu::ui
