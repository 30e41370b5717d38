// fvscan --ui on an X display (Xvfb) with the emulated scanner: the advanced page's
// Preferences... opens the preferences, and its Scanner page's Test Scanner... opens the
// scanner test in front of them, as a user clicks them; Calibrate shows its dialog while the
// scanner calibrates.
#include "FvscanOnDisplay.h"

#include "support/TestEnvironment.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using fv::test::FindViewable;

using fv::test::kAdvancedTabH;
using fv::test::kAdvancedTabV;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
constexpr int kThresholdSectionH = 624, kThresholdSectionV = 426;
constexpr int kPrefsH = 693, kPrefsV = 501;
constexpr int kCalibrateH = 832, kCalibrateV = 449;
// In the preferences window: the Scanner tab and its Test Scanner... button.
constexpr int kScannerTabH = 254, kScannerTabV = 22;
constexpr int kTestH = 104, kTestV = 103;
// In the scanner test: Start and Close.
constexpr int kPrefsStartH = 320, kPrefsStartV = 126, kCloseH = 220, kCloseV = 126;

class PrefsThroughWindow : public fv::test::FvscanOnDisplay {
protected:
    void Shot(uint32_t window, const std::string& name) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!probe->Geometry(window, &x, &y, &w, &h))
            return;
        fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/prefs-" + name + ".png",
                               probe->Pixels(window, 0, 0, w, h), w, h);
    }
};

TEST_F(PrefsThroughWindow, TestScannerOpensTheScannerTest) {
    ASSERT_TRUE(Start({"--ui", "-o", out / "scan.tif"}));
    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto page = [&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize); };
    std::vector<uint32_t> simple;
    ASSERT_TRUE(Settle(page, simple, std::chrono::seconds(60)));
    ASSERT_TRUE(ClickUntil(
        x + kAdvancedTabH, y + kAdvancedTabV, [&] { return page() != simple; },
        std::chrono::seconds(40)));
    std::vector<uint32_t> advanced;
    ASSERT_TRUE(Settle(page, advanced, std::chrono::seconds(60)));
    Shot(window, "advanced");
    // "Threshold and calibration" opens its section, which holds Preferences...
    auto sections = [&] { return probe->Pixels(window, 610, 400, 300, 150); };
    const std::vector<uint32_t> closed = sections();
    ASSERT_TRUE(ClickUntil(
        x + kThresholdSectionH, y + kThresholdSectionV, [&] { return sections() != closed; },
        std::chrono::seconds(40)));
    std::vector<uint32_t> opened;
    ASSERT_TRUE(Settle(sections, opened, std::chrono::seconds(60)));
    Shot(window, "section");
    uint32_t prefs = 0;
    ASSERT_TRUE(ClickUntil(
        x + kPrefsH, y + kPrefsV,
        [&] {
            for (uint32_t w : probe->Stacking())
                if (w != window && probe->Viewable(w) && !probe->Title(w).empty())
                    prefs = w;
            return prefs != 0;
        },
        std::chrono::seconds(40)));
    ASSERT_NE(prefs, 0u) << "no preferences window";
    std::vector<uint32_t> seen;
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(probe->Geometry(prefs, &px, &py, &pw, &ph));
    ASSERT_TRUE(
        Settle([&] { return probe->Pixels(prefs, 0, 0, pw, ph); }, seen, std::chrono::seconds(60)));
    Shot(prefs, "general");
    // The Scanner page, then Test Scanner...
    auto panel = [&] { return probe->Pixels(prefs, 20, 44, pw - 40, ph - 100); };
    const std::vector<uint32_t> general = panel();
    ASSERT_TRUE(ClickUntil(
        px + kScannerTabH, py + kScannerTabV, [&] { return panel() != general; },
        std::chrono::seconds(40)));
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60)));
    Shot(prefs, "scanner");
    uint32_t test = 0;
    ClickUntil(
        px + kTestH, py + kTestV,
        [&] {
            for (uint32_t w : probe->Stacking())
                if (w != window && w != prefs && probe->Viewable(w) && !probe->Title(w).empty())
                    test = w;
            return test != 0;
        },
        std::chrono::seconds(40));
    ASSERT_NE(test, 0u) << "no scanner test";
    EXPECT_EQ(probe->Stacking().back(), test) << "the test is in front";
    int tx = 0, ty = 0, tw = 0, th = 0;
    ASSERT_TRUE(probe->Geometry(test, &tx, &ty, &tw, &th));
    ASSERT_TRUE(
        Settle([&] { return probe->Pixels(test, 0, 0, tw, th); }, seen, std::chrono::seconds(60)));
    Shot(test, "scanner-test");
    // Start runs the test on the scanner and tells its outcome; Close takes the test away.
    const std::vector<uint32_t> asked = seen;
    auto text = [&] { return probe->Pixels(test, 10, 30, tw - 20, 50); };
    const std::vector<uint32_t> before = text();
    ASSERT_TRUE(ClickUntil(
        tx + kPrefsStartH, ty + kPrefsStartV, [&] { return text() != before; },
        std::chrono::seconds(60)));
    // "Please wait" while the scanner works, then the outcome.
    std::vector<uint32_t> waiting;
    ASSERT_TRUE(Settle(text, waiting, std::chrono::seconds(60)));
    EXPECT_TRUE(fv::test::WaitFor([&] { return text() != waiting; }, std::chrono::seconds(120)))
        << "the test never ended";
    ASSERT_TRUE(
        Settle([&] { return probe->Pixels(test, 0, 0, tw, th); }, seen, std::chrono::seconds(60)));
    Shot(test, "scanner-tested");
    EXPECT_NE(seen, asked) << "the outcome is shown";
    ASSERT_TRUE(ClickUntil(
        tx + kCloseH, ty + kCloseV, [&] { return !probe->Viewable(test); },
        std::chrono::seconds(60)));
    EXPECT_TRUE(probe->Viewable(prefs)) << "the preferences stay";
}

