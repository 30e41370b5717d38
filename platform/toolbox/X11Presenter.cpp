/*
 * Mirrors the toolbox's window list onto an X connection and turns that connection's input into
 * queued events. Window changes enter through WindowChanged and leave as X requests; input enters
 * through OnInput on the connection's thread, is translated there and is posted to the main queue.
 * The two paths meet in windows_ and byId_, the same pairs keyed both ways, under lock_. That
 * mutex is not recursive: XWindowOf, Present and Restack take it themselves and must be called
 * without it, while UpdateHints and ReleaseGrab count on the caller holding it.
 */
#include "toolbox/X11Presenter.h"

#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/TextEncoding.h"
#include "toolbox/WindowClasses.h"
#include "toolbox/WindowInternal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace fv::windows {

namespace {

// Counted up at the end of the constructor and down at the start of the destructor. A presenter
// opened directly through Open counts too, so HasDisplay does not open a second one beside it.
std::atomic<int> gOpenPresenters{0};

// The modal classes are tested first, so the switch sees only the others, and a class it does not
// name becomes a normal window. UpdateHints also uses the role to decide which window a dialog or
// utility is tied to.
x11::WindowRole RoleOf(WindowClass c) {
    if (IsModalWindowClass(c))
        return x11::WindowRole::Dialog;
    switch (c) {
    case kFloatingWindowClass:
    case kUtilityWindowClass:
        return x11::WindowRole::Utility;
    case kHelpWindowClass:
    case kOverlayWindowClass:
        return x11::WindowRole::Tooltip;
    case kMenuWindowClass:
        return x11::WindowRole::PopupMenu;
    default:
        return x11::WindowRole::Normal;
    }
}

// Menus and help tags are placed and stacked by us, without the window manager's frame, and
// never take the focus.
bool OverrideRedirect(WindowClass c) {
    // Read at two points: when the X window is created, and on activation, where such windows are
    // passed over so that they do not take the focus from the document.
    return c == kMenuWindowClass || c == kHelpWindowClass;
}

bool SameHints(const x11::WindowHints& a, const x11::WindowHints& b) {
    return a.role == b.role && a.modal == b.modal && a.closable == b.closable &&
           a.transientFor == b.transientFor;
}

} // namespace

std::unique_ptr<X11Presenter> X11Presenter::Open(const char* name, std::string* why) {
    std::unique_ptr<x11::Connection> connection = x11::Connection::Open(name, why);
    if (!connection)
        return nullptr;
    // The screens the windows are placed on are the display's.
    const Rect screen{0, 0, fv::qd::ClampCoord(connection->ScreenHeight()),
                      fv::qd::ClampCoord(connection->ScreenWidth())};
    // A Rect runs top, left, bottom, right, hence height before width: a display 1920 wide and
    // 1080 high gives {0, 0, 1080, 1920}.
    fv::qd::SetScreens({fv::qd::ScreenConfig{screen, 32}});
    std::unique_ptr<X11Presenter> presenter(new X11Presenter(std::move(connection)));
    presenter->connection_->SetPointerShape(CurrentPointerShape());
    // Windows made visible before the observer was registered sent it no Shown change, so they are
    // picked up from the list here. One Restack after the loop then orders them all.
    for (WindowRef w : WindowList()) {
        if (w->visible)
            presenter->Show(w);
    }
    presenter->Restack();
    presenter->connection_->Flush();
    return presenter;
}

X11Presenter::X11Presenter(std::unique_ptr<x11::Connection> connection)
    : connection_(std::move(connection)) {
    const EventTypeSpec focus{kEventClassWindow, kEventWindowFocusAcquired};
    InstallApplicationEventHandler(&HandleFocus, 1, &focus, this, &handler_);
    AddObserver(this);
    // Started once the handler and the observer are in place, because OnInput can run on the input
    // thread from this call on.
    connection_->StartInput([this](const x11::InputEvent& event) { OnInput(event); });
    ++gOpenPresenters;
}

X11Presenter::~X11Presenter() {
    --gOpenPresenters;
    // Notifications and focus events are cut off first, since both WindowChanged and the handler
    // registration refer to this object and WindowChanged uses the connection dropped below.
    RemoveObserver(this);
    if (handler_)
        RemoveEventHandler(handler_);
    // Events already posted may still name this presenter's work; they stay harmless, as
    // they carry windows, not the presenter.
    connection_.reset(); // stops the input thread and takes the X windows away
    // pendingMove_ belongs to the input thread, so it may be touched here only after that thread
    // has stopped.
    if (pendingMove_)
        ReleaseEvent(pendingMove_);
}

