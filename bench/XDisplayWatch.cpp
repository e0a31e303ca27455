/*
 * Watches and drives top-level windows over one xcb connection. The constructor selects
 * substructure events on the root, so that a child created afterwards enters windows_ through
 * handle and track. waitViewable and waitGone drain the events, ask the server for the map state,
 * and sleep in ppoll until something arrives or the recheck interval ends. Captions are cached in
 * windows_ and dropped when a name property changes. Pointer input and close requests end in sync,
 * a round trip that shows the server has processed them.
 */
#include "XDisplayWatch.h"

#include <poll.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

using Clock = XDisplayWatch::Clock;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves them to the caller to free. A null reply is fine
// here, since unique_ptr does not run its deleter on null.
template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// Longest sleep between two looks at the window state. It is needed because waiting for a reply
// can already move events from the socket into xcb's own queue, where ppoll does not see them.
constexpr auto kRecheck = std::chrono::milliseconds(1);
constexpr auto kPixelPoll = std::chrono::microseconds(500);

}  // namespace

std::unique_ptr<XDisplayWatch> XDisplayWatch::connect(std::string* error) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so the error state is what tells, and the
    // failed connection still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (error) *error = "cannot connect to the X server named by DISPLAY";
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen number comes from the display name: for ":0.1" it is 1, so the iterator advances
    // once.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    // This reply belongs to xcb's extension cache and must not be freed, hence no owned() around
    // it.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        xcb_disconnect(connection);
        if (error) *error = "the X server has no XTEST extension";
        return nullptr;
    }
    return std::unique_ptr<XDisplayWatch>(new XDisplayWatch(connection, it.data));
}

XDisplayWatch::XDisplayWatch(xcb_connection_t* connection, xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {
    // The atoms come before the event selection, because handle compares property events with
    // netWmName_.
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
    wmProtocols_ = atom("WM_PROTOCOLS");
    wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
    supportingWmCheck_ = atom("_NET_SUPPORTING_WM_CHECK");
    // Structure events of the root's children: every new top-level window announces itself.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    // Once this returns, the selection is in force on the server, so a program started after
    // connect() cannot create its window unnoticed.
    sync();
}

XDisplayWatch::~XDisplayWatch() { xcb_disconnect(connection_); }

// The 0 lets the server create an atom that does not exist yet, so XCB_NONE comes back only when
// the request itself fails.
xcb_atom_t XDisplayWatch::atom(const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The server handles one connection's requests in order, so the answer to this cheap query proves
// that those sent before it were processed. Waiting for it also flushes xcb's output buffer.
void XDisplayWatch::sync() {
    auto reply =
        owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XDisplayWatch::waitForWindowManager(Clock::time_point deadline) {
    for (;;) {
        auto reply = owned(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, screen_->root, supportingWmCheck_, XCB_ATOM_WINDOW,
                             0, 1),
            nullptr));
        // Looking before testing the deadline gives even an expired deadline one real check.
        if (reply && xcb_get_property_value_length(reply.get()) > 0) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XDisplayWatch::track(xcb_window_t window) {
    // Its own map, unmap, destroy and property events, also once it is reparented into a frame.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_PROPERTY_CHANGE |
                               XCB_EVENT_MASK_VISIBILITY_CHANGE;
    // The selection goes out before any caption is read, so a name change after that read raises
    // an event and clears the cached value.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    windows_[window] = Tracked{};
}

void XDisplayWatch::handle(xcb_generic_event_t* event) {
    // The top bit only marks events sent by another client with SendEvent; masking it off treats
    // them like the server's own.
    switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == screen_->root) track(created->window);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // A destroyed window may be reported twice, through the root's selection and through
            // its own; the second erase finds nothing.
            windows_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (changed->atom == XCB_ATOM_WM_NAME || changed->atom == netWmName_) {
                const auto it = windows_.find(changed->window);
                // Only forgotten here; the next caller that needs the caption pays for the round
                // trip.
                if (it != windows_.end()) it->second.caption.reset();
            }
            break;
        }
        default:
            break;  // errors (a window gone meanwhile) and the rest: the next check sees them
    }
}

void XDisplayWatch::drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
    }
}

