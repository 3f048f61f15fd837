// Dialog templates: arbitrary XML through the template reader, and what it accepts through
// the conversions both front ends make of it (dialog units to pixels, the mnemonic, the
// printable text).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Mnemonic.h"
#include "platform/ui/PrintableText.h"

// Parses each input once and lets the parser's answer pick the checks: a refusal must carry a
// reason and leave the result as it was, while an acceptance must carry none and give usable
// sizes. An accepted dialog then goes through the conversions, whose results are mostly dropped:
// those calls are there to bring out a crash, and Require aborts on a broken rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzsupport::Require;
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;

    dbu::ui::DialogTemplate dialog;
    // A mark set before the call, so that the refusal branch can tell an untouched result from one
    // half filled.
    dialog.caption = "left from an earlier call";
    std::string error;
    if (!dbu::ui::ParseDialogTemplate(input, dialog, error)) {
        Require(!error.empty(), "a refusal without a reason");
        Require(dialog.caption == "left from an earlier call", "a refused template changed the result");
        return 0;
    }
    Require(error.empty(), "an accepted template with a reason");
    Require(dialog.cx > 0 && dialog.cy > 0 && dialog.pointSize > 0, "a dialog without a size was accepted");

    (void)dbu::ui::PointsToPixels(dialog.pointSize);
    const dbu::ui::BaseUnits base{6, 13};
    (void)dbu::ui::DialogUnitsToPixels(0, 0, dialog.cx, dialog.cy, base);
    (void)dbu::ui::PrintableText(dialog.caption);
    for (const dbu::ui::ControlTemplate& control : dialog.controls) {
        // Zero passes for a control, unlike for the dialog itself, whose width and height must be
        // positive.
        Require(control.cx >= 0 && control.cy >= 0, "a control of negative size was accepted");
        (void)dbu::ui::DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, base);
        const std::string shown = dbu::ui::StripMnemonic(control.text);
        // Equal length is fine, as for a text with nothing to strip.
        Require(shown.size() <= control.text.size(), "the text without its mnemonic is longer");
        (void)dbu::ui::MnemonicLetter(control.text);
        (void)dbu::ui::PrintableText(control.text);
    }
    return 0;
}
