#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbu::ui {

enum class ControlKind { Static, Icon, Edit, PushButton, CheckBox, Progress };

// One control of a dialog template; position and size in dialog units.
struct ControlTemplate {
    int id = -1;  // -1: a static that no code reaches
    ControlKind kind = ControlKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    bool defaultButton = false;
    bool centred = false;
    bool noPrefix = false;  // "&" is shown as it is
    bool password = false;
    bool autoHScroll = false;
    bool border = false;
    bool tabStop = false;
    int iconId = 0;
};

// A dialog as data; both front ends render it. Controls are in tab order.
struct DialogTemplate {
    int id = 0;
    std::string caption;
    int cx = 0, cy = 0;
    std::string fontFace;
    int pointSize = 8;
    bool captionBar = true;
    bool systemMenu = false;
    bool modalFrame = false;
    bool appWindow = false;  // shown in the task bar
    std::vector<ControlTemplate> controls;
};

// Parses a template's XML; false with a reason when the data do not describe a dialog.
bool ParseDialogTemplate(std::string_view xml, DialogTemplate& result, std::string& error);

// The compiled-in template of that id; false with a reason when there is none or it is malformed.
bool LoadDialogTemplate(int id, DialogTemplate& result, std::string& error);

}  // namespace dbu::ui
