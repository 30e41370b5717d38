// fvscan --ui on an X display (Xvfb): the data source opens its scanning window on the
// emulated scanner, a user's clicks played through XTest switch it between its simple and
// advanced pages, and closing the window asks the host to close: fvscan ends as cancelled with
// nothing written. Without a display fvscan refuses at once with its own exit code.
#include "FvscanOnDisplay.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using fv::test::Clock;
using fv::test::FilesUnder;
using fv::test::TempDir;
using fv::test::UiFvscan;
using fv::test::WaitFor;

// Points of layout 128, in the window's content: the two mode tabs, and an area of the page
// view that shows a different page after a switch.
using fv::test::kSimpleTabH;
using fv::test::kSimpleTabV;
using fv::test::kAdvancedTabH;
using fv::test::kAdvancedTabV;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
constexpr int kExitCancelled = 6;
constexpr int kExitNoDisplay = 10;

using FvscanUiOnDisplay = fv::test::FvscanOnDisplay;

} // namespace

TEST_F(FvscanUiOnDisplay, ClicksSwitchThePagesAndClosingTheWindowEndsTheSessionCleanly) {
    ASSERT_TRUE(Start({"--ui", "-o", out / "scan.tif"}));

    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(width, 940);
    EXPECT_EQ(height, 640);
    auto page = [&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize); };
    // The window is up and drawn before the user acts: the picture kept for the way back is
    // the whole page.
    std::vector<uint32_t> simple;
    ASSERT_TRUE(Settle(page, simple, std::chrono::seconds(60)));
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";

    auto clickUntil = [&](int h, int v, const std::function<bool()>& done) {
        return ClickUntil(x + h, y + v, done, std::chrono::seconds(40));
    };
    EXPECT_TRUE(clickUntil(kAdvancedTabH, kAdvancedTabV, [&] { return page() != simple; }))
        << "the advanced page never showed";
    const std::vector<uint32_t> advanced = page();
    EXPECT_NE(advanced, simple);
    EXPECT_TRUE(clickUntil(kSimpleTabH, kSimpleTabV, [&] { return page() == simple; }))
        << "the simple page never came back";
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended while the window was open";

    // The user closes the window: the host gets the close request, disables and closes the
    // source and ends as cancelled. The window refuses to close while the work of the last
    // page switch is still queued, so the user asks again, as a person would.
    auto lastAsk = Clock::now() - std::chrono::seconds(10);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended())
                return true;
            if (Clock::now() - lastAsk > std::chrono::seconds(2)) {
                probe->RequestClose(window);
                lastAsk = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(fvscan->Poll(), kExitCancelled);
    EXPECT_FALSE(probe->Viewable(window));
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
}

// Without a display fvscan --ui refuses at once with its own exit code.
TEST(FvscanUiWithoutDisplay, ItRefusesAtOnce) {
    TempDir out;
    UiFvscan fvscan({"--ui", "-o", out / "scan.tif"}, "");
    ASSERT_TRUE(fvscan.Started());
    ASSERT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(fvscan.Poll(), kExitNoDisplay);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
}
