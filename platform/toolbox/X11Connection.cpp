#include "toolbox/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace fv::x11 {

namespace {

// Displays of this module, so that the process-wide error handlers can tell our errors from
// those of other connections in the same process (a host application's own).
struct Registry {
    std::mutex lock;
    std::map<Display*, std::pair<std::atomic<uint64_t>*, std::atomic<bool>*>> displays;
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIOError = nullptr;
    bool installed = false;
    std::vector<std::pair<Display*, GC>> parked; // connections that broke, never closed
};

Registry& Displays() {
    static auto* registry = new Registry;
    return *registry;
}

int OnError(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        Registry& r = Displays();
        std::lock_guard guard(r.lock);
        auto it = r.displays.find(display);
        if (it != r.displays.end()) {
            ++*it->second.first;
            return 0;
        }
        previous = r.previousError;
    }
    return previous ? previous(display, event) : 0;
}

int OnIOError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        Registry& r = Displays();
        std::lock_guard guard(r.lock);
        auto it = r.displays.find(display);
        if (it != r.displays.end()) {
            it->second.second->store(true);
            return 0;
        }
        previous = r.previousIOError;
    }
    return previous ? previous(display) : 0;
}

// Called where Xlib would end the process after a broken connection: ours carry on.
void OnIOErrorExit(Display* display, void*) {
    Registry& r = Displays();
    std::lock_guard guard(r.lock);
    auto it = r.displays.find(display);
    if (it != r.displays.end())
        it->second.second->store(true);
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The layout of the server's images, and how our xRGB pixels are turned into it.
enum class PixelPath {
    Copy,     // 32-bit pixels, most significant byte first: our bytes as they are
    Swap,     // 32-bit pixels, least significant byte first: each pixel's bytes reversed
    PerPixel, // anything else: each pixel through the visual's masks
};

constexpr int kInputRecheckMillis = 100;

constexpr long kMotifFunctions = 1; // flag: the functions field is valid
constexpr long kMotifAll = 1;       // with it, the listed functions are the ones taken away
constexpr long kMotifResize = 2;
constexpr long kMotifMaximize = 16;
constexpr long kMotifClose = 32;

} // namespace

struct Connection::State {
    struct Win {
        Pixmap pixmap = 0;
        int width = 0;
        int height = 0;
        XImage* image = nullptr;
        // Where the image points: it must stay put while the window lives.
        std::unique_ptr<XShmSegmentInfo> segment;
        bool shared = false;
    };

    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    bool shm = false;
    PixelPath path = PixelPath::PerPixel;
    std::atomic<uint64_t> errors{0};
    std::atomic<bool> broken{false};

    Atom wmProtocols = 0;
    Atom wmDelete = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom netWmType = 0;
    Atom netWmState = 0;
    Atom netWmStateModal = 0;
    Atom motifHints = 0;
    Atom roleAtoms[5] = {};

    std::mutex lock;
    std::map<Window, Win> windows;
    // The display's cursors by glyph of the cursor font, made when first shown; the one shown
    // over every window now.
    std::map<unsigned, ::Cursor> cursors;
    ::Cursor pointer = None;
    ::Cursor imageCursor = None; // the picture of the caller's own, while one was set
    std::vector<uint32_t> scratch; // one row in the server's layout, under `lock`

    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread reader;

    ~State() {
        if (reader.joinable()) {
            stopping.store(true);
            Nudge();
            reader.join();
        }
        if (display) {
            if (!broken.load()) {
                for (auto& [id, win] : windows) {
                    XDestroyWindow(display, id);
                    ReleasePixels(win);
                }
                if (gc)
                    XFreeGC(display, gc);
                for (auto& [glyph, cursor] : cursors)
                    XFreeCursor(display, cursor);
                if (imageCursor)
                    XFreeCursor(display, imageCursor);
                XSync(display, False);
            } else {
                for (auto& [id, win] : windows)
                    ReleasePixels(win);
            }
            windows.clear();
            Registry& r = Displays();
            {
                std::lock_guard guard(r.lock);
                r.displays.erase(display);
            }
            if (broken.load()) {
                // After an I/O error Xlib's locks may wait for a reader that is gone, and
                // closing would hang: the dead display is parked, its socket closed.
                close(ConnectionNumber(display));
                std::lock_guard guard(r.lock);
                r.parked.emplace_back(display, gc);
            } else {
                XCloseDisplay(display);
            }
        }
        for (int fd : wake) {
            if (fd >= 0)
                close(fd);
        }
    }

