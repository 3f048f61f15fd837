#include "platform/ui/DialogCore.h"

#include <algorithm>

#include "platform/afx/MessageBox.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/DialogView.h"

namespace dbu::ui {

DialogCore::DialogCore(DialogTemplate tmpl, CWnd* owner)
    : m_template(std::move(tmpl)), m_caption(m_template.caption), m_owner(owner) {
    for (const ControlTemplate& control : m_template.controls) {
        ControlState state;
        state.tmpl = control;
        state.text = control.text;
        m_controls.push_back(std::move(state));
    }
    if (m_template.systemMenu) m_systemMenu.push_back({SC_CLOSE, "&Close", false, false});
}

void DialogCore::Destroy() {
    m_owner = nullptr;
    m_view = nullptr;
}

int DialogCore::IndexOf(int id) const {
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].tmpl.id == id) return static_cast<int>(i);
    return -1;
}

std::string DialogCore::GetText(int index) const {
    if (index < 0) return m_caption;
    return Control(index).text;
}

void DialogCore::SetText(int index, std::string text) {
    if (!IsAlive()) return;
    if (index < 0) {
        m_caption = std::move(text);
        if (m_view) m_view->CaptionChanged();
        return;
    }
    m_controls.at(static_cast<std::size_t>(index)).text = std::move(text);
    Changed(index);
}

bool DialogCore::IsEnabled(int index) const {
    return index < 0 || Control(index).enabled;
}

void DialogCore::Enable(int index, bool enable) {
    if (!IsAlive() || index < 0) return;
    ControlState& control = m_controls.at(static_cast<std::size_t>(index));
    if (control.enabled == enable) return;
    control.enabled = enable;
    if (!enable && m_focus == index) m_focus = -1;
    Changed(index);
}

void DialogCore::SetFocus(int index) {
    if (!IsAlive()) return;
    m_focus = index;
    if (m_view) m_view->FocusChanged();
}

void DialogCore::AppendSystemMenu(MenuItem item) {
    if (!IsAlive()) return;
    m_systemMenu.push_back(std::move(item));
    if (m_view) m_view->SystemMenuChanged();
}

int DialogCore::EnableSystemMenuItem(UINT id, bool grayed) {
    for (MenuItem& item : m_systemMenu) {
        if (item.separator || item.id != id) continue;
        int previous = item.grayed ? MF_GRAYED : MF_ENABLED;
        item.grayed = grayed;
        if (m_view) m_view->SystemMenuChanged();
        return previous;
    }
    return -1;
}

bool DialogCore::IsSystemMenuItemGrayed(UINT id) const {
    return std::any_of(m_systemMenu.begin(), m_systemMenu.end(),
                       [id](const MenuItem& item) { return !item.separator && item.id == id && item.grayed; });
}

HICON DialogCore::SetIcon(HICON icon, bool big) {
    HICON& slot = big ? m_bigIcon : m_smallIcon;
    HICON previous = std::exchange(slot, std::move(icon));
    if (m_view) m_view->IconChanged();
    return previous;
}

bool DialogCore::IsMinimised() const {
    return m_view && m_view->IsMinimised();
}

LRESULT DialogCore::Dispatch(int index, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsAlive()) return 0;
    if (index >= 0)
        return ControlMessage(m_controls.at(static_cast<std::size_t>(index)), index, message, wParam, lParam);
    return m_owner->WindowProc(message, wParam, lParam);
}

LRESULT DialogCore::ControlMessage(ControlState& control, int index, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            // NOLINTNEXTLINE(performance-no-int-to-ptr): a window message carries its text in lParam
            SetText(index, lParam ? reinterpret_cast<const char*>(lParam) : "");
            return TRUE;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(control.text.size());
        case BM_GETCHECK:
            return control.check;
        case BM_SETCHECK:
            control.check = static_cast<int>(wParam);
            Changed(index);
            return 0;
        case PBM_SETPOS: {
            int previous = control.pos;
            control.pos = std::clamp(static_cast<int>(wParam), control.lower, std::max(control.lower, control.upper));
            Changed(index);
            return previous;
        }
        case PBM_DELTAPOS: {
            int previous = control.pos;
            control.pos =
                std::clamp(previous + static_cast<int>(wParam), control.lower, std::max(control.lower, control.upper));
            Changed(index);
            return previous;
        }
        case PBM_GETPOS:
            return control.pos;
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            LRESULT previous = MAKELPARAM(static_cast<WORD>(control.lower), static_cast<WORD>(control.upper));
            if (message == PBM_SETRANGE) {
                control.lower = LOWORD(static_cast<std::uintptr_t>(lParam));
                control.upper = HIWORD(static_cast<std::uintptr_t>(lParam));
            } else {
                control.lower = static_cast<int>(wParam);
                control.upper = static_cast<int>(lParam);
            }
            control.pos = std::clamp(control.pos, control.lower, std::max(control.lower, control.upper));
            Changed(index);
            return previous;
        }
        default:
            return 0;
    }
}

void DialogCore::UserEditedText(int index, std::string text) {
    if (!IsAlive() || index < 0) return;
    m_controls.at(static_cast<std::size_t>(index)).text = std::move(text);
}

void DialogCore::UserClickedCheckBox(int index, bool checked) {
    if (!IsAlive() || index < 0) return;
    m_controls.at(static_cast<std::size_t>(index)).check = checked ? BST_CHECKED : BST_UNCHECKED;
    Changed(index);
}

void DialogCore::UserCommand(int id) {
    Dispatch(-1, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(BN_CLICKED)), 0);
}

void DialogCore::UserSystemCommand(UINT id) {
    if (IsSystemMenuItemGrayed(id)) return;
    Dispatch(-1, WM_SYSCOMMAND, id, 0);
}

void DialogCore::End(INT_PTR result) {
    if (!IsAlive()) return;
    m_bEnded = true;
    m_nResult = result;
    if (m_view) m_view->EndModalLoop();
}

void DialogCore::Changed(int index) {
    if (m_view) m_view->ControlChanged(index);
}

}  // namespace dbu::ui
