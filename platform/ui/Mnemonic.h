#pragma once

#include <string>
#include <string_view>

namespace dbu::ui {

// The text as shown: "&&" gives "&", a single "&" only marks the next letter.
std::string StripMnemonic(std::string_view text);

// The letter that "&" marks, in lower case; 0 when there is none.
char MnemonicLetter(std::string_view text);

}  // namespace dbu::ui