    bool Usable() const { return display && !broken.load(); }

    // Wakes the input thread, which then looks at the queue again: a call on another thread
    // may have read events into Xlib's queue while the socket has nothing left.
    void Nudge() {
        if (wake[1] >= 0) {
            const char byte = 1;
            (void)!write(wake[1], &byte, 1);
        }
    }

    void RoundTrip() {
        XSync(display, False);
        Nudge();
    }

    // Frees a window's client-side image and pixmap (the window itself is the caller's).
    void ReleasePixels(Win& win) {
        if (win.shared) {
            if (Usable()) {
                XShmDetach(display, win.segment.get());
                XSync(display, False);
            }
            shmdt(win.segment->shmaddr);
            win.image->data = nullptr;
        }
        if (win.image)
            XDestroyImage(win.image);
        win.image = nullptr;
        win.shared = false;
        if (win.pixmap && Usable())
            XFreePixmap(display, win.pixmap);
        win.pixmap = 0;
    }

    // A shared-memory image of the window's size; false when the server cannot use one.
    bool MakeSharedImage(Win& win) {
        win.segment = std::make_unique<XShmSegmentInfo>();
        XShmSegmentInfo& segment = *win.segment;
        win.image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment,
                                    unsigned(win.width), unsigned(win.height));
        if (!win.image)
            return false;
        const size_t bytes = size_t(win.image->bytes_per_line) * size_t(win.height);
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(win.image);
            win.image = nullptr;
            return false;
        }
        void* address = shmat(segment.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(win.image);
            win.image = nullptr;
            return false;
        }
        segment.shmaddr = static_cast<char*>(address);
        win.image->data = segment.shmaddr;
        segment.readOnly = True;
        const uint64_t before = errors.load();
        XShmAttach(display, &segment);
        RoundTrip();
        // The segment goes away with its last user; nothing is left behind if we crash.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (errors.load() != before) {
            shmdt(segment.shmaddr);
            win.image->data = nullptr;
            XDestroyImage(win.image);
            win.image = nullptr;
            shm = false; // a server that refuses once refuses always
            return false;
        }
        win.shared = true;
        return true;
    }

    // Pixels of the window's size, white.
    bool MakePixels(Win& win) {
        win.pixmap = XCreatePixmap(display, root, unsigned(win.width), unsigned(win.height),
                                   unsigned(depth));
        XSetForeground(display, gc, WhitePixel(display, screen));
        XFillRectangle(display, win.pixmap, gc, 0, 0, unsigned(win.width), unsigned(win.height));
        if (!(shm && MakeSharedImage(win))) {
            win.image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                     unsigned(win.width), unsigned(win.height), 32, 0);
            if (!win.image)
                return false;
            win.image->data = static_cast<char*>(
                std::calloc(size_t(win.image->bytes_per_line) * size_t(win.height), 1));
            if (!win.image->data)
                return false;
        }
        FillWhite(win.image, win.width, win.height);
        return true;
    }

    // The part of an area that changed, in window coordinates (empty: nothing did).
    struct Changed {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool Empty() const { return left >= right || top >= bottom; }
        void Add(int x0, int y, int x1) {
            if (Empty()) {
                *this = Changed{x0, y, x1, y + 1};
                return;
            }
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    };

    // Writes our xRGB pixels into the image, which mirrors what the server holds, and answers
    // what differs from before: only that travels to the server.
    Changed Convert(XImage* image, const uint8_t* rows, size_t rowBytes, int x, int y, int width,
                    int height) {
        Changed changed;
        if (path == PixelPath::PerPixel) {
            for (int row = 0; row < height; ++row) {
                const uint8_t* from = rows + size_t(row) * rowBytes;
                for (int i = 0; i < width; ++i) {
                    const uint8_t* p = from + 4 * i;
                    XPutPixel(image, x + i, y + row,
                              Scale(p[1], visual->red_mask) | Scale(p[2], visual->green_mask) |
                                  Scale(p[3], visual->blue_mask));
                }
            }
            return Changed{x, y, x + width, y + height};
        }
        std::vector<uint32_t>& line = scratch;
        line.resize(size_t(width));
        for (int row = 0; row < height; ++row) {
            const uint8_t* from = rows + size_t(row) * rowBytes;
            auto* to = reinterpret_cast<uint8_t*>(image->data) +
                       size_t(y + row) * size_t(image->bytes_per_line) + size_t(x) * 4;
            // The row in the server's layout first, then compared as a whole: most rows of a
            // redrawn window did not change.
            std::memcpy(line.data(), from, size_t(width) * 4);
            if (path == PixelPath::Swap) {
                for (uint32_t& pixel : line)
                    pixel = __builtin_bswap32(pixel);
            }
            const auto* converted = reinterpret_cast<const uint8_t*>(line.data());
            if (std::memcmp(to, converted, size_t(width) * 4) == 0)
                continue;
            int first = 0;
            while (std::memcmp(to + 4 * first, converted + 4 * first, 4) == 0)
                ++first;
            int last = width - 1;
            while (last > first && std::memcmp(to + 4 * last, converted + 4 * last, 4) == 0)
                --last;
            std::memcpy(to + 4 * first, converted + 4 * first, size_t(last - first + 1) * 4);
            changed.Add(x + first, y + row, x + last + 1);
        }
        return changed;
    }

    // Fills the image with white, as the pixmap starts.
    void FillWhite(XImage* image, int width, int height) {
        if (path == PixelPath::PerPixel) {
            const unsigned long white = WhitePixel(display, screen);
            for (int row = 0; row < height; ++row) {
                for (int col = 0; col < width; ++col)
                    XPutPixel(image, col, row, white);
            }
            return;
        }
        const uint8_t xrgb[4] = {0, 0xFF, 0xFF, 0xFF};
        std::vector<uint8_t> line(size_t(width) * 4);
        for (int col = 0; col < width; ++col)
            std::memcpy(line.data() + 4 * col, xrgb, 4);
        std::memset(image->data, 0, size_t(image->bytes_per_line) * size_t(height));
        for (int row = 0; row < height; ++row)
            Convert(image, line.data(), 0, 0, row, width, 1);
    }

    // An 8-bit component placed under a mask of any width.
    static unsigned long Scale(uint8_t value, unsigned long mask) {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1)
            ++bits;
        const unsigned long v =
            bits >= 8 ? (unsigned long)value << (bits - 8) : (unsigned long)value >> (8 - bits);
        return (v << shift) & mask;
    }

    bool Translate(XEvent& event, InputEvent& out) {
        out = InputEvent{};
        switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            out.kind = event.type == ButtonPress ? InputEvent::Kind::ButtonDown
                                                 : InputEvent::Kind::ButtonUp;
            out.window = WindowId(event.xbutton.window);
            out.x = event.xbutton.x;
            out.y = event.xbutton.y;
            out.button = event.xbutton.button;
            out.state = event.xbutton.state;
            out.time = uint32_t(event.xbutton.time);
            return true;
        case MotionNotify: {
            // Only the latest position of a run of moves matters; a move is never taken past
            // a press or a release, which would turn a drag into a move.
            while (XEventsQueued(display, QueuedAlready) > 0) {
                XEvent next;
                XPeekEvent(display, &next);
                if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window)
                    break;
                XNextEvent(display, &event);
            }
            out.kind = InputEvent::Kind::Motion;
            out.window = WindowId(event.xmotion.window);
            out.x = event.xmotion.x;
            out.y = event.xmotion.y;
            out.state = event.xmotion.state;
            out.time = uint32_t(event.xmotion.time);
            return true;
        }
        case LeaveNotify:
            // The pointer left the window: its last place is where it went, so that what
            // follows the pointer (help tags, the pixel readouts) knows it is gone. Crossings
            // made by grabs are no moves.
            if (event.xcrossing.mode != NotifyNormal)
                return false;
            out.kind = InputEvent::Kind::Motion;
            out.window = WindowId(event.xcrossing.window);
            out.x = event.xcrossing.x;
            out.y = event.xcrossing.y;
            out.state = event.xcrossing.state;
            out.time = uint32_t(event.xcrossing.time);
            return true;
        case KeyPress:
        case KeyRelease: {
            if (event.type == KeyRelease && IsRepeatRelease(event))
                return false;
            char buffer[32];
            KeySym keysym = 0;
            const int n = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            out.kind = event.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            out.window = WindowId(event.xkey.window);
            out.x = event.xkey.x;
            out.y = event.xkey.y;
            out.state = event.xkey.state;
            out.keysym = uint32_t(keysym);
            out.keycode = event.xkey.keycode;
            out.time = uint32_t(event.xkey.time);
            if (event.type == KeyPress) {
                // XLookupString answers Latin-1.
                for (int i = 0; i < n; ++i)
                    AppendUtf8(out.text, uint8_t(buffer[i]));
            }
            return true;
        }
        case FocusIn:
        case FocusOut:
            // Focus moved by a grab (a menu, a window being dragged) comes back by itself.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
                event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
                return false;
            out.kind =
                event.type == FocusIn ? InputEvent::Kind::FocusGained : InputEvent::Kind::FocusLost;
            out.window = WindowId(event.xfocus.window);
            return true;
        case ClientMessage:
            if (event.xclient.message_type != wmProtocols || event.xclient.format != 32 ||
                Atom(event.xclient.data.l[0]) != wmDelete)
                return false;
            out.kind = InputEvent::Kind::CloseRequest;
            out.window = WindowId(event.xclient.window);
            return true;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            return false;
        default:
            return false;
        }
    }

    // Without detectable auto-repeat a held key sends a release and a press at the same
    // moment; the release is dropped, and the press then reads as a repeat.
    bool IsRepeatRelease(const XEvent& release) {
        if (!XEventsQueued(display, QueuedAfterReading))
            return false;
        XEvent next;
        XPeekEvent(display, &next);
        return next.type == KeyPress && next.xkey.window == release.xkey.window &&
               next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time;
    }

    void ReadInput(const std::function<void(const InputEvent&)>& sink) {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
        while (!stopping.load() && !broken.load()) {
            std::vector<InputEvent> batch;
            XLockDisplay(display);
            while (!broken.load() && XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                InputEvent input;
                if (Translate(event, input))
                    batch.push_back(std::move(input));
            }
            XUnlockDisplay(display);
            for (const InputEvent& input : batch)
                sink(input);
            if (stopping.load() || broken.load())
                break;
            fds[0].revents = fds[1].revents = 0;
            // Events another thread's call pulled into Xlib's queue leave the socket quiet;
            // those calls wake this thread, and the time-out is a last resort.
            if (poll(fds, 2, kInputRecheckMillis) < 0)
                continue;
            if (fds[1].revents & POLLIN) {
                char drain[64];
                (void)!read(wake[0], drain, sizeof drain);
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                // Let Xlib notice and report the broken connection.
                XLockDisplay(display);
                XPending(display);
                XUnlockDisplay(display);
            }
        }
    }
};

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}

Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::Open(const char* name, std::string* why) {
    static const bool threadsReady = XInitThreads() != 0;
    if (!threadsReady) {
        if (why)
            *why = "Xlib cannot be used from several threads";
        return nullptr;
    }
    const char* shown = name ? name : std::getenv("DISPLAY");
    if (!shown || !*shown) {
        if (why)
            *why = "no display is set";
        return nullptr;
    }
    Display* display = XOpenDisplay(shown);
    if (!display) {
        if (why)
            *why = std::string("cannot open display ") + shown;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->display = display;
    {
        Registry& r = Displays();
        std::lock_guard guard(r.lock);
        r.displays[display] = {&state->errors, &state->broken};
        if (!r.installed) {
            r.previousError = XSetErrorHandler(&OnError);
            r.previousIOError = XSetIOErrorHandler(&OnIOError);
            r.installed = true;
        }
    }
    XSetIOErrorExitHandler(display, &OnIOErrorExit, nullptr);

    State& s = *state;
    s.screen = DefaultScreen(display);
    s.root = RootWindow(display, s.screen);
    s.visual = DefaultVisual(display, s.screen);
    s.depth = DefaultDepth(display, s.screen);
    s.gc = XCreateGC(display, s.root, 0, nullptr);
    // Never blocking: a full pipe wakes the input thread all the same.
    if (pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (why)
            *why = "no pipe for the input thread";
        return nullptr;
    }

    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    s.shm = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;

    // How the server lays out a 32-bit pixel decides how our xRGB bytes are converted.
    XImage* probe =
        XCreateImage(display, s.visual, unsigned(s.depth), ZPixmap, 0, nullptr, 1, 1, 32, 0);
    if (probe) {
        const bool rgb = s.visual->red_mask == 0xFF0000 && s.visual->green_mask == 0xFF00 &&
                         s.visual->blue_mask == 0xFF && probe->bits_per_pixel == 32;
        if (rgb)
            s.path = probe->byte_order == MSBFirst ? PixelPath::Copy : PixelPath::Swap;
        XDestroyImage(probe);
    }

    s.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    s.wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    s.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    s.utf8String = XInternAtom(display, "UTF8_STRING", False);
    s.netWmType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    s.netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    s.netWmStateModal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    s.motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    s.roleAtoms[int(WindowRole::Normal)] =
        XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    s.roleAtoms[int(WindowRole::Dialog)] =
        XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    s.roleAtoms[int(WindowRole::Utility)] =
        XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    s.roleAtoms[int(WindowRole::Tooltip)] =
        XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    s.roleAtoms[int(WindowRole::PopupMenu)] =
        XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);

    // A held key then repeats as presses alone, without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XSync(display, False);
    return std::unique_ptr<Connection>(new Connection(std::move(state)));
}

