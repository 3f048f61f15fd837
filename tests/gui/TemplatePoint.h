#pragma once

#include <optional>
#include <string>

#include "platform/ui/DialogTemplate.h"

namespace gui {

struct Point {
    int x = 0;
    int y = 0;
};

// Where the middle of a control is in a dialog shown at that size: the program's own template
// says where the control lies in dialog units, and the window keeps the template's proportions.
// Nothing when the template or the control is not there.
inline std::optional<Point> ControlCentre(int dialogId, int controlId, int windowWidth, int windowHeight) {
    dbu::ui::DialogTemplate dialog;
    std::string error;
    if (!dbu::ui::LoadDialogTemplate(dialogId, dialog, error) || dialog.cx <= 0 || dialog.cy <= 0) return std::nullopt;
    for (const dbu::ui::ControlTemplate& control : dialog.controls) {
        if (control.id != controlId) continue;
        return Point{(2 * control.x + control.cx) * windowWidth / (2 * dialog.cx),
                     (2 * control.y + control.cy) * windowHeight / (2 * dialog.cy)};
    }
    return std::nullopt;
}

}  // namespace gui
