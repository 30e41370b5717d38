/*
 * Runs a private Xvfb process and drives it through a second Xlib connection that reads windows,
 * pixels, focus and cursors and plays pointer and key input through XTest. A test starts the
 * server first, then opens a probe on its display name; the probe's methods share that one
 * connection and its event queue. Input and selection requests end in XSync, so the server has
 * processed them before the caller's next step. An Xlib error handler, shared by the process,
 * swallows errors on probe connections, so a request on a vanished window comes back as a failed
 * call.
 */
#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace fv::test {

namespace {

// The header keeps the connection as void* so that no Xlib type leaks out of this file; each use
// casts it back here.
Display* D(void* p) {
    return static_cast<Display*>(p);
}

// The program, from the PATH; empty when it is not there.
std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes dirs.size() so that the last entry, which has no colon after it, is
    // handled too. With "/a::/b" the entries are [0,2), the empty [3,3) and [4,6); start then
    // becomes 7, past the size of 6, and the loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        // An empty PATH entry (end equal to start) is skipped, where it would otherwise give the
        // candidate "/Xvfb".
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Errors of the probe's own requests (a window that has gone) are expected; those of other
// connections (the presenter's) go to the handler that was there before.
std::vector<Display*> gProbes;
// Filled once, by the first XProbe::Open, with the handler that was installed until then.
XErrorHandler gPreviousHandler = nullptr;

// Xlib has one error handler for the whole process, so the connection the error came from decides:
// a probe's error is dropped, another's is passed on.
int IgnoreErrors(Display* display, XErrorEvent* event) {
    for (Display* d : gProbes) {
        if (d == display)
            return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

} // namespace

bool XvfbServer::Installed() {
    return !FindXvfb().empty();
}

// Spawns the server and blocks until it reports its display number through a pipe. On each failure
// path the pipe ends are closed, a child that was started is ended and reaped, and `why` is set.
// On success the returned object owns the process.
std::unique_ptr<XvfbServer> XvfbServer::Start(std::string* why, const std::string& screen) {
    const std::string program = FindXvfb();
    if (program.empty()) {
        *why = "Xvfb is not installed";
        return nullptr;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        *why = "no pipe";
        return nullptr;
    }
    // The server writes its display number to this descriptor once it accepts clients.
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {program,   "-displayfd", fd,     "-nolisten", "tcp",
                                     "-screen", "0",          screen, "-nolock"};
    // These pointers lead into the strings of `args`, which must stay alive and unchanged until
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs just the write end, which it inherits under the same number that was passed
    // as text after -displayfd.
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that exits early gives end of file
    // on the read end at once, and the wait below need not run to its bound.
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        *why = "Xvfb could not be started";
        return nullptr;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    // A bound on a server that never comes up, not a pause: the answer ends the wait.
    while (poll(&wait, 1, 30000) > 0) {
        char c = 0;
        // The number ends with a newline; a read that returns no byte means that the server has
        // closed its end or gone.
        if (read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    // Nothing was read, by time-out or early exit: the child is signalled and reaped so that no
    // process stays behind.
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        *why = "Xvfb did not come up";
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. A reported "5" becomes the
    // display name ":5".
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

XvfbServer::~XvfbServer() {
    Stop();
}

// Waits for the process to end, so the server is gone on return. Clearing pid_ makes a second
// call, such as the destructor's after an explicit Stop, do nothing rather than signal a process
// id that may have been reused.
void XvfbServer::Stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

std::unique_ptr<XProbe> XProbe::Open(const std::string& display) {
    // A static initializer runs once per process. Installing the handler again for a second probe
    // would store IgnoreErrors as its own predecessor, and a foreign error would then recurse
    // without end.
    static const bool installed = [] {
        gPreviousHandler = XSetErrorHandler(&IgnoreErrors);
        return true;
    }();
    (void)installed;
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return nullptr;
    // From here on, errors on this connection are ignored; the destructor takes the entry out
    // again.
    gProbes.push_back(d);
    return std::unique_ptr<XProbe>(new XProbe(d));
}

XProbe::~XProbe() {
    std::erase(gProbes, D(display_));
    XCloseDisplay(D(display_));
}

// The area must lie inside the window, and the window must be viewable, or XGetImage fails and the
// result is empty. Otherwise there are width x height entries, and the pixel at (col, row) is at
// row * width + col.
std::vector<uint32_t> XProbe::Pixels(uint32_t window, int x, int y, int width, int height) {
    XImage* image =
        XGetImage(D(display_), window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> out;
    out.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col)
            out.push_back(uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return out;
}

// XQueryTree lists the root's children from the bottom up, and that order is kept. A child
// destroyed between the listing and the attribute query fails the query and is left out.
std::vector<uint32_t> XProbe::Stacking() {
    Display* d = D(display_);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<uint32_t> out;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            out.push_back(uint32_t(children[i]));
    }
    if (children)
        XFree(children);
    return out;
}

uint32_t XProbe::TransientFor(uint32_t window) {
    Window owner = 0;
    if (!XGetTransientForHint(D(display_), window, &owner))
        return 0;
    return uint32_t(owner);
}

std::string XProbe::Title(uint32_t window) {
    Display* d = D(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so at most 4096 bytes of the title are read. A property of a
    // type other than UTF8_STRING yields no items and so an empty title.
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

bool XProbe::Geometry(uint32_t window, int* x, int* y, int* width, int* height) {
    Display* d = D(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a))
        return false;
    Window child = 0;
    // Translating the window's own (0, 0) gives its position on the root even when a window
    // manager has reparented it; the x and y in the attributes are relative to the parent.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, x, y, &child);
    *width = a.width;
    *height = a.height;
    return true;
}

bool XProbe::Viewable(uint32_t window) {
    XWindowAttributes a;
    return XGetWindowAttributes(D(display_), window, &a) && a.map_state == IsViewable;
}

bool XProbe::OverrideRedirect(uint32_t window) {
    XWindowAttributes a;
    return XGetWindowAttributes(D(display_), window, &a) && a.override_redirect;
}

uint32_t XProbe::Root() {
    return uint32_t(DefaultRootWindow(D(display_)));
}

bool XProbe::IsModalDialog(uint32_t window) {
    Display* d = D(display_);
    // Reads the first atom of a property; 0 (None) when the property is missing or is not of type
    // ATOM. A list such as _NET_WM_STATE is thus judged by its first entry.
    auto first = [&](const char* property) -> Atom {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Atom value = 0;
        if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 1, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1)
                value = *reinterpret_cast<Atom*>(data);
            XFree(data);
        }
        return value;
    };
    return first("_NET_WM_WINDOW_TYPE") == XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False) &&
           first("_NET_WM_STATE") == XInternAtom(d, "_NET_WM_STATE_MODAL", False);
}

// The result can also be 0 (None) or 1 (PointerRoot), which are not windows.
uint32_t XProbe::Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(D(display_), &focus, &revert);
    return uint32_t(focus);
}

void XProbe::WatchMaps() {
    Display* d = D(display_);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    // The round trip makes sure that the selection is in force on return: a window mapped by
    // another client after that is reported.
    XSync(d, False);
}

// Blocks without a time limit, so WatchMaps must have been called before the window is mapped.
// Other events met on the way are discarded.
uint32_t XProbe::NextMapped() {
    Display* d = D(display_);
    for (;;) {
        XEvent e;
        if (XNextEvent(d, &e) != 0)
            return 0;
        if (e.type == MapNotify)
            return uint32_t(e.xmap.window);
    }
}

// The selection is in place before the focus is first read, so a change between the two still
// leaves an event to wake the loop. Events serve just as wake-ups and Focus() decides. Map events
// read here are dropped, so a later NextMapped does not report them.
bool XProbe::WaitForFocus(uint32_t window) {
    Display* d = D(display_);
    XSelectInput(d, window, FocusChangeMask);
    XSync(d, False);
    while (Focus() != window) {
        XEvent e;
        if (XNextEvent(d, &e) != 0)
            return false;
    }
    return true;
}

void XProbe::SetFocus(uint32_t window) {
    XSetInputFocus(D(display_), window, RevertToParent, CurrentTime);
    XSync(D(display_), False);
}

std::vector<uint32_t> XProbe::CursorImageAt(int x, int y) {
    Display* d = D(display_);
    MovePointer(x, y);
    // An animated cursor is reported as an empty 1x1 picture of serial 0 until the server's
    // timer puts up its first frame: wait for a frame (bounded in real time; after the bound
    // the empty picture is returned, unequal to any frame).
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (image && image->cursor_serial == 0 && std::chrono::steady_clock::now() < until) {
        XFree(image);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        image = XFixesGetCursorImage(d);
    }
    if (!image)
        return {};
    std::vector<uint32_t> out{uint32_t(image->width), uint32_t(image->height),
                              uint32_t(image->xhot), uint32_t(image->yhot)};
    // The result holds 4 + width x height entries, 260 for a 16 x 16 cursor. XFixes stores each
    // pixel in an unsigned long, of which the low 32 bits are the ARGB value.
    for (size_t i = 0; i < size_t(image->width) * image->height; ++i)
        out.push_back(uint32_t(image->pixels[i]));
    XFree(image);
    return out;
}

// Gives a reference picture to compare with CursorImageAt over another window, since both are read
// the same way.
std::vector<uint32_t> XProbe::FontCursorImage(unsigned glyph, int x, int y) {
    Display* d = D(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.cursor = XCreateFontCursor(d, glyph);
    // The 20 x 20 window starts 10 pixels left of and above (x, y), so the pointer lands in its
    // middle. Override-redirect keeps a window manager from moving or framing it.
    const Window w =
        XCreateWindow(d, DefaultRootWindow(d), x - 10, y - 10, 20, 20, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    std::vector<uint32_t> out = CursorImageAt(x, y);
    // Destroyed only after the picture is read, as the glyph is shown while the pointer is over
    // this window.
    XDestroyWindow(d, w);
    XFreeCursor(d, attributes.cursor);
    XSync(d, False);
    return out;
}

void XProbe::MovePointer(int x, int y) {
    Display* d = D(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    // The server queues a fake motion as it queues a device's, and may answer the round trip
    // before it has moved the pointer (and changed the cursor shown): wait until the pointer
    // is where it was sent, so that what the caller reads next follows the move.
    for (int attempt = 0; attempt < 200; ++attempt) {
        Window root = 0, child = 0;
        int rootX = -1, rootY = -1, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY,
                          &mask) &&
            rootX == x && rootY == y)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void XProbe::Button(unsigned button, bool press) {
    XTestFakeButtonEvent(D(display_), button, press ? True : False, CurrentTime);
    XSync(D(display_), False);
}

// The pointer is moved first because XTest button events carry no position: they act where the
// pointer is.
void XProbe::Click(int x, int y, unsigned button) {
    MovePointer(x, y);
    Button(button, true);
    Button(button, false);
}

void XProbe::DoubleClick(int x, int y, unsigned button) {
    MovePointer(x, y);
    // The four events go out in one request stream, so the server stamps them within the same
    // moment: two clicks sent one by one, each waiting for its round trip, can land further
    // apart than the double-click time when the machine is busy.
    Display* d = D(display_);
    for (int click = 0; click < 2; ++click) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
}

// Presses or releases the physical key that carries the symbol, without its shift level: "A" and
// "a" are the same key on a usual layout, so a capital needs Shift_L among Type's modifiers.
void XProbe::Key(const std::string& name, bool press) {
    Display* d = D(display_);
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
    XSync(d, False);
}

void XProbe::Type(const std::string& name, const std::vector<std::string>& modifiers) {
    for (const std::string& m : modifiers)
        Key(m, true);
    Key(name, true);
    Key(name, false);
    // Modifiers are released in reverse, as a hand would: Control_L, Shift_L and "a" go down in
    // that order, then "a", Shift_L and Control_L come up.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        Key(*it, false);
}

void XProbe::RequestClose(uint32_t window) {
    Display* d = D(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which then decides whether to close it; the window may still exist on return.
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
}

} // namespace fv::test