int Connection::ScreenWidth() const {
    return DisplayWidth(state_->display, state_->screen);
}

int Connection::ScreenHeight() const {
    return DisplayHeight(state_->display, state_->screen);
}

bool Connection::SharedMemory() const {
    return state_->shm;
}

bool Connection::Broken() const {
    return state_->broken.load();
}

uint64_t Connection::ErrorCount() const {
    return state_->errors.load();
}

WindowId Connection::CreateWindow(int x, int y, int width, int height, bool overrideRedirect) {
    State& s = *state_;
    if (!s.Usable() || width <= 0 || height <= 0)
        return 0;
    std::lock_guard guard(s.lock);
    State::Win win;
    win.width = width;
    win.height = height;
    if (!s.MakePixels(win)) {
        s.ReleasePixels(win);
        return 0;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = win.pixmap;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | LeaveWindowMask;
    attributes.override_redirect = overrideRedirect ? True : False;
    attributes.save_under = overrideRedirect ? True : False;
    attributes.cursor = s.pointer;
    const Window window = XCreateWindow(
        s.display, s.root, x, y, unsigned(width), unsigned(height), 0, s.depth, InputOutput,
        s.visual, CWBackPixmap | CWEventMask | CWOverrideRedirect | CWSaveUnder | CWCursor,
        &attributes);
    XSetWMProtocols(s.display, window, &s.wmDelete, 1);
    XSizeHints* size = XAllocSizeHints();
    if (size) {
        // Windows keep the place and size the system gives them.
        size->flags = USPosition | PPosition | PMinSize | PMaxSize;
        size->x = x;
        size->y = y;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
        XSetWMNormalHints(s.display, window, size);
        XFree(size);
    }
    s.windows[window] = std::move(win);
    return WindowId(window);
}

void Connection::DestroyWindow(WindowId window) {
    State& s = *state_;
    std::lock_guard guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end())
        return;
    if (s.Usable())
        XDestroyWindow(s.display, window);
    s.ReleasePixels(it->second);
    s.windows.erase(it);
    if (s.Usable())
        XFlush(s.display);
}

