#include "platform/afx/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/afx/CString.h"

namespace {

std::mutex g_mutex;

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

std::string& AppName() {
    static std::string name;
    return name;
}

int WriteToStderr(const char* text, const char* caption, UINT type) {
    std::fprintf(stderr, "%s: %s\n", caption, text ? text : "");
    return AfxDefaultMessageBoxAnswer(type);
}

}  // namespace

MessageBoxHandler AfxSetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int AfxDefaultMessageBoxAnswer(UINT type) {
    bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2;
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
            return second ? IDNO : IDYES;
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        default:
            return IDOK;
    }
}

void AfxSetAppName(const char* name) {
    std::lock_guard lock(g_mutex);
    AppName() = name ? name : "";
}

const char* AfxGetAppName() {
    std::lock_guard lock(g_mutex);
    return AppName().c_str();
}

int AfxMessageBox(const char* text, UINT type, UINT) {
    MessageBoxHandler handler;
    std::string caption;
    {
        std::lock_guard lock(g_mutex);
        handler = Handler();
        caption = AppName();
    }
    if (handler) return handler(text, caption.c_str(), type);
    return WriteToStderr(text, caption.c_str(), type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT) {
    CString text;
    text.LoadString(stringId);
    return AfxMessageBox(text.GetString(), type);
}