// Each case does its own locking, because some of the helpers called here take lock_ themselves.
// Changes to windows that have no X window are passed over, except that Shown creates one.
void X11Presenter::WindowChanged(const WindowChange& change) {
    WindowRef w = change.window;
    switch (change.what) {
    case WindowEvent::Shown:
        Show(w);
        // A window that appears can change more than the order: it may be the one a dialog or
        // utility in front of it should now be transient for, and Restack refreshes those hints as
        // well.
        Restack();
        break;
    case WindowEvent::Hidden: {
        std::lock_guard guard(lock_);
        auto it = windows_.find(w);
        // The X window and its record outlive hiding, so the next Show only has to move and map
        // it. A menu's grab is given up first, or the pointer would stay tied to a window no
        // longer on screen.
        if (it != windows_.end() && it->second.mapped) {
            ReleaseGrab(it->second.id);
            connection_->Unmap(it->second.id);
            it->second.mapped = false;
        }
        break;
    }
    case WindowEvent::Disposed:
        Forget(w);
        break;
    case WindowEvent::Moved: {
        std::lock_guard guard(lock_);
        auto it = windows_.find(w);
        if (it != windows_.end()) {
            // OnInput hands this origin to the translation into global coordinates, so it has to
            // follow each move, under the lock the input thread reads it with.
            it->second.origin = Point{w->content.top, w->content.left};
            connection_->Move(it->second.id, w->content.left, w->content.top);
        }
        break;
    }
    case WindowEvent::Resized: {
        x11::WindowId id = XWindowOf(w);
        if (!id)
            break;
        // The X window takes its new size before the pixels are sent, so that the newly uncovered
        // part has somewhere to go. The whole port is presented, not just the added strip.
        connection_->Resize(id, w->content.right - w->content.left,
                            w->content.bottom - w->content.top);
        Present(w, w->port->portRect);
        break;
    }
    case WindowEvent::TitleChanged:
        if (x11::WindowId id = XWindowOf(w))
            connection_->SetTitle(id, fv::text::PStringToUtf8(w->title));
        break;
    case WindowEvent::Reordered:
    case WindowEvent::FrameChanged:
        Restack();
        break;
    case WindowEvent::Activated:
        // An unmapped window is skipped because X does not give the focus to a window that is not
        // viewable. The FocusGained that may come back ends in HandleFocus, which ignores a window
        // already active, so the two do not chase each other.
        if (w->active && !OverrideRedirect(w->windowClass)) {
            std::lock_guard guard(lock_);
            auto it = windows_.find(w);
            if (it != windows_.end() && it->second.mapped)
                connection_->Focus(it->second.id);
        }
        break;
    case WindowEvent::Flushed:
        Present(w, change.area);
        break;
    case WindowEvent::Created:
    case WindowEvent::Hilited:
    case WindowEvent::Invalidated:
        // Invalid areas are shown once they are drawn and handed over.
        break;
    }
    // One flush for the whole change sends the requests made above together.
    connection_->Flush();
}

void X11Presenter::CursorChanged(PointerShape shape) {
    if (shape == PointerShape::Image)
        connection_->SetPointerImage(fv::windows::CurrentPointerImage());
    else
        connection_->SetPointerShape(shape);
}

// Creates the X window on the first call and reuses it afterwards. The inner block drops lock_
// before Present, which takes it again through XWindowOf.
void X11Presenter::Show(WindowRef window) {
    {
        std::lock_guard guard(lock_);
        // Indexing adds an empty record for a window not seen before; a zero id marks it as having
        // no X window yet.
        Shown& shown = windows_[window];
        if (!shown.id) {
            shown.id = connection_->CreateWindow(window->content.left, window->content.top,
                                                 window->content.right - window->content.left,
                                                 window->content.bottom - window->content.top,
                                                 OverrideRedirect(window->windowClass));
            if (!shown.id) {
                // The empty record is taken out again, so XWindowOf reports 0 and the next Show
                // makes a new attempt. `shown` refers into the map and is dead after this line.
                windows_.erase(window);
                return;
            }
            byId_[shown.id] = window;
            connection_->SetTitle(shown.id, fv::text::PStringToUtf8(window->title));
            // Forced, because the hints in a new record are only defaults that the server was
            // never sent; a comparison could find them equal and send nothing.
            UpdateHints(window, shown, true);
        }
        shown.origin = Point{window->content.top, window->content.left};
        connection_->Move(shown.id, window->content.left, window->content.top);
        if (!shown.mapped) {
            connection_->Map(shown.id);
            shown.mapped = true;
            // An open menu sees a click anywhere, so that one outside it closes it.
            if (window->windowClass == kMenuWindowClass && connection_->GrabPointer(shown.id))
                grabbed_ = shown.id;
        }
    }
    Present(window, window->port->portRect);
}

