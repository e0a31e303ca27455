#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The benchmark's view of an X server, from outside the programs it times: top-level windows
// found by caption and map state, pixels of a window read back, and pointer input sent through
// XTEST. Plain xcb, so that nothing of Qt runs on the watching side.
class XDisplayWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Placement {
        int rootX = 0;  // the client area's top-left corner on the screen
        int rootY = 0;
        int width = 0;  // the client area
        int height = 0;
    };

    // Connects to $DISPLAY; nullptr, with the reason, when that fails or XTEST is missing.
    static std::unique_ptr<XDisplayWatch> connect(std::string* error);
    ~XDisplayWatch();
    XDisplayWatch(const XDisplayWatch&) = delete;
    XDisplayWatch& operator=(const XDisplayWatch&) = delete;

    int screenWidth() const { return screen_->width_in_pixels; }
    int screenHeight() const { return screen_->height_in_pixels; }

    // True once a window manager has announced itself on the root window.
    bool waitForWindowManager(Clock::time_point deadline);

    // A top-level client window captioned exactly `caption` that is viewable (mapped, and its
    // frame too), made after this watch connected. Waits on the server's structure, visibility
    // and property events, and checks at least every millisecond besides.
    std::optional<xcb_window_t> waitViewable(const std::string& caption,
                                             Clock::time_point deadline);
    // The captions of the viewable top-level windows made since this watch connected.
    std::vector<std::string> viewableCaptions();
    // True once the window is no longer viewable or no longer exists.
    bool waitGone(xcb_window_t window, Clock::time_point deadline);

    std::optional<Placement> placement(xcb_window_t window);
    // One pixel column of the window, rows [top, top + rows), as the server holds it (4 bytes
    // a pixel at depth 24); empty when it cannot be read.
    std::vector<std::uint8_t> column(xcb_window_t window, int x, int top, int rows);
    // Polls the column until it equals `expected`; the time it first did.
    std::optional<Clock::time_point> waitColumn(xcb_window_t window, int x, int top,
                                                const std::vector<std::uint8_t>& expected,
                                                Clock::time_point deadline);

    void movePointer(int rootX, int rootY);
    // Button 1 pressed and released where the pointer is; returns once the server has them.
    void click();
    // Asks the window to close as its window manager's close box does (WM_DELETE_WINDOW).
    void requestClose(xcb_window_t window);
    // Handles whatever events have arrived, without waiting.
    void drainEvents();

private:
    struct Tracked {
        std::optional<std::string> caption;  // unknown until read, and again after a change
    };

    XDisplayWatch(xcb_connection_t* connection, xcb_screen_t* screen);
    xcb_atom_t atom(const char* name);
    void handle(xcb_generic_event_t* event);
    void track(xcb_window_t window);
    std::string captionOf(xcb_window_t window);
    bool viewable(xcb_window_t window);
    void waitForEvents(Clock::time_point until);
    void sync();

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    xcb_atom_t netWmName_ = XCB_NONE;
    xcb_atom_t utf8String_ = XCB_NONE;
    xcb_atom_t wmProtocols_ = XCB_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_NONE;
    xcb_atom_t supportingWmCheck_ = XCB_NONE;
    std::map<xcb_window_t, Tracked> windows_;
};
