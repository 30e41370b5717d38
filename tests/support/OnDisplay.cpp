/*
 * Drives windows on a private X server the way a user would and reads back what appears there.
 * Input goes out through the probe, comes in through the presenter, and is handled only when the
 * caller's step runs, so a click or drag needs RunUntil after it. Apart from GlobalOf, the window
 * operations need a successful Open first.
 */
#include "support/OnDisplay.h"

#include "toolbox/EventQueue.h"

#include <chrono>
#include <thread>

namespace fv::test {

bool OnDisplay::Open(std::string* why, const std::string& screen) {
    server_ = XvfbServer::Start(why, screen);
    if (!server_)
        return false;
    probe_ = XProbe::Open(server_->DisplayName());
    if (!probe_) {
        if (why)
            *why = "the probe could not open " + server_->DisplayName();
        // Drops the server already started, so a failed Open leaves the object closed.
        Close();
        return false;
    }
    presenter_ = fv::windows::X11Presenter::Open(server_->DisplayName().c_str(), why);
    if (!presenter_) {
        Close();
        return false;
    }
    return true;
}

// The presenter and the probe are released while the server they connect to still exists.
void OnDisplay::Close() {
    presenter_.reset();
    probe_.reset();
    server_.reset();
}

Point OnDisplay::GlobalOf(WindowRef window, short h, short v) {
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    // Point takes v before h, the reverse of this function's parameters.
    return Point{short(content.top + v), short(content.left + h)};
}

void OnDisplay::Click(WindowRef window, short h, short v) {
    const Point p = GlobalOf(window, h, v);
    probe_->Click(p.h, p.v);
}

void OnDisplay::Drag(WindowRef window, short fromH, short fromV, short toH, short toV) {
    const Point from = GlobalOf(window, fromH, fromV);
    const Point to = GlobalOf(window, toH, toV);
    probe_->MovePointer(from.h, from.v);
    probe_->Button(1, true);
    probe_->MovePointer(to.h, to.v);
    probe_->Button(1, false);
}

void OnDisplay::RunUntil(const std::function<bool()>& done, const std::function<void()>& step) {
    // Running out of time is not reported, so the caller must check its condition afterwards.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        presenter_->Sync();
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Capped at 50 steps, so events that keep arriving cannot hold the test here.
    for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
        step();
}

std::vector<uint32_t> OnDisplay::Shown(WindowRef window) {
    presenter_->Sync();
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    return probe_->Pixels(presenter_->XWindowOf(window), 0, 0, content.right - content.left,
                          content.bottom - content.top);
}

} // namespace fv::test