// Copies part of a port's pixels to its X window, with `local` in port coordinates. Nothing is
// sent for a window without an X window, a port without pixels, or a depth other than 32 bits, as
// the address arithmetic below assumes four bytes a pixel.
void X11Presenter::Present(WindowRef window, const Rect& local) {
    x11::WindowId id = XWindowOf(window);
    if (!id || !window->port->pixMap)
        return;
    const PixMap& map = **window->port->pixMap;
    if (!map.baseAddr || map.pixelSize != 32)
        return;
    const Rect& port = window->port->portRect;
    // Only what lies inside both the port and its pixels.
    const int top = std::max({int(local.top), int(port.top), int(map.bounds.top)});
    const int left = std::max({int(local.left), int(port.left), int(map.bounds.left)});
    const int bottom = std::min({int(local.bottom), int(port.bottom), int(map.bounds.bottom)});
    const int right = std::min({int(local.right), int(port.right), int(map.bounds.right)});
    // An area wholly outside the port, or an empty one, ends here, before a negative width or
    // height could reach Put.
    if (top >= bottom || left >= right)
        return;
    // The top two bits of a PixMap's rowBytes are flags, not part of the row length.
    const size_t rowBytes = size_t(map.rowBytes & 0x3FFF);
    // The source is addressed from the pixel map's bounds, the destination from the port's corner.
    // With both at {0, 0, 100, 200} and 800 bytes a row, the area {10, 20, 30, 260} is cut to
    // right 200; the first pixel lies 10 * 800 + 20 * 4 = 8080 bytes in, and 180 by 20 pixels go
    // to x 20, y 10.
    const auto* first = reinterpret_cast<const uint8_t*>(map.baseAddr) +
                        size_t(top - map.bounds.top) * rowBytes +
                        size_t(left - map.bounds.left) * 4;
    connection_->Put(id, first, rowBytes, left - port.left, top - port.top, right - left,
                     bottom - top);
}

// Dialogs belong to the window behind them, utilities to the front document.
void X11Presenter::UpdateHints(WindowRef window, Shown& shown, bool force) {
    x11::WindowHints hints;
    hints.role = RoleOf(window->windowClass);
    hints.modal = hints.role == x11::WindowRole::Dialog;
    hints.closable = (window->attributes & kWindowCloseBoxAttribute) != 0;
    if (hints.role == x11::WindowRole::Dialog || hints.role == x11::WindowRole::Utility) {
        std::vector<WindowRef> list = WindowList();
        auto it = std::find(list.begin(), list.end(), window);
        if (it != list.end()) {
            // The list runs front to back, so the walk starts just behind the window and takes the
            // first fit. With a utility in front of a dialog in front of a document, the utility
            // passes over the dialog and both end up transient for the document. Candidates must
            // be visible and already have an X window.
            for (++it; it != list.end(); ++it) {
                WindowRef behind = *it;
                const x11::WindowRole role = RoleOf(behind->windowClass);
                if (!behind->visible || role == x11::WindowRole::Tooltip ||
                    role == x11::WindowRole::Utility)
                    continue;
                if (hints.role == x11::WindowRole::Utility && role != x11::WindowRole::Normal)
                    continue;
                auto found = windows_.find(behind);
                if (found != windows_.end() && found->second.id) {
                    hints.transientFor = found->second.id;
                    break;
                }
            }
        }
    }
    // Restack comes through here for each tracked window, so unchanged hints are not sent again.
    if (!force && SameHints(hints, shown.hints))
        return;
    shown.hints = hints;
    connection_->SetHints(shown.id, hints);
}

// Refreshes the hints of every tracked window, as a new order can change which window lies behind
// it, but passes only mapped ones on, front to back.
void X11Presenter::Restack() {
    std::lock_guard guard(lock_);
    std::vector<x11::WindowId> order;
    for (WindowRef w : WindowList()) {
        auto it = windows_.find(w);
        if (it == windows_.end())
            continue;
        UpdateHints(w, it->second, false);
        if (it->second.mapped)
            order.push_back(it->second.id);
    }
    connection_->Restack(order);
}

void X11Presenter::Forget(WindowRef window) {
    std::lock_guard guard(lock_);
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    // Grab, X window and both map entries go together. `it` is erased last because the lines
    // before still read the id from it.
    ReleaseGrab(it->second.id);
    connection_->DestroyWindow(it->second.id);
    byId_.erase(it->second.id);
    windows_.erase(it);
}

