#pragma once

#include <string>
#include <string_view>

#include "platform/ui/DialogCore.h"

namespace dbu::ui {

// How a control's text reads on the console: mnemonics removed unless shown as they are.
std::string ShownText(const ControlState& control);

// The label of an edit: the static just before it in tab order, without its colon.
std::string EditLabel(const DialogCore& core, int index);

// A typed answer as it is compared: blanks and a carriage return around it cut off,
// ASCII letters in lower case.
std::string NormalisedAnswer(const std::string& line);

// The columns a text takes on a terminal: one for each character of its UTF-8, a tab up to
// the next multiple of eight; its longest line when it has several.
int TextColumns(std::string_view text);

// The text with each line broken at blanks so that none is wider than columns (a word
// wider than that is cut); a break falls between the choices of a prompt ("1) Upgrade
// 2) Cancel", parted by two blanks) rather than inside one where that fits. Unchanged
// when columns is 0 (a width nobody knows).
std::string WrapToColumns(std::string_view text, int columns);

// The whole dialog as text: caption, statics, edits, check boxes, progress and buttons.
std::string RenderDialogAsText(const DialogCore& core);

}  // namespace dbu::ui
