#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/clipboard/Clipboard.h"
#include "tests/ui/ClipboardSamples.h"

namespace {

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The process id that the clipboard's owner window carries; 0 when there is none.
pid_t ClipboardOwnerPid(xcb_connection_t* connection) {
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, Intern(connection, "CLIPBOARD")), nullptr);
    xcb_window_t window = owner ? owner->owner : 0;
    std::free(owner);
    if (window == 0) return 0;
    auto* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, Intern(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (property && xcb_get_property_value_length(property) == 4) pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(property)));
    std::free(property);
    return pid;
}

// Running, as opposed to gone or a zombie waiting to be reaped.
bool IsRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool WaitUntilGone(pid_t pid) {
    for (int i = 0; i < 1000 && IsRunning(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !IsRunning(pid);
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "No X display (DISPLAY is not set): the clipboard tests need the test command's Xvfb.";
        m_put = DBU_CLIPBOARD_PUT;
    }
    std::string m_put;
};

TEST_F(Clipboard, TextStillPastesAfterTheProgramEndedAndASecondOwnerEndsTheHelper) {
    for (const char* sample : {"script", "large"}) {
        EXPECT_EQ(RunCommand(m_put + " " + sample), "set\n") << sample;
        // The program has ended; the clipboard still holds the exact text.
        std::string pasted = RunCommand("xclip -o -selection clipboard");
        EXPECT_EQ(pasted.size(), ClipboardSample(sample).size()) << sample;
        EXPECT_TRUE(pasted == ClipboardSample(sample)) << sample;

        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        pid_t helper = ClipboardOwnerPid(connection);
        ASSERT_GT(helper, 0) << sample;
        EXPECT_TRUE(IsRunning(helper));
        // The helper's command line carries nothing of the text.
        std::ifstream cmdline("/proc/" + std::to_string(helper) + "/cmdline");
        std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        EXPECT_EQ(args.find("USE"), std::string::npos);
        EXPECT_EQ(args.find("INSERT"), std::string::npos);

        // Another program takes the clipboard: the helper ends.
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(connection, window, Intern(connection, "CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(connection);
        EXPECT_TRUE(WaitUntilGone(helper)) << sample;
        xcb_disconnect(connection);
    }
}

TEST_F(Clipboard, WithoutADisplayTheClipboardCannotBeOpened) {
    std::string saved = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    BOOL opened = OpenClipboard(nullptr);
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);  // not open: the caller keeps the block
    GlobalFree(block);
    EXPECT_FALSE(CloseClipboard());
}

TEST_F(Clipboard, OnlyPlainTextIsTaken) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // open already
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(SetClipboardData(13, block), nullptr);
    GlobalFree(block);
    EXPECT_TRUE(CloseClipboard());
}

}  // namespace
