// The presenter's link to an X server, in plain types: top-level windows that show pixels,
// hints for the window manager, and the input read from the server. Xlib stays inside this
// module (its names clash with the toolbox's), so the rest of the presenter never sees it.
//
// Every window keeps its pixels in a server-side pixmap that is also its background, so the
// server repaints exposed parts by itself and nothing has to answer expose events. Pixels go
// to the pixmap through MIT shared memory when the server offers it, else through the
// connection; they come in as the toolbox's 32-bit xRGB rows.
//
// X errors never end the process: protocol errors are counted and ignored, and when the
// connection breaks every later call does nothing (Broken() tells).
#pragma once

#include "toolbox/PointerShape.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fv::x11 {

using WindowId = uint32_t;

// What the window manager is told a window is for.
enum class WindowRole { Normal, Dialog, Utility, Tooltip, PopupMenu };

struct WindowHints {
    WindowRole role = WindowRole::Normal;
    bool modal = false;
    bool closable = true;
    WindowId transientFor = 0; // 0: none
};

// One input event of a window, in the window's coordinates.
struct InputEvent {
    enum class Kind : uint8_t {
        ButtonDown,
        ButtonUp,
        Motion,
        KeyDown,
        KeyUp,
        FocusGained,
        FocusLost,
        CloseRequest,
    };
    Kind kind = Kind::Motion;
    WindowId window = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t button = 0;  // 1 left, 2 middle, 3 right, 4 and 5 the wheel
    uint32_t state = 0;   // the X modifier and button mask before the event
    uint32_t keysym = 0;  // key events
    uint32_t keycode = 0; // key events
    uint32_t time = 0;    // server time in milliseconds
    std::string text;     // key press: the characters the key gives, UTF-8
};

// Bits of `state`, as X defines them.
enum : uint32_t {
    kShiftMask = 1u << 0,
    kLockMask = 1u << 1,
    kControlMask = 1u << 2,
    kMod1Mask = 1u << 3, // Alt
    kMod4Mask = 1u << 6, // Super
    kButton1Mask = 1u << 8,
    kButton3Mask = 1u << 10,
};

class Connection {
public:
    // Connects to the display `name` (null: $DISPLAY). Null, with the reason in `why`, when
    // no server answers.
    static std::unique_ptr<Connection> Open(const char* name, std::string* why = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int ScreenWidth() const;
    int ScreenHeight() const;
    bool SharedMemory() const;
    // True once the connection to the server is lost.
    bool Broken() const;
    // Protocol errors the server reported for this connection so far.
    uint64_t ErrorCount() const;

    // An unmapped top-level window whose pixels start white; 0 on failure. An override-redirect
    // window (a menu, a help tag) is placed and stacked by us alone, without a frame of the
    // window manager's.
    WindowId CreateWindow(int x, int y, int width, int height, bool overrideRedirect = false);
    void DestroyWindow(WindowId window);
    void SetTitle(WindowId window, const std::string& utf8);
    void SetHints(WindowId window, const WindowHints& hints);
    void Map(WindowId window);
    void Unmap(WindowId window);
    void Move(WindowId window, int x, int y);
    // New pixels (white) of the new size; the caller puts the content again.
    void Resize(WindowId window, int width, int height);
    // Stacks the windows in this order, front first, above no other of ours.
    void Restack(const std::vector<WindowId>& frontToBack);
    void Focus(WindowId window);
    // While a menu is open, the pointer's presses and moves anywhere on the screen come to
    // `window` (to our other windows as usual); false when the server refused.
    bool GrabPointer(WindowId window);
    // The cursor shown over every window of ours, from now on also over new ones.
    void SetPointerShape(fv::windows::PointerShape shape);
    // A picture of the caller's own as that cursor (an X cursor made from its two bitmaps).
    void SetPointerImage(const fv::windows::PointerImage& image);
    // The glyph of the X cursor font that shows a shape.
    static unsigned CursorGlyph(fv::windows::PointerShape shape);
    void UngrabPointer();
    // Copies an area of 32-bit xRGB rows (`rows` points at the area's first pixel) to the
    // window's pixels at (x, y) and shows it. Only the pixels that changed travel.
    void Put(WindowId window, const uint8_t* rows, size_t rowBytes, int x, int y, int width,
             int height);

    // Sends what is pending; Sync also waits until the server has carried it out.
    void Flush();
    void Sync();

    // Reads input on a thread of its own and hands each event to `sink` (on that thread)
    // until the connection is destroyed or breaks.
    void StartInput(std::function<void(const InputEvent&)> sink);

private:
    struct State;
    explicit Connection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace fv::x11
