// The data source running on the emulated scanner as a host has it, so that pictures show what
// a scanner answers: loaded and opened through its TWAIN entry (the controller, the device, the
// capabilities), enabled with its scanning window, which the controller makes through the class
// registrar as the top of the commander chain, and the host's loop handing it its turns. It
// lives in a home of its own (a temporary folder, removed at the end), so that the windows show
// the source's defaults and the user's own settings stay as they are.
#pragma once

#include "classlib/LWindow.h"
#include "twain/TWAIN.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fv::screens {

class LiveSource {
public:
    LiveSource();
    // Disables and closes the source, then removes its home.
    ~LiveSource();
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    // What the host asks the source to show.
    enum class Window {
        kScanning,   // the scanning window, as a host that shows the source's window asks
        kFilmFrames, // the small film window of the negative strip's frames, as a host that
                     // scans film without the scanning window asks
    };
    // Opens the source on the scanner the USB backend finds and enables it with the window;
    // false with the reason in `why` when either fails.
    bool Open(std::string* why, Window window = Window::kScanning);
    // The scanning window the controller made; null before Open succeeded.
    LWindow* MainWindow() const;
    // The host's loop (the source's events and its idle work, the cooperative threads' turns)
    // until `done` holds or `bound` passes in real time; whether it held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
    // The host's loop until no event and no message of the source waits (a few seconds at
    // most); whether it got there.
    bool Settle();
    // A click on the control `id` of `window` as the control reports it, then the host's loop
    // until the messages it caused are handled; false when there is no such enabled control.
    bool Click(LWindow* window, PaneIDT id);

private:
    // A capability of one value set through the entry, as a host sets it; whether the source
    // took it.
    bool SetOneValue(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 item);
    // Sets a variable of the environment for the source's life.
    void SetEnv(const char* name, const std::string& value);

    std::string home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
    bool opened_ = false;
    bool enabled_ = false;
};

} // namespace fv::screens