// Only the current holder's id has an effect: if a second menu has taken the grab since, hiding
// the first leaves it alone.
void X11Presenter::ReleaseGrab(x11::WindowId id) {
    if (id && id == grabbed_) {
        connection_->UngrabPointer();
        grabbed_ = 0;
    }
}

void X11Presenter::Sync() {
    connection_->Sync();
}

x11::WindowId X11Presenter::XWindowOf(WindowRef window) const {
    std::lock_guard guard(lock_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.id;
}

bool X11Presenter::SharedMemory() const {
    return connection_->SharedMemory();
}

bool X11Presenter::Broken() const {
    return connection_->Broken();
}

void X11Presenter::OnInput(const x11::InputEvent& event) {
    WindowRef window = nullptr;
    Point origin{0, 0};
    {
        // Held for the lookup only. Window and origin are copied out, so translating and posting
        // run without blocking the thread that changes the windows.
        std::lock_guard guard(lock_);
        auto it = byId_.find(event.window);
        if (it != byId_.end()) {
            window = it->second;
            origin = windows_[window].origin;
        }
    }
    if (!window) {
        // A window that has gone (an alert answered on the press) still gets its release:
        // the button and keys held are followed, nothing is posted.
        input_.Translate(event, origin);
        return;
    }
    switch (event.kind) {
    case x11::InputEvent::Kind::CloseRequest:
        PostWindowEvent(kEventWindowClose, window);
        return;
    case x11::InputEvent::Kind::FocusGained:
        PostWindowEvent(kEventWindowFocusAcquired, window);
        return;
    default:
        break;
    }
    if (std::optional<MacInput> input = input_.Translate(event, origin))
        PostInput(*input);
}

void X11Presenter::PostInput(const MacInput& input) {
    // The current mouse and modifier state is updated before the event is queued, so that it is no
    // older than an event already taken from the queue.
    fv::events::SetInputState(input.where, input.modifiers, input.buttonDown);
    EventRef e = X11Input::MakeEvent(input);
    if (!e)
        return;
    const bool move =
        input.eventClass == kEventClassMouse &&
        (input.eventKind == kEventMouseMoved || input.eventKind == kEventMouseDragged);
    // One move waiting in the queue is enough: a newer one takes its place.
    if (pendingMove_) {
        // Only a move posted directly before this one, and of the same kind, is replaced. For
        // move, move, press, move, the second move replaces the first; the press then drops the
        // reference without removing the event, so the last move is queued behind the press and
        // positions keep their order around clicks.
        if (move && GetEventKind(pendingMove_) == input.eventKind)
            RemoveEventFromQueue(GetMainEventQueue(), pendingMove_);
        ReleaseEvent(pendingMove_);
        pendingMove_ = nullptr;
    }
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    // Posting leaves the queue with a reference of its own. For a move ours is kept, so
    // pendingMove_ stays valid even after the event has been dispatched; for other events it is
    // given back at once.
    if (move)
        pendingMove_ = e;
    else
        ReleaseEvent(e);
}

void X11Presenter::PostWindowEvent(UInt32 kind, WindowRef window) {
    EventRef e = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kind, 0, kEventAttributeUserEvent, &e) != noErr)
        return;
    // The window travels as a bare reference that does not keep it alive, which is why HandleFocus
    // checks it again on dispatch.
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof(window), &window);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
}

// Runs on the cooperative thread that dispatches the event; the window may be gone by then.
OSStatus X11Presenter::HandleFocus(EventHandlerCallRef, EventRef event, void*) {
    WindowRef window = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof(window),
                      nullptr, &window);
    // IsLiveWindow comes first because the tests after it read the window's fields. Floating
    // windows are left out, so focus on a palette does not select it.
    if (IsLiveWindow(window) && window->visible && !window->active &&
        !IsFloatingClass(window->windowClass))
        SelectWindow(window);
    return noErr;
}

bool HasDisplay() {
    if (gOpenPresenters.load() > 0)
        return true;
    static std::once_flag once;
    // The display is tried once in the life of the process: after a failure later calls return
    // false without another attempt, unless a presenter has been opened elsewhere. The one opened
    // here is static and stays until the process ends.
    std::call_once(once, [] {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        std::string why;
        static std::unique_ptr<X11Presenter> presenter = X11Presenter::Open(name, &why);
        if (!presenter)
            std::fprintf(stderr, "%s: the windows are not shown\n", why.c_str());
    });
    return gOpenPresenters.load() > 0;
}

} // namespace fv::windows
