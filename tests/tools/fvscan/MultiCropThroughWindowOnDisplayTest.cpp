// fvscan --ui on an X display (Xvfb) with the emulated glass carrying three tilted prints: a
// user's clicks and keys played through XTest switch the scanning window to its advanced page,
// type 75 dpi, preview the glass, start multiple crop (a frame on each print) and scan; the host
// receives the three prints, each upright and without the lid around it, and fvscan ends as a
// successful scan. The window in multiple crop goes to the build tree's screens/.
#include "PhotoChecks.h"
#include "UiFvscanProcess.h"

#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::test::Clock;
using fv::test::TempDir;
using fv::test::UiFvscan;
using fv::test::WaitFor;
using fv::test::XProbe;
using fv::test::XvfbServer;

// Points in the scanning window's content (layout 128; the page lies in the tab control's
// panel view, 610 across and 42 down): the advanced tab, the page's typed resolution and its
// resolution menu, the window's Preview and Scan, the page's multiple crop Start and its Reset
// (enabled only while multiple crop is on).
constexpr int kAdvancedTabH = 707, kAdvancedTabV = 18;
constexpr int kPageH = 610, kPageV = 60, kPageSize = 300;
constexpr int kResolutionFieldH = 610 + 249, kResolutionFieldV = 42 + 86;
constexpr int kResMenuH = 610 + 120, kResMenuV = 42 + 76, kResMenuWidth = 100, kResMenuHeight = 20;
constexpr int kPreviewH = 638, kPreviewV = 600;
constexpr int kScanH = 892, kScanV = 600;
constexpr int kMultiCropH = 610 + 160, kMultiCropV = 42 + 237;
constexpr int kResetH = 610 + 206, kResetV = 42 + 227, kResetWidth = 60, kResetHeight = 20;
constexpr int kExitSuccess = 0;

uint32_t FindViewable(XProbe& probe, const std::string& title) {
    for (uint32_t w : probe.Stacking())
        if (probe.Title(w) == title && probe.Viewable(w))
            return w;
    return 0;
}

bool Drawn(const std::vector<uint32_t>& pixels) {
    return !pixels.empty() &&
           std::adjacent_find(pixels.begin(), pixels.end(), std::not_equal_to<>()) != pixels.end();
}

} // namespace