// Calibrate, in the same section: a dialog says so in front of the window while the scanner
// calibrates, and goes when it is done; the window then answers again.
TEST_F(PrefsThroughWindow, CalibrateShowsItsDialogWhileTheScannerCalibrates) {
    ASSERT_TRUE(Start({"--ui", "-o", out / "scan.tif"}));
    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto page = [&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize); };
    std::vector<uint32_t> simple;
    ASSERT_TRUE(Settle(page, simple, std::chrono::seconds(60)));
    ASSERT_TRUE(ClickUntil(
        x + kAdvancedTabH, y + kAdvancedTabV, [&] { return page() != simple; },
        std::chrono::seconds(40)));
    std::vector<uint32_t> advanced;
    ASSERT_TRUE(Settle(page, advanced, std::chrono::seconds(60)));
    auto sections = [&] { return probe->Pixels(window, 610, 400, 300, 150); };
    const std::vector<uint32_t> closed = sections();
    ASSERT_TRUE(ClickUntil(
        x + kThresholdSectionH, y + kThresholdSectionV, [&] { return sections() != closed; },
        std::chrono::seconds(40)));
    std::vector<uint32_t> opened;
    ASSERT_TRUE(Settle(sections, opened, std::chrono::seconds(60)));
    uint32_t dialog = 0;
    bool inFront = false;
    ClickUntil(
        x + kCalibrateH, y + kCalibrateV,
        [&] {
            const std::vector<uint32_t> stacking = probe->Stacking();
            for (uint32_t w : stacking)
                if (w != window && probe->Viewable(w)) {
                    dialog = w;
                    inFront = stacking.back() == w;
                }
            return dialog != 0;
        },
        std::chrono::seconds(60));
    ASSERT_NE(dialog, 0u) << "no dialog while the scanner calibrates";
    EXPECT_TRUE(inFront) << "the dialog is in front of the window";
    EXPECT_TRUE(
        fv::test::WaitFor([&] { return !probe->Viewable(dialog); }, std::chrono::seconds(180)))
        << "the dialog stayed after the calibration";
    // The window answers again: the Simple tab switches the page back.
    EXPECT_TRUE(ClickUntil(
        x + kAdvancedTabH - 75, y + kAdvancedTabV, [&] { return page() != advanced; },
        std::chrono::seconds(40)))
        << "the window stays locked after the calibration";
}

} // namespace