// May return early, on an event or a signal, so callers loop and check again. A wait of 1 ms
// becomes 0 s and 1000000 ns.
void XDisplayWatch::waitForEvents(Clock::time_point until) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ppoll(&fd, 1, &timeout, nullptr);
}

// Prefers the UTF-8 name and falls back to WM_NAME of any type. The 256 counts four-byte units, so
// at most 1024 bytes are read. A window without a name, or already gone, gives an empty string.
std::string XDisplayWatch::captionOf(xcb_window_t window) {
    for (const auto& [property, type] : {std::pair{netWmName_, utf8String_},
                                         std::pair{xcb_atom_t(XCB_ATOM_WM_NAME),
                                                   xcb_atom_t(XCB_GET_PROPERTY_TYPE_ANY)}}) {
        auto reply = owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 256),
            nullptr));
        if (!reply) continue;
        const int length = xcb_get_property_value_length(reply.get());
        if (length > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<std::size_t>(length));
    }
    return {};
}

// Viewable means that the window and all its ancestors are mapped. A window that is gone yields no
// reply and counts as not viewable.
bool XDisplayWatch::viewable(xcb_window_t window) {
    auto reply = owned(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<xcb_window_t> XDisplayWatch::waitViewable(const std::string& caption,
                                                        Clock::time_point deadline) {
    for (;;) {
        drainEvents();
        for (auto& [window, tracked] : windows_) {
            if (!tracked.caption) tracked.caption = captionOf(window);
            // Comparing the cached caption first saves the map state's round trip for other
            // windows. If several match, the lowest window id wins, as the map is ordered by id.
            if (*tracked.caption == caption && viewable(window)) return window;
        }
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        waitForEvents(std::min(now + kRecheck, deadline));
    }
}

std::vector<std::string> XDisplayWatch::viewableCaptions() {
    drainEvents();
    std::vector<std::string> captions;
    for (auto& [window, tracked] : windows_) {
        if (!viewable(window)) continue;
        if (!tracked.caption) tracked.caption = captionOf(window);
        if (!tracked.caption->empty()) captions.push_back(*tracked.caption);
    }
    return captions;
}

bool XDisplayWatch::waitGone(xcb_window_t window, Clock::time_point deadline) {
    for (;;) {
        drainEvents();
        // A window missing from windows_, whether destroyed or not tracked by this watch, counts
        // as gone at once.
        if (!windows_.count(window) || !viewable(window)) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        waitForEvents(std::min(now + kRecheck, deadline));
    }
}

std::optional<XDisplayWatch::Placement> XDisplayWatch::placement(xcb_window_t window) {
    auto geometry = owned(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return std::nullopt;
    // The geometry's own x and y are relative to the parent, which is the frame once a window
    // manager has reparented the window, so the client's (0, 0) is translated to the root instead.
    auto origin = owned(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0),
        nullptr));
    if (!origin) return std::nullopt;
    return Placement{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

std::vector<std::uint8_t> XDisplayWatch::column(xcb_window_t window, int x, int top, int rows) {
    if (rows <= 0) return {};
    auto reply = owned(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                      static_cast<int16_t>(top), 1, static_cast<uint16_t>(rows), ~0u),
        nullptr));
    // The server refuses the read with an error when, for instance, the window is not viewable,
    // which ends here as an empty column.
    if (!reply) return {};
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    return std::vector<std::uint8_t>(data, data + xcb_get_image_data_length(reply.get()));
}

std::optional<Clock::time_point> XDisplayWatch::waitColumn(
    xcb_window_t window, int x, int top, const std::vector<std::uint8_t>& expected,
    Clock::time_point deadline) {
    // Four bytes a pixel: 1600 expected bytes make 400 rows. An empty `expected` asks for no rows
    // and matches at once.
    const int rows = static_cast<int>(expected.size() / 4);
    for (;;) {
        if (column(window, x, top, rows) == expected) return Clock::now();
        // Keeps windows_ current and the event queue short during a long wait.
        drainEvents();
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPixelPoll);
    }
}

void XDisplayWatch::movePointer(int rootX, int rootY) {
    // Detail 0 makes the motion absolute, in root coordinates.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                        static_cast<int16_t>(rootX), static_cast<int16_t>(rootY), 0);
    sync();
}

void XDisplayWatch::click() {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XDisplayWatch::requestClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmProtocols_;
    message.data.data32[0] = wmDeleteWindow_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    sync();
}
