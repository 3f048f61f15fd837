#include "platform/ui/FrontEnd.h"

#include <atomic>
#include <string>

#include "platform/afx/MessageBox.h"
#include "platform/ui/MessageBoxHook.h"

namespace dbu::ui {

namespace {

std::atomic<FrontEnd*> g_frontEnd{nullptr};

}  // namespace

FrontEnd* GetFrontEnd() {
    return g_frontEnd.load();
}

FrontEndScope::FrontEndScope(FrontEnd& frontEnd) : m_pPrevious(g_frontEnd.exchange(&frontEnd)) {
    AfxSetMessageBoxHandler(
        [](const char* text, const char* caption, UINT type) { return ShowMessageBox(text, caption, type); });
}

FrontEndScope::~FrontEndScope() {
    g_frontEnd.store(m_pPrevious);
    if (m_pPrevious == nullptr) AfxSetMessageBoxHandler(nullptr);
}

int ShowMessageBox(const char* text, const char* caption, UINT type) {
    int answer = 0;
    if (detail::TakePushedAnswer(text, caption, type, answer)) return answer;
    FrontEnd* frontEnd = GetFrontEnd();
    if (frontEnd == nullptr) {
        answer = AfxDefaultMessageBoxAnswer(type);
    } else {
        std::string textCopy = text ? text : "";
        std::string captionCopy = caption ? caption : "";
        answer = RunOnUiThread([&] { return frontEnd->ShowMessageBox(textCopy.c_str(), captionCopy.c_str(), type); });
    }
    detail::RecordAnswer(answer);
    return answer;
}

void DismissMessageBoxes() {
    FrontEnd* frontEnd = GetFrontEnd();
    if (frontEnd != nullptr) RunOnUiThread([frontEnd] { frontEnd->DismissMessageBoxes(); });
}

}  // namespace dbu::ui
