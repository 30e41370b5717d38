// fvscan --ui on an X display (Xvfb): the data source opens its scanning window on the
// emulated scanner, a user's clicks played through XTest switch it between its simple and
// advanced pages, and closing the window asks the host to close: fvscan ends as cancelled with
// nothing written. Without a display fvscan refuses at once with its own exit code.
#include "UiFvscanProcess.h"

#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"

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

// Points of layout 128, in the window's content: the two mode tabs, and an area of the page
// view that shows a different page after a switch.
constexpr int kSimpleTabH = 632, kSimpleTabV = 18;
constexpr int kAdvancedTabH = 707, kAdvancedTabV = 18;
constexpr int kPageH = 610, kPageV = 60, kPageSize = 300;
constexpr int kExitCancelled = 6;
constexpr int kExitNoDisplay = 10;

std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

} // namespace

TEST(FvscanUiOnDisplay, ClicksSwitchThePagesAndClosingTheWindowEndsTheSessionCleanly) {
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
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
    const std::string image = out / "scan.tif";
    UiFvscan fvscan({"--ui", "-o", image}, server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    uint32_t window = 0;
    const bool shown = WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            for (uint32_t w : probe->Stacking())
                if (probe->Title(w) == "Quelmora 7100K" && probe->Viewable(w))
                    window = w;
            return window != 0;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(shown && window != 0) << "no scanning window; fvscan ended with " << fvscan.Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(width, 940);
    EXPECT_EQ(height, 640);
    auto page = [&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize); };
    // The window is up and drawn before the user acts. A mapped window first shows a plain
    // background (on a loaded machine for seconds): the page counts as drawn once its area
    // shows more than one colour and has held still for a second, so that the picture kept
    // for the way back is the whole page and not a stage of its drawing.
    std::vector<uint32_t> simple;
    auto settledSince = Clock::now();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            std::vector<uint32_t> now = page();
            const bool drawn = !now.empty() &&
                               std::adjacent_find(now.begin(), now.end(),
                                                  std::not_equal_to<>()) != now.end();
            if (!drawn || now != simple) {
                simple = std::move(now);
                settledSince = Clock::now();
                return false;
            }
            return Clock::now() - settledSince > std::chrono::seconds(1);
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended before the window was drawn";

    // While the source still has queued work it keeps clicks out of the window; a user who
    // sees nothing happen clicks again.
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
            std::chrono::seconds(40));
    };
    EXPECT_TRUE(clickUntil(kAdvancedTabH, kAdvancedTabV, [&] { return page() != simple; }))
        << "the advanced page never showed";
    const std::vector<uint32_t> advanced = page();
    EXPECT_NE(advanced, simple);
    EXPECT_TRUE(clickUntil(kSimpleTabH, kSimpleTabV, [&] { return page() == simple; }))
        << "the simple page never came back";
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended while the window was open";

    // The user closes the window: the host gets the close request, disables and closes the
    // source and ends as cancelled. The window refuses to close while the work of the last
    // page switch is still queued, so the user asks again, as a person would.
    auto lastAsk = Clock::now() - std::chrono::seconds(10);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            if (Clock::now() - lastAsk > std::chrono::seconds(2)) {
                probe->RequestClose(window);
                lastAsk = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(fvscan.Poll(), kExitCancelled);
    EXPECT_FALSE(probe->Viewable(window));
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
}

TEST(FvscanUiOnDisplay, WithoutADisplayItRefusesAtOnce) {
    TempDir out;
    UiFvscan fvscan({"--ui", "-o", out / "scan.tif"}, "");
    ASSERT_TRUE(fvscan.Started());
    ASSERT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(fvscan.Poll(), kExitNoDisplay);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
}
