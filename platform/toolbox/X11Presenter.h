// The presenter: shows the window server's windows on an X display and feeds the display's
// mouse and keys into the event queue.
//
// Each visible window is a top-level X window over its content, at its global position and
// size, with its title; the window manager draws the frame. The X windows keep the order of
// the window list; modal and alert windows say they are dialogs, transient for the window
// behind them, floating and utility windows that they are utilities. The pixels follow what
// the window's port hands over (QDFlushPortBuffer), area by area; of an area handed over,
// only the pixels that changed since they were last shown go to the server.
//
// Input arrives on a thread of the presenter's own and is posted to the queue as the event
// manager's mouse and keyboard events. Focus given by the window manager selects the window;
// its close button sends the window a close event (kEventWindowClose), for windows that
// have a close box.
//
// Menus and help tags are override-redirect windows: no frame, placed exactly, never
// focused. An open menu grabs the pointer, so that a click anywhere reaches the menu's
// tracking (one outside the menu closes it).
#pragma once

#include "toolbox/CarbonEvents.h"
#include "toolbox/WindowServer.h"
#include "toolbox/X11Connection.h"
#include "toolbox/X11Input.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fv::windows {

class X11Presenter : public WindowObserver {
public:
    // Opens the display `name` (null: $DISPLAY) and shows the windows already visible. Null,
    // with the reason in `why`, when no display is reachable.
    static std::unique_ptr<X11Presenter> Open(const char* name, std::string* why = nullptr);
    ~X11Presenter() override;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    void WindowChanged(const WindowChange& change) override;
    // The cursor's shape is shown with the display's cursor of that kind over our windows.
    void CursorChanged(PointerShape shape) override;

    // Waits until the server has carried out everything asked of it so far.
    void Sync();
    // The X window showing `window`; 0 when it is not shown.
    x11::WindowId XWindowOf(WindowRef window) const;
    bool SharedMemory() const;
    bool Broken() const;

private:
    explicit X11Presenter(std::unique_ptr<x11::Connection> connection);

    struct Shown {
        x11::WindowId id = 0;
        Point origin{0, 0}; // the content's global top-left corner
        bool mapped = false;
        x11::WindowHints hints;
    };

    void Show(WindowRef window);
    void Present(WindowRef window, const Rect& local);
    void UpdateHints(WindowRef window, Shown& shown, bool force);
    void Restack();
    void Forget(WindowRef window);
    // Gives up the pointer grab when `id` holds it (lock_ held).
    void ReleaseGrab(x11::WindowId id);
    // On the input thread.
    void OnInput(const x11::InputEvent& event);
    void PostInput(const MacInput& input);
    void PostWindowEvent(UInt32 kind, WindowRef window);
    static OSStatus HandleFocus(EventHandlerCallRef call, EventRef event, void* self);

    std::unique_ptr<x11::Connection> connection_;
    mutable std::mutex lock_; // the windows, read by the input thread
    std::map<WindowRef, Shown> windows_;
    std::map<x11::WindowId, WindowRef> byId_;
    x11::WindowId grabbed_ = 0; // the open menu holding the pointer
    EventHandlerRef handler_ = nullptr;
    // Input thread only.
    X11Input input_;
    EventRef pendingMove_ = nullptr;
};

} // namespace fv::windows