void Connection::SetTitle(WindowId window, const std::string& utf8) {
    State& s = *state_;
    if (!s.Usable())
        return;
    XChangeProperty(s.display, window, s.netWmName, s.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    // The older name property holds Latin-1; characters beyond it are left out.
    std::string latin1;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = uint8_t(utf8[i]);
        if (c < 0x80) {
            latin1 += char(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            latin1 += char(((c & 0x03) << 6) | (uint8_t(utf8[++i]) & 0x3F));
        }
    }
    XStoreName(s.display, window, latin1.c_str());
}

void Connection::SetHints(WindowId window, const WindowHints& hints) {
    State& s = *state_;
    if (!s.Usable())
        return;
    const Atom role = s.roleAtoms[int(hints.role)];
    XChangeProperty(s.display, window, s.netWmType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&role), 1);
    if (hints.modal)
        XChangeProperty(s.display, window, s.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&s.netWmStateModal), 1);
    else
        XDeleteProperty(s.display, window, s.netWmState);
    const long motif[5] = {
        kMotifFunctions,
        kMotifAll | kMotifResize | kMotifMaximize | (hints.closable ? 0 : kMotifClose), 0, 0, 0};
    XChangeProperty(s.display, window, s.motifHints, s.motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    if (hints.transientFor)
        XSetTransientForHint(s.display, window, hints.transientFor);
    else
        XDeleteProperty(s.display, window, XA_WM_TRANSIENT_FOR);
    // A tip or a menu is placed by the system itself, past any window manager.
    XSetWindowAttributes attributes{};
    attributes.override_redirect =
        hints.role == WindowRole::Tooltip || hints.role == WindowRole::PopupMenu ? True : False;
    XChangeWindowAttributes(s.display, window, CWOverrideRedirect, &attributes);
}

