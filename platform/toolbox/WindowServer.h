// The window server's seam for a presenter: it learns of every change to a window that
// matters on screen and reads the pixels from the window's port (GetWindowPort,
// GetPortPixMap). Input from a display goes to the event queue, not through here.
#pragma once

#include "toolbox/MacWindows.h"
#include "toolbox/PointerShape.h"

namespace fv::windows {

enum class WindowEvent {
    Created,
    Disposed,
    Shown,
    Hidden,
    Reordered, // the window list changed order (area empty)
    Moved,     // area: the new content bounds, global
    Resized,   // area: the new content bounds, global
    TitleChanged,
    Hilited,      // hilite state changed
    Activated,    // active state changed
    Invalidated,  // area: the invalidated bounds, local
    Flushed,      // area: the drawn bounds handed over by QDFlushPortBuffer, local
    FrameChanged, // class or attributes changed (title bar, boxes)
};

struct WindowChange {
    WindowEvent what;
    WindowRef window;
    Rect area;
};

class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    // Called on the thread that made the change, after it took effect. A window being
    // disposed is still valid during its Disposed call.
    virtual void WindowChanged(const WindowChange& change) = 0;
    // The pointer's shape changed (for Image, also when only the picture changed).
    virtual void CursorChanged(PointerShape) {}
};

// Observers are not owned; remove one before it is destroyed.
void AddObserver(WindowObserver* observer);
void RemoveObserver(WindowObserver* observer);

// Whether a presenter shows the windows on a display. The first call (the first window shown
// makes it at the latest) opens the display $DISPLAY names, when one is set and answers;
// without one the windows live headless.
bool HasDisplay();

// Hands over the pixels of every visible window drawn in since it was last flushed; the event
// loop calls this before it waits, so that drawing nobody flushed (a button tracked while
// pressed) still reaches the display.
void FlushDirtyWindows();

// Turns invalid areas into update events (kEventWindowUpdate at low priority, after every
// other event), front window first: one event per visible window for all that became invalid
// since its last one, however often it was invalidated. A window whose update event was taken
// but not answered (BeginUpdate) is asked again only once more of it becomes invalid. The event
// loop calls this when it has nothing else to hand out; answers whether it posted one.
bool PostUpdateEvents();

// The pointer's shape over the windows (the arrow until set); observers hear of changes.
void SetPointerShape(PointerShape shape);
PointerShape CurrentPointerShape();
// A picture of the caller's own as the pointer: the shape becomes Image.
void SetPointerImage(const PointerImage& image);
// The picture shown while the shape is Image.
PointerImage CurrentPointerImage();

// Title-bar height of a window class (0 for classes without one).
int16_t TitleBarHeight(WindowClass windowClass);

} // namespace fv::windows
