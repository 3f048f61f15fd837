#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/ui/DialogCore.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/DialogView.h"

class QWidget;
class QMenu;

namespace dbu::ui {

// The window of one dialog: Esc, the close box, the system menu's keys (Alt+Space, Shift+F10,
// the Menu key) and a right click go to the core.
class QtDialogWindow : public QDialog {
public:
    explicit QtDialogWindow(DialogCore& core);
    void ShowSystemMenu(const QPoint& where);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DialogCore& m_core;
};

// A dialog template rendered as Qt widgets, one widget per control, placed in pixels
// from dialog units and the base units of the dialog's font.
class QtDialogView : public DialogView {
public:
    explicit QtDialogView(DialogCore& core);
    ~QtDialogView() override;

    void ControlChanged(int index) override;
    void CaptionChanged() override;
    void IconChanged() override;
    void SystemMenuChanged() override {}
    void FocusChanged() override;
    void RunModalLoop() override;
    void EndModalLoop() override;
    bool IsMinimised() const override;

    QDialog* Window() const { return m_pWindow.get(); }
    BaseUnits GetBaseUnits() const { return m_base; }

private:
    void MakeWidget(int index);
    int BuddyOf(int index) const;

    DialogCore& m_core;
    std::unique_ptr<QtDialogWindow> m_pWindow;
    std::vector<QWidget*> m_widgets;  // owned by the window
    BaseUnits m_base;
};

}  // namespace dbu::ui
