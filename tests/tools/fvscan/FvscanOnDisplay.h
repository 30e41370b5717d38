// fvscan --ui on an X display of the test's own with the data source installed on the emulated
// scanner: the display, the process, and the user's waits and repeated clicks.
#pragma once

#include "InstalledFvscan.h"
#include "UiFvscanProcess.h"

#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {

// Places in the main window of layout 128, in its content: the two tabs and the simple
// page's size menu.
constexpr int kSimpleTabH = 632, kSimpleTabV = 18;
constexpr int kAdvancedTabH = 707, kAdvancedTabV = 18;
constexpr int kPageH = 610, kPageV = 60, kPageSize = 300;
// The advanced page's Preview and Scan buttons.
constexpr int kPreviewH = 638, kPreviewV = 600;
constexpr int kScanH = 892, kScanV = 600;
// fvscan's status when the session ended as it should.
constexpr int kExitSuccess = 0;

// fvscan on an X display of the test's own (Xvfb), with the data source installed on the
// emulated scanner; skipped where Xvfb is missing. The test sets what the scanner carries,
// then starts fvscan and plays the user.
class FvscanOnDisplay : public ::testing::Test, protected InstalledFvscan {
protected:
    void SetUp() override {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed: fvscan's windows are not tried on a display";
        std::string why;
        server_ = XvfbServer::Start(&why);
        ASSERT_NE(server_, nullptr) << why;
        probe = XProbe::Open(server_->DisplayName());
        ASSERT_NE(probe, nullptr);
    }

    // Starts fvscan on the display with these arguments; false when it could not be started.
    bool Start(const std::vector<std::string>& args) {
        fvscan = std::make_unique<UiFvscan>(args, server_->DisplayName());
        return fvscan->Started();
    }
    bool Ended() { return fvscan->Poll() >= 0; }

    // The viewable window with the title, once it shows; 0 when fvscan ended first or the
    // bound passed.
    uint32_t WaitForWindow(const std::string& title, std::chrono::seconds bound) {
        uint32_t window = 0;
        WaitFor(
            [&] {
                window = FindViewable(*probe, title);
                return Ended() || window != 0;
            },
            bound);
        return window;
    }

    // Waits until `read` shows a picture that `ok` takes (by default a drawn one) and that has
    // held still for `still`, so that the picture kept is the whole drawing and not a stage of
    // it; the last picture read is left in `seen`. Also true when fvscan ended: the caller asks.
    using PictureCheck = std::function<bool(const std::vector<uint32_t>&)>;
    bool Settle(const std::function<std::vector<uint32_t>()>& read, std::vector<uint32_t>& seen,
                std::chrono::seconds bound, std::chrono::seconds still = std::chrono::seconds(1),
                const PictureCheck& ok = Drawn) {
        auto since = Clock::now();
        return WaitFor(
            [&] {
                if (Ended())
                    return true;
                std::vector<uint32_t> now = read();
                if (!ok(now) || now != seen) {
                    seen = std::move(now);
                    since = Clock::now();
                    return false;
                }
                return Clock::now() - since > still;
            },
            bound);
    }

    // Clicks at a point of the screen until `done` holds. While the source still has queued
    // work it keeps clicks out of its windows; a user who sees nothing happen clicks again
    // after `every`. Also true when fvscan ended.
    bool ClickUntil(int x, int y, const std::function<bool()>& done, std::chrono::seconds bound,
                    std::chrono::seconds every = std::chrono::seconds(2)) {
        auto lastClick = Clock::now() - std::chrono::seconds(10) - every;
        return WaitFor(
            [&] {
                if (Ended() || done())
                    return true;
                if (Clock::now() - lastClick > every) {
                    probe->Click(x, y);
                    lastClick = Clock::now();
                }
                return false;
            },
            bound);
    }

    // fvscan --ui writing its scan to `output`, until the scanning window has drawn its page;
    // the window and its place on the screen are kept.
    void OpenScanningWindow(const std::string& output) {
        ASSERT_TRUE(Start({"--ui", "-o", output}));
        window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
        ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
        ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
        std::vector<uint32_t> page;
        ASSERT_TRUE(
            Settle([&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize); },
                   page, std::chrono::seconds(90)));
        ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";
    }
    uint32_t window = 0;
    int x = 0, y = 0, width = 0, height = 0;

    // fvscan ends before the probe and the server go.
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe;
    std::unique_ptr<UiFvscan> fvscan;
};

} // namespace fv::test
