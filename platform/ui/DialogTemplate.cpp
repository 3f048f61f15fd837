#include "platform/ui/DialogTemplate.h"

#include <pugixml.hpp>

#include <sstream>

#include "platform/win32/Resources.h"

namespace dbu::ui {

namespace {

bool HasWord(const std::string& words, const char* word) {
    std::istringstream in(words);
    std::string item;
    while (in >> item)
        if (item == word) return true;
    return false;
}

bool ParseKind(std::string_view name, ControlKind& kind) {
    if (name == "static")
        kind = ControlKind::Static;
    else if (name == "icon")
        kind = ControlKind::Icon;
    else if (name == "edit")
        kind = ControlKind::Edit;
    else if (name == "button")
        kind = ControlKind::PushButton;
    else if (name == "checkbox")
        kind = ControlKind::CheckBox;
    else if (name == "progress")
        kind = ControlKind::Progress;
    else
        return false;
    return true;
}

bool ReadRect(const pugi::xml_node& node, int& x, int& y, int& cx, int& cy) {
    for (const char* name : {"x", "y", "cx", "cy"})
        if (!node.attribute(name)) return false;
    x = node.attribute("x").as_int();
    y = node.attribute("y").as_int();
    cx = node.attribute("cx").as_int();
    cy = node.attribute("cy").as_int();
    return cx >= 0 && cy >= 0;
}

}  // namespace

bool ParseDialogTemplate(std::string_view xml, DialogTemplate& result, std::string& error) {
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error = std::string("the dialog template is not well-formed XML: ") + parsed.description();
        return false;
    }
    pugi::xml_node dialog = document.child("dialog");
    if (!dialog) {
        error = "the dialog template has no dialog element";
        return false;
    }
    DialogTemplate out;
    out.id = dialog.attribute("id").as_int();
    out.caption = dialog.attribute("caption").as_string();
    out.cx = dialog.attribute("cx").as_int();
    out.cy = dialog.attribute("cy").as_int();
    out.fontFace = dialog.attribute("font").as_string("MS Shell Dlg");
    out.pointSize = dialog.attribute("size").as_int(8);
    std::string style = dialog.attribute("style").as_string();
    out.captionBar = HasWord(style, "caption");
    out.systemMenu = HasWord(style, "sysmenu");
    out.modalFrame = HasWord(style, "modalframe");
    out.appWindow = HasWord(style, "appwindow");
    if (out.cx <= 0 || out.cy <= 0 || out.pointSize <= 0) {
        error = "the dialog template has no size or font size";
        return false;
    }
    for (pugi::xml_node node : dialog.children("control")) {
        ControlTemplate control;
        if (!ParseKind(node.attribute("kind").as_string(), control.kind)) {
            error = std::string("the dialog template has a control of unknown kind \"") +
                    node.attribute("kind").as_string() + "\"";
            return false;
        }
        if (!ReadRect(node, control.x, control.y, control.cx, control.cy)) {
            error = "a control of the dialog template has no position or size";
            return false;
        }
        control.id = node.attribute("id").as_int(-1);
        control.text = node.attribute("text").as_string();
        control.iconId = node.attribute("icon").as_int(0);
        std::string controlStyle = node.attribute("style").as_string();
        control.defaultButton = HasWord(controlStyle, "default");
        control.centred = HasWord(controlStyle, "center");
        control.noPrefix = HasWord(controlStyle, "noprefix");
        control.password = HasWord(controlStyle, "password");
        control.autoHScroll = HasWord(controlStyle, "autohscroll");
        control.border = HasWord(controlStyle, "border");
        control.tabStop = HasWord(controlStyle, "tabstop");
        out.controls.push_back(std::move(control));
    }
    result = std::move(out);
    return true;
}

bool LoadDialogTemplate(int id, DialogTemplate& result, std::string& error) {
    std::optional<std::string_view> bytes = dbu::FindResourceBytes("DIALOG", id);
    if (!bytes) {
        error = "the program has no dialog template " + std::to_string(id);
        return false;
    }
    return ParseDialogTemplate(*bytes, result, error);
}

}  // namespace dbu::ui
