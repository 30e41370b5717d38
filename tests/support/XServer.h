// An X server of the test's own (Xvfb), and a second client that looks at what the presenter
// put on it and plays a user's mouse and keys (XTest). Plain types only: Xlib's names clash
// with the toolbox's, so it stays inside XServer.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {

class XvfbServer {
public:
    // Whether the Xvfb program can be found on the PATH.
    static bool Installed();
    // Starts a server with one screen (by default 1440 x 900 of 24 bits) on a free display
    // number, listening on a local socket only; null with the reason in `why` when it does
    // not come up.
    static std::unique_ptr<XvfbServer> Start(std::string* why,
                                             const std::string& screen = "1440x900x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& DisplayName() const { return name_; }
    // Ends the server now (as a crash or a user would).
    void Stop();

private:
    XvfbServer(int pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    int pid_;
    std::string name_;
};

class XProbe {
public:
    static std::unique_ptr<XProbe> Open(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    // The pixels of an area of a window as 0xRRGGBB, row by row (empty on failure).
    std::vector<uint32_t> Pixels(uint32_t window, int x, int y, int width, int height);
    // The mapped top-level windows, bottom first.
    std::vector<uint32_t> Stacking();
    uint32_t TransientFor(uint32_t window);
    std::string Title(uint32_t window);
    // Position on the screen and size; false when the window is gone.
    bool Geometry(uint32_t window, int* x, int* y, int* width, int* height);
    bool Viewable(uint32_t window);
    // Whether the window is placed without the window manager (a menu, a tooltip).
    bool OverrideRedirect(uint32_t window);
    // The screen's root window (its pixels are what the screen shows).
    uint32_t Root();
    // Whether the window is marked modal and as a dialog.
    bool IsModalDialog(uint32_t window);
    uint32_t Focus();
    // Gives a window the focus, as a window manager does.
    void SetFocus(uint32_t window);

    // Top-level windows mapped from now on are reported by NextMapped, which waits for the
    // next one (0 when the connection ends).
    void WatchMaps();
    uint32_t NextMapped();
    // Waits until the window has the focus; false when the connection ends first.
    bool WaitForFocus(uint32_t window);

    // The cursor the screen shows with the pointer moved to (x, y): width, height, hot spot
    // and the ARGB pixels. Of an animated cursor, the frame shown when it is read.
    std::vector<uint32_t> CursorImageAt(int x, int y);
    // The same for the X cursor font's glyph, shown over a window of the probe's own at (x, y).
    std::vector<uint32_t> FontCursorImage(unsigned glyph, int x, int y);

    // A user's input, carried out before the call returns.
    void MovePointer(int x, int y);
    void Button(unsigned button, bool press);
    void Click(int x, int y, unsigned button = 1);
    // Two clicks at once, as the server sees a double click.
    void DoubleClick(int x, int y, unsigned button = 1);
    // A key by its X name ("Return", "period", "a"), with modifier keys held ("Control_L").
    void Key(const std::string& name, bool press);
    void Type(const std::string& name, const std::vector<std::string>& modifiers = {});
    // Asks the window manager (or whoever looks) to close the window.
    void RequestClose(uint32_t window);

private:
    explicit XProbe(void* display) : display_(display) {}
    void* display_;
};

} // namespace fv::test
