#pragma once

#include <string>

#include "platform/ui/DialogCore.h"

namespace dbu::ui {

// How a control's text reads on the console: mnemonics removed unless shown as they are.
std::string ShownText(const ControlState& control);

// The label of an edit: the static just before it in tab order, without its colon.
std::string EditLabel(const DialogCore& core, int index);

// A typed answer as it is compared: blanks and a carriage return around it cut off,
// ASCII letters in lower case.
std::string NormalisedAnswer(const std::string& line);

// The whole dialog as text: caption, statics, edits, check boxes, progress and buttons.
std::string RenderDialogAsText(const DialogCore& core);

}  // namespace dbu::ui
