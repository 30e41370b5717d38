// Windows on an X display of the test's own: an Xvfb server, the presenter showing our windows
// on it and a probe that plays the user (XTest) and reads back what the server shows. Tests of
// windows on a display hold one, open it in their set-up (skipping when Xvfb is missing) and
// drive their windows through it.
#pragma once

#include "support/XServer.h"
#include "toolbox/MacWindows.h"
#include "toolbox/X11Presenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {

class OnDisplay {
public:
    OnDisplay() = default;
    ~OnDisplay() { Close(); }
    OnDisplay(const OnDisplay&) = delete;
    OnDisplay& operator=(const OnDisplay&) = delete;

    // Whether Xvfb can be started at all; tests skip without it.
    static bool Available() { return XvfbServer::Installed(); }
    // Starts the server (by default a 1440 x 900 screen), the probe and the presenter; false
    // with the reason in `why`.
    bool Open(std::string* why, const std::string& screen = "1440x900x24");
    // Takes the presenter away, then the server (also at the end of the object's life).
    void Close();

    bool IsOpen() const { return server_ != nullptr; }
    const std::string& DisplayName() const { return server_->DisplayName(); }
    XProbe& Probe() { return *probe_; }
    fv::windows::X11Presenter& Presenter() { return *presenter_; }

    // The global point of a window-local one.
    static Point GlobalOf(WindowRef window, short h, short v);
    // A user's click at a window-local point; a press at one point, moved and released at
    // another.
    void Click(WindowRef window, short h, short v);
    void Drag(WindowRef window, short fromH, short fromV, short toH, short toV);
    // The display's input arrives on the presenter's thread in real time: hands it over by
    // calling `step` (which handles the next event) until `done` holds or 10 seconds pass,
    // then lets `step` take what is still queued of the same gesture.
    void RunUntil(const std::function<bool()>& done, const std::function<void()>& step);
    // What the server shows of the window's content, 0xRRGGBB row by row (the presenter is
    // synchronised first).
    std::vector<uint32_t> Shown(WindowRef window);

private:
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<fv::windows::X11Presenter> presenter_;
};

} // namespace fv::test
