#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Messages.h"

class CWnd;

namespace dbu::ui {

class DialogView;

// The state of one control of an open dialog.
struct ControlState {
    ControlTemplate tmpl;
    std::string text;
    bool enabled = true;
    int check = BST_UNCHECKED;
    int pos = 0;
    int lower = 0;
    int upper = 100;
};

struct MenuItem {
    UINT id = 0;
    std::string text;
    bool separator = false;
    bool grayed = false;
};

// One open dialog window: what both front ends show and what program code reaches by id.
// Lives as long as a handle points to it; once destroyed, every call on it does nothing.
// Touched only on the UI thread.
class DialogCore {
public:
    DialogCore(DialogTemplate tmpl, CWnd* owner);

    const DialogTemplate& Template() const { return m_template; }
    bool IsAlive() const { return m_owner != nullptr; }
    void Destroy();

    void AttachView(DialogView* view) { m_view = view; }

    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    const ControlState& Control(int index) const { return m_controls.at(static_cast<std::size_t>(index)); }
    int IndexOf(int id) const;  // -1 when no control has the id

    // Index -1 is the dialog itself.
    std::string GetText(int index) const;
    void SetText(int index, std::string text);
    bool IsEnabled(int index) const;
    void Enable(int index, bool enable);
    void SetFocus(int index);
    int Focus() const { return m_focus; }

    const std::vector<MenuItem>& SystemMenu() const { return m_systemMenu; }
    void AppendSystemMenu(MenuItem item);
    // The previous state (MF_ENABLED or MF_GRAYED), or -1 when the menu has no such entry.
    int EnableSystemMenuItem(UINT id, bool grayed);
    bool IsSystemMenuItemGrayed(UINT id) const;

    HICON GetIcon(bool big) const { return big ? m_bigIcon : m_smallIcon; }
    HICON SetIcon(HICON icon, bool big);
    bool IsMinimised() const;

    // A window message to the dialog (index -1) or to one of its controls.
    LRESULT Dispatch(int index, UINT message, WPARAM wParam, LPARAM lParam);

    // What the user did, as the front end reports it.
    void UserEditedText(int index, std::string text);
    void UserClickedCheckBox(int index, bool checked);
    void UserCommand(int id);         // a push button or check box: WM_COMMAND, BN_CLICKED
    void UserSystemCommand(UINT id);  // an entry of the system menu, or the close box

    void End(INT_PTR result);
    bool HasEnded() const { return m_bEnded; }
    INT_PTR Result() const { return m_nResult; }

    // Work of the dialog's own runs to its end unattended (a front end that cannot ask lets it
    // finish instead of answering Cancel).
    void SetWorkUnderWay(bool underWay) { m_bWorkUnderWay = underWay; }
    bool WorkUnderWay() const { return m_bWorkUnderWay; }

    // The front end gave the dialog its answer itself, nobody being there to ask.
    void SetAnsweredByNobody() { m_bAnsweredByNobody = true; }
    bool AnsweredByNobody() const { return m_bAnsweredByNobody; }

private:
    LRESULT ControlMessage(ControlState& control, int index, UINT message, WPARAM wParam, LPARAM lParam);
    void Changed(int index);

    DialogTemplate m_template;
    std::vector<ControlState> m_controls;
    std::string m_caption;
    std::vector<MenuItem> m_systemMenu;
    HICON m_bigIcon;
    HICON m_smallIcon;
    int m_focus = -1;
    CWnd* m_owner;
    DialogView* m_view = nullptr;
    bool m_bEnded = false;
    bool m_bWorkUnderWay = false;
    bool m_bAnsweredByNobody = false;
    INT_PTR m_nResult = 0;
};

}  // namespace dbu::ui

// A window: a dialog (index -1) or one of its controls. Null when it points nowhere.
class HWND {
public:
    HWND() = default;
    HWND(std::nullptr_t) {}
    HWND(std::shared_ptr<dbu::ui::DialogCore> core, int index) : m_pCore(std::move(core)), m_nIndex(index) {}

    explicit operator bool() const { return m_pCore != nullptr; }
    dbu::ui::DialogCore* Core() const { return m_pCore.get(); }
    const std::shared_ptr<dbu::ui::DialogCore>& SharedCore() const { return m_pCore; }
    int Index() const { return m_nIndex; }
    bool IsLive() const { return m_pCore && m_pCore->IsAlive(); }

    friend bool operator==(const HWND& a, const HWND& b) { return a.m_pCore == b.m_pCore && a.m_nIndex == b.m_nIndex; }

private:
    std::shared_ptr<dbu::ui::DialogCore> m_pCore;
    int m_nIndex = -1;
};
