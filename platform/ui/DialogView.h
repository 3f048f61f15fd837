#pragma once

namespace dbu::ui {

// What a front end shows of one open dialog. The dialog's state lives in its DialogCore;
// the core tells the view what changed, and the view feeds user input back into the core.
// Every call happens on the UI thread.
class DialogView {
public:
    virtual ~DialogView() = default;
    virtual void ControlChanged(int index) = 0;
    virtual void CaptionChanged() = 0;
    virtual void IconChanged() = 0;
    virtual void SystemMenuChanged() = 0;
    virtual void FocusChanged() = 0;
    // Shows the dialog and returns once the core has ended.
    virtual void RunModalLoop() = 0;
    virtual void EndModalLoop() = 0;
    virtual bool IsMinimised() const { return false; }
};

}  // namespace dbu::ui
