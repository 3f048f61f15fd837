// The clipboard's keeper: reads the text from stdin, takes the X clipboard, reports
// "owner <pid>" on stdout, and serves the text until another program takes the clipboard.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/UniqueFd.h"

namespace {

// Larger texts go in pieces (the INCR protocol), as receivers expect.
constexpr std::size_t kChunk = 256 * 1024;
// A receiver takes each piece as soon as it has it; one that has not for this long has
// stopped (hung, or gone in a way the server did not tell), and its transfer is dropped.
constexpr long long kStallMs = 60000;

long long MillisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::size_t offset;
    long long lastActivity;
};

class Owner {
public:
    Owner(xcb_connection_t* connection, xcb_screen_t* screen, std::string text)
        : m_connection(connection), m_text(std::move(text)) {
        m_window = xcb_generate_id(connection);
        uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        m_clipboard = Intern(connection, "CLIPBOARD");
        m_targets = Intern(connection, "TARGETS");
        m_timestampAtom = Intern(connection, "TIMESTAMP");
        m_utf8 = Intern(connection, "UTF8_STRING");
        m_textAtom = Intern(connection, "TEXT");
        m_plain = Intern(connection, "text/plain");
        m_plainUtf8 = Intern(connection, "text/plain;charset=utf-8");
        m_incr = Intern(connection, "INCR");
        // Lets others find the process that keeps the clipboard.
        uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, Intern(connection, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }

    // Takes the clipboard at a real server time, as the protocol asks.
    bool TakeClipboard() {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            bool got = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
            if (got) m_time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (got) break;
        }
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, m_time);
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
        bool owned = reply && reply->owner == m_window;
        std::free(reply);
        return owned;
    }

    // Serves requests until the clipboard is taken and every transfer has ended or been
    // dropped.
    void Serve() {
        const int fd = xcb_get_file_descriptor(m_connection);
        while (!(m_bLost && m_transfers.empty())) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (event == nullptr) {
                if (xcb_connection_has_error(m_connection) != 0) return;  // the display went away
                DropStalledTransfers();
                xcb_flush(m_connection);
                if (m_bLost && m_transfers.empty()) return;
                pollfd ready = {fd, POLLIN, 0};
                if (poll(&ready, 1, MillisecondsToNextStall()) < 0 && errno != EINTR) return;
                continue;
            }
            switch (event->response_type & 0x7F) {
                case 0: {  // an error: a requestor's window that is gone
                    auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
                    if (error->error_code == XCB_WINDOW) DropTransfersTo(error->resource_id);
                    break;
                }
                case XCB_DESTROY_NOTIFY:
                    DropTransfersTo(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                    break;
                case XCB_SELECTION_REQUEST:
                    Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                    break;
                case XCB_SELECTION_CLEAR:
                    m_bLost = true;
                    break;
                case XCB_PROPERTY_NOTIFY:
                    Continue(*reinterpret_cast<xcb_property_notify_event_t*>(event));
                    break;
                default:
                    break;
            }
            std::free(event);
            xcb_flush(m_connection);
        }
    }