TEST(FvscanMultiCropThroughWindowOnDisplay, TheAdvancedPageHandsTheHostEachPrintUpright) {
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed: multiple crop is not tried on a display";
    std::string why;
    auto server = XvfbServer::Start(&why);
    ASSERT_NE(server, nullptr) << why;
    auto probe = XProbe::Open(server->DisplayName());
    ASSERT_NE(probe, nullptr);

    fv::test::InstalledSource installed;
    TempDir out, tmp;
    fv::test::ScopedEnv tmpEnv{"TMPDIR", tmp.path()};
    fv::test::ScopedEnv twain{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::ScopedEnv manager{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    fv::test::ScopedEnv scene{"FV_EMULATOR_SCENE", "photographs"};
    UiFvscan fvscan({"--ui", "-o", out / "photo-%d.tiff"}, server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    uint32_t window = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = FindViewable(*probe, "Quelmora 7100K");
            return fvscan.Poll() >= 0 || window != 0;
        },
        std::chrono::seconds(120)));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan.Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto pixels = [&](int h, int v, int w, int ht) { return probe->Pixels(window, h, v, w, ht); };
    // An area is settled once drawn and unchanged for a second.
    auto settle = [&](int h, int v, int w, int ht, std::vector<uint32_t>& seen) {
        auto since = Clock::now();
        return WaitFor(
            [&] {
                if (fvscan.Poll() >= 0)
                    return true;
                std::vector<uint32_t> now = pixels(h, v, w, ht);
                if (!Drawn(now) || now != seen) {
                    seen = std::move(now);
                    since = Clock::now();
                    return false;
                }
                return Clock::now() - since > std::chrono::seconds(1);
            },
            std::chrono::seconds(90));
    };
    std::vector<uint32_t> simple;
    ASSERT_TRUE(settle(kPageH, kPageV, kPageSize, kPageSize, simple));
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended before the window was drawn";

    // A click that the source keeps out while it has queued work is repeated, as a user would.
    auto clickUntil = [&](int h, int v, const std::function<bool()>& done) {
        auto lastClick = Clock::now() - std::chrono::seconds(10);
        return WaitFor(
            [&] {
                if (fvscan.Poll() >= 0 || done())
                    return true;
                if (Clock::now() - lastClick > std::chrono::seconds(2)) {
                    probe->Click(x + h, y + v);
                    lastClick = Clock::now();
                }
                return false;
            },
            std::chrono::seconds(120));
    };
    ASSERT_TRUE(clickUntil(kAdvancedTabH, kAdvancedTabV, [&] {
        return pixels(kPageH, kPageV, kPageSize, kPageSize) != simple;
    })) << "the advanced page never showed";
    std::vector<uint32_t> advanced;
    ASSERT_TRUE(settle(kPageH, kPageV, kPageSize, kPageSize, advanced));

    // 75 dpi keeps the scans short: typed over the resolution, confirmed with Return; the
    // resolution menu beside the field shows the new resolution once the page has taken it.
    std::vector<uint32_t> menu300;
    ASSERT_TRUE(settle(kResMenuH, kResMenuV, kResMenuWidth, kResMenuHeight, menu300));
    auto menuChanged = [&] {
        return pixels(kResMenuH, kResMenuV, kResMenuWidth, kResMenuHeight) != menu300;
    };
    auto lastTry = Clock::now() - std::chrono::seconds(10);
    EXPECT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0 || menuChanged())
                return true;
            if (Clock::now() - lastTry > std::chrono::seconds(3)) {
                probe->Click(x + kResolutionFieldH, y + kResolutionFieldV);
                probe->Type("End");
                for (int i = 0; i < 4; ++i)
                    probe->Type("BackSpace");
                probe->Type("7");
                probe->Type("5");
                probe->Type("Return");
                lastTry = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(60)))
        << "the page never took the typed resolution";

    // Preview; multiple crop can start once the preview is there, and Reset comes on with it.
    std::vector<uint32_t> resetOff;
    ASSERT_TRUE(settle(kResetH, kResetV, kResetWidth, kResetHeight, resetOff));
    auto lastPreview = Clock::now() - std::chrono::seconds(200);
    auto resetOn = [&] { return pixels(kResetH, kResetV, kResetWidth, kResetHeight) != resetOff; };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0 || resetOn())
                return true;
            // One preview, asked again only if the first click was kept out.
            if (Clock::now() - lastPreview > std::chrono::seconds(60)) {
                probe->Click(x + kPreviewH, y + kPreviewV);
                lastPreview = Clock::now();
            } else {
                probe->Click(x + kMultiCropH, y + kMultiCropV);
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return false;
        },
        std::chrono::seconds(240)))
        << "multiple crop never started";
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended before the scan";
    std::vector<uint32_t> multi;
    ASSERT_TRUE(settle(0, 0, width, height, multi));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/multi-crop-window.png", multi, width,
                           height);

    // Scan: one click, repeated only while nothing has begun (the window still takes clicks
    // and no image has arrived).
    const std::vector<uint32_t> before = pixels(0, 0, width, height);
    ASSERT_TRUE(clickUntil(kScanH, kScanV, [&] {
        return fs::exists(out / "photo-1.tiff") || !probe->Viewable(window) ||
               pixels(0, 0, width, height) != before;
    }));
    ASSERT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0; }, std::chrono::seconds(240)))
        << "the prints never all arrived";
    EXPECT_EQ(fvscan.Poll(), kExitSuccess);
    fv::test::photos::ExpectThePrints({out / "photo-1.tiff", out / "photo-2.tiff",
                                       out / "photo-3.tiff"},
                                      75, "");
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff"));
}
