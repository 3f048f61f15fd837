#include <gtest/gtest.h>
#include <poll.h>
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
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The process id that the clipboard's owner window carries; 0 when there is none.
pid_t ClipboardOwnerPid(xcb_connection_t* connection) {
    auto* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, Intern(connection, "CLIPBOARD")), nullptr);
    xcb_window_t window = owner ? owner->owner : 0;
    std::free(owner);
    if (window == 0) return 0;
    auto* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, Intern(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = 0;
    if (property && xcb_get_property_value_length(property) == 4)
        pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(property)));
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

// Takes the clipboard with a window of its own, as another program does.
void TakeClipboard(xcb_connection_t* connection) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_set_selection_owner(connection, window, Intern(connection, "CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

// A program that pastes a text large enough to come in pieces, and goes away (its
// connection, and so its window, ends) after taking some of them.
class PasterThatGoesAway {
public:
    PasterThatGoesAway() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        m_property = Intern(m_connection, "DBU_PASTED");
        m_incr = Intern(m_connection, "INCR");
    }
    ~PasterThatGoesAway() { GoAway(); }

    // Asks for the text; true when the owner answers that it comes in pieces.
    bool Ask() {
        xcb_convert_selection(m_connection, m_window, Intern(m_connection, "CLIPBOARD"),
                              Intern(m_connection, "UTF8_STRING"), m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        if (!WaitFor(XCB_SELECTION_NOTIFY, 0)) return false;
        return PropertyType() == m_incr;
    }
    // Deletes what is there (the announcement or a piece), as receivers do to ask for the
    // next piece, and waits until it has come; true for a piece with text in it.
    bool TakePiece() {
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
        return WaitFor(XCB_PROPERTY_NOTIFY, XCB_PROPERTY_NEW_VALUE) && PropertyLength() > 0;
    }
    void GoAway() {
        if (m_connection != nullptr) xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

private:
    bool WaitFor(uint8_t type, uint8_t propertyState) {
        for (;;) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (event == nullptr) {
                pollfd fd = {xcb_get_file_descriptor(m_connection), POLLIN, 0};
                if (poll(&fd, 1, 20000) <= 0) return false;
                continue;
            }
            bool match = (event->response_type & 0x7F) == type;
            if (match && type == XCB_PROPERTY_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                match = notify->atom == m_property && notify->state == propertyState;
            }
            std::free(event);
            if (match) return true;
        }
    }
    xcb_get_property_reply_t* Property() {
        return xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    }
    xcb_atom_t PropertyType() {
        xcb_get_property_reply_t* reply = Property();
        xcb_atom_t type = reply ? reply->type : 0;
        std::free(reply);
        return type;
    }
    int PropertyLength() {
        xcb_get_property_reply_t* reply = Property();
        int length = reply ? xcb_get_property_value_length(reply) : -1;
        std::free(reply);
        return length;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_property = 0;
    xcb_atom_t m_incr = 0;
};

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay())
            GTEST_SKIP() << "No X display (DISPLAY is not set): the clipboard tests need the test command's Xvfb.";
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
        TakeClipboard(connection);
        EXPECT_TRUE(WaitUntilGone(helper)) << sample;
        xcb_disconnect(connection);
    }
}

TEST_F(Clipboard, APasterThatGoesAwayInTheMiddleLeavesNoTransferBehind) {
    // How many pieces it took before it went away; 0: it went away after the announcement.
    for (int pieces : {0, 1, 3}) {
        ASSERT_EQ(RunCommand(m_put + " large"), "set\n");
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        pid_t helper = ClipboardOwnerPid(connection);
        ASSERT_GT(helper, 0);
        {
            PasterThatGoesAway paster;
            ASSERT_TRUE(paster.Ask()) << pieces;
            for (int i = 0; i < pieces; ++i) ASSERT_TRUE(paster.TakePiece()) << pieces << " piece " << i;
        }
        // Others still paste the whole text.
        EXPECT_TRUE(RunCommand("xclip -o -selection clipboard") == ClipboardSample("large")) << pieces;
        // The unfinished transfer was dropped: losing the clipboard ends the helper.
        TakeClipboard(connection);
        EXPECT_TRUE(WaitUntilGone(helper)) << pieces;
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