void Connection::Map(WindowId window) {
    if (state_->Usable())
        XMapWindow(state_->display, window);
}

void Connection::Unmap(WindowId window) {
    if (state_->Usable())
        XUnmapWindow(state_->display, window);
}

void Connection::Move(WindowId window, int x, int y) {
    if (state_->Usable())
        XMoveWindow(state_->display, window, x, y);
}

void Connection::Resize(WindowId window, int width, int height) {
    State& s = *state_;
    if (!s.Usable() || width <= 0 || height <= 0)
        return;
    std::lock_guard guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end())
        return;
    State::Win& win = it->second;
    s.ReleasePixels(win);
    win.width = width;
    win.height = height;
    if (!s.MakePixels(win))
        s.ReleasePixels(win);
    XSizeHints* size = XAllocSizeHints();
    if (size) {
        size->flags = PMinSize | PMaxSize;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
        XSetWMNormalHints(s.display, window, size);
        XFree(size);
    }
    if (win.pixmap)
        XSetWindowBackgroundPixmap(s.display, window, win.pixmap);
    XResizeWindow(s.display, window, unsigned(width), unsigned(height));
    XClearWindow(s.display, window);
}

void Connection::Restack(const std::vector<WindowId>& frontToBack) {
    State& s = *state_;
    if (!s.Usable() || frontToBack.empty())
        return;
    std::vector<Window> order(frontToBack.begin(), frontToBack.end());
    XRaiseWindow(s.display, order.front());
    if (order.size() > 1)
        XRestackWindows(s.display, order.data(), int(order.size()));
}