private:
    void StopWatching(xcb_window_t requestor) {
        for (const Transfer& transfer : m_transfers)
            if (transfer.requestor == requestor) return;  // another transfer to it goes on
        uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &none);
    }

    // Its window is gone: nobody takes the rest, and its id may soon name another window.
    void DropTransfersTo(xcb_window_t requestor) {
        m_transfers.remove_if([requestor](const Transfer& transfer) { return transfer.requestor == requestor; });
    }

    void DropStalledTransfers() {
        long long now = MillisecondsNow();
        std::vector<xcb_window_t> stalled;
        for (const Transfer& transfer : m_transfers)
            if (now - transfer.lastActivity >= kStallMs) stalled.push_back(transfer.requestor);
        m_transfers.remove_if([now](const Transfer& transfer) { return now - transfer.lastActivity >= kStallMs; });
        for (xcb_window_t requestor : stalled) StopWatching(requestor);
    }

    // How long the loop may wait for the X server: until the next transfer would stall.
    int MillisecondsToNextStall() const {
        if (m_transfers.empty()) return -1;
        long long oldest = m_transfers.front().lastActivity;
        for (const Transfer& transfer : m_transfers) oldest = std::min(oldest, transfer.lastActivity);
        return static_cast<int>(std::clamp(oldest + kStallMs - MillisecondsNow(), 0LL, kStallMs));
    }

    bool IsTextTarget(xcb_atom_t target) const {
        return target == m_utf8 || target == XCB_ATOM_STRING || target == m_textAtom || target == m_plain ||
               target == m_plainUtf8;
    }

    void Answer(const xcb_selection_request_event_t& request) {
        xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : static_cast<xcb_atom_t>(request.property);
        if (request.selection != m_clipboard || m_bLost) {
            property = XCB_ATOM_NONE;
        } else if (request.target == m_targets) {
            xcb_atom_t targets[] = {m_targets,  m_timestampAtom, m_utf8,     XCB_ATOM_STRING,
                                    m_textAtom, m_plain,         m_plainUtf8};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                sizeof targets / sizeof targets[0], targets);
        } else if (request.target == m_timestampAtom) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32,
                                1, &m_time);
        } else if (IsTextTarget(request.target)) {
            xcb_atom_t type = request.target == m_textAtom ? static_cast<xcb_atom_t>(XCB_ATOM_STRING) : request.target;
            if (m_text.size() <= kChunk) {
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                    static_cast<uint32_t>(m_text.size()), m_text.data());
            } else {
                // Its deletions drive the transfer; its end tells that nobody takes the rest.
                uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(m_connection, request.requestor, XCB_CW_EVENT_MASK, &mask);
                uint32_t size = static_cast<uint32_t>(m_text.size());
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, m_incr, 32, 1,
                                    &size);
                m_transfers.push_back({request.requestor, property, type, 0, MillisecondsNow()});
            }
        } else {
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
    }

    // The receiver deleted the last piece: send the next, and an empty one at the end.
    void Continue(const xcb_property_notify_event_t& event) {
        if (event.state != XCB_PROPERTY_DELETE) return;
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->requestor != event.window || it->property != event.atom) continue;
            std::size_t size = std::min(kChunk, m_text.size() - it->offset);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                static_cast<uint32_t>(size), m_text.data() + it->offset);
            it->offset += size;
            it->lastActivity = MillisecondsNow();
            if (size == 0) {
                xcb_window_t requestor = it->requestor;
                m_transfers.erase(it);
                StopWatching(requestor);
            }
            return;
        }
    }

    xcb_connection_t* m_connection;
    std::string m_text;
    xcb_window_t m_window = 0;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    xcb_atom_t m_clipboard, m_targets, m_timestampAtom, m_utf8, m_textAtom, m_plain, m_plainUtf8, m_incr;
    std::list<Transfer> m_transfers;
    bool m_bLost = false;
};

void Report(const std::string& line) {
    [[maybe_unused]] ssize_t n = write(1, line.data(), line.size());
}

}  // namespace

int main() {
    std::string text;
    if (!dbu::ReadAll(0, text)) return 1;
    // Detach: the starter ends here, the owner lives on in its own session.
    pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) _exit(0);
    setsid();
    int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd >= 0) dup2(nullFd, 0);
    if (chdir("/") != 0) return 1;

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        Report("refused no display\n");
        xcb_disconnect(connection);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    int status = 1;
    {
        Owner owner(connection, screens.data, std::move(text));
        if (owner.TakeClipboard()) {
            Report("owner " + std::to_string(getpid()) + "\n");
            if (nullFd >= 0) dup2(nullFd, 1);
            owner.Serve();
            status = 0;
        } else {
            Report("refused not owner\n");
        }
    }
    xcb_disconnect(connection);
    return status;
}