namespace {

// The cursor font's glyph for each shape; the font has no magnifier or eyedropper, so those
// take the nearest kind.
unsigned GlyphOf(fv::windows::PointerShape shape) {
    using fv::windows::PointerShape;
    switch (shape) {
    case PointerShape::Arrow:
        return XC_left_ptr;
    case PointerShape::IBeam:
        return XC_xterm;
    case PointerShape::Cross:
        return XC_crosshair;
    case PointerShape::Plus:
        return XC_plus;
    case PointerShape::Watch:
        return XC_watch;
    case PointerShape::ClosedHand:
        return XC_fleur;
    case PointerShape::OpenHand:
        return XC_hand1;
    case PointerShape::PointingHand:
        return XC_hand2;
    case PointerShape::ResizeLeftRight:
        return XC_sb_h_double_arrow;
    case PointerShape::ResizeUpDown:
        return XC_sb_v_double_arrow;
    case PointerShape::ResizeTopLeftBottomRight:
        return XC_top_left_corner;
    case PointerShape::ResizeTopRightBottomLeft:
        return XC_top_right_corner;
    case PointerShape::Move:
        return XC_fleur;
    case PointerShape::NotAllowed:
        return XC_X_cursor;
    case PointerShape::ZoomIn:
        return XC_sizing;
    case PointerShape::ZoomOut:
        return XC_icon;
    case PointerShape::ZoomLimit:
        return XC_circle;
    case PointerShape::Eyedropper:
        return XC_tcross;
    case PointerShape::EyedropperBlack:
        return XC_dotbox;
    case PointerShape::EyedropperWhite:
        return XC_draped_box;
    case PointerShape::Image: // shown with SetPointerImage
        return XC_left_ptr;
    }
    return XC_left_ptr;
}

} // namespace

unsigned Connection::CursorGlyph(fv::windows::PointerShape shape) {
    return GlyphOf(shape);
}

void Connection::SetPointerShape(fv::windows::PointerShape shape) {
    State& s = *state_;
    if (!s.Usable())
        return;
    std::lock_guard guard(s.lock);
    const unsigned glyph = GlyphOf(shape);
    auto it = s.cursors.find(glyph);
    if (it == s.cursors.end())
        it = s.cursors.emplace(glyph, XCreateFontCursor(s.display, glyph)).first;
    s.pointer = it->second;
    for (auto& [id, win] : s.windows)
        XDefineCursor(s.display, id, s.pointer);
    XFlush(s.display);
}

void Connection::SetPointerImage(const fv::windows::PointerImage& image) {
    State& s = *state_;
    if (!s.Usable())
        return;
    std::lock_guard guard(s.lock);
    // X bitmaps hold the leftmost pixel in a byte's low bit. A pixel that inverts what is
    // below (image without mask) has no X form and shows black.
    auto reversed = [](unsigned byte) {
        unsigned out = 0;
        for (int bit = 0; bit < 8; ++bit)
            out |= ((byte >> bit) & 1u) << (7 - bit);
        return char(out);
    };
    char source[32];
    char mask[32];
    for (int row = 0; row < 16; ++row) {
        const unsigned shown = image.image[row];
        const unsigned covered = image.mask[row] | image.image[row];
        source[2 * row] = reversed(shown >> 8);
        source[2 * row + 1] = reversed(shown & 0xFF);
        mask[2 * row] = reversed(covered >> 8);
        mask[2 * row + 1] = reversed(covered & 0xFF);
    }
    const Window root = DefaultRootWindow(s.display);
    const Pixmap sourceMap = XCreateBitmapFromData(s.display, root, source, 16, 16);
    const Pixmap maskMap = XCreateBitmapFromData(s.display, root, mask, 16, 16);
    XColor black{};
    XColor white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    const ::Cursor made =
        sourceMap && maskMap ? XCreatePixmapCursor(s.display, sourceMap, maskMap, &black, &white,
                                                   unsigned(image.hotH), unsigned(image.hotV))
                             : None;
    if (sourceMap)
        XFreePixmap(s.display, sourceMap);
    if (maskMap)
        XFreePixmap(s.display, maskMap);
    if (!made)
        return;
    s.pointer = made;
    for (auto& [id, win] : s.windows)
        XDefineCursor(s.display, id, s.pointer);
    // The picture before goes once no window shows it.
    if (s.imageCursor)
        XFreeCursor(s.display, s.imageCursor);
    s.imageCursor = made;
    XFlush(s.display);
}

bool Connection::GrabPointer(WindowId window) {
    State& s = *state_;
    if (!s.Usable())
        return false;
    // Events over our own windows still go to them; the rest come to the grabbing window.
    const int status = XGrabPointer(s.display, window, True,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    return status == GrabSuccess;
}

void Connection::UngrabPointer() {
    if (state_->Usable())
        XUngrabPointer(state_->display, CurrentTime);
}

void Connection::Focus(WindowId window) {
    // A window not yet viewable refuses; the error is counted and the focus stays.
    if (state_->Usable())
        XSetInputFocus(state_->display, window, RevertToParent, CurrentTime);
}

void Connection::Put(WindowId window, const uint8_t* rows, size_t rowBytes, int x, int y, int width,
                     int height) {
    State& s = *state_;
    if (!s.Usable() || !rows)
        return;
    std::lock_guard guard(s.lock);
    auto it = s.windows.find(window);
    if (it == s.windows.end() || !it->second.image)
        return;
    State::Win& win = it->second;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, win.width);
    const int bottom = std::min(y + height, win.height);
    if (left >= right || top >= bottom)
        return;
    const uint8_t* first = rows + size_t(top - y) * rowBytes + size_t(left - x) * 4;
    const State::Changed c =
        s.Convert(win.image, first, rowBytes, left, top, right - left, bottom - top);
    if (c.Empty())
        return;
    const unsigned w = unsigned(c.right - c.left);
    const unsigned h = unsigned(c.bottom - c.top);
    if (win.shared)
        XShmPutImage(s.display, win.pixmap, s.gc, win.image, c.left, c.top, c.left, c.top, w, h,
                     False);
    else
        XPutImage(s.display, win.pixmap, s.gc, win.image, c.left, c.top, c.left, c.top, w, h);
    XClearArea(s.display, window, c.left, c.top, w, h, False);
}

void Connection::Flush() {
    if (!state_->Usable())
        return;
    XFlush(state_->display);
    // Writing lets Xlib read what the server sent meanwhile, events included.
    state_->Nudge();
}

void Connection::Sync() {
    if (state_->Usable())
        state_->RoundTrip();
}

void Connection::StartInput(std::function<void(const InputEvent&)> sink) {
    State& s = *state_;
    if (s.reader.joinable() || !s.Usable())
        return;
    s.reader = std::thread([&s, sink = std::move(sink)] { s.ReadInput(sink); });
}

} // namespace fv::x11
