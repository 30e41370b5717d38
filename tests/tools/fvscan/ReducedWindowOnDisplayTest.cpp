// fvscan --ui --source negative on an X display (Xvfb) with the emulated scanner: the data
// source previews the negative strip without showing a window, then shows its small film
// window with one thumbnail per frame found, the first one checked. A user's click on Scan
// (played through XTest) scans exactly that frame: fvscan writes one image and ends well. The
// window's picture goes to the build tree's screens/.
#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "tools/fvscan/ScreenPicture.h"
#include "tools/fvscan/UiFvscanProcess.h"

#include "ImageWriter.h"
#include "OutputFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fv::test::TempDir;
using fv::test::XProbe;
using fv::test::UiFvscan;
using fv::test::WaitFor;
using fv::test::WritePicture;
using fv::test::XvfbServer;

constexpr const char* kTitle = "Quelmora 7100K - Film";
constexpr int kExitSuccess = 0;

std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    return files;
}

} // namespace

TEST(FvscanReducedFilmWindow, TheFirstFrameIsCheckedAndScanGivesTheHostExactlyThatFrame) {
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
    // The film adapter with the negative strip in its holder.
    fv::test::ScopedEnv adapter{"FV_EMULATOR_ADAPTER", "attached"};
    UiFvscan fvscan({"--ui", "--source", "negative", "--resolution", "75", "-o", out / "frame.tif"},
                  server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    // The window appears only once the preview is done and the frames are found.
    uint32_t window = 0;
    const bool shown = WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            for (uint32_t w : probe->Stacking())
                if (probe->Title(w) == kTitle && probe->Viewable(w))
                    window = w;
            return window != 0;
        },
        std::chrono::seconds(240));
    ASSERT_TRUE(shown && window != 0) << "no film window; fvscan ended with " << fvscan.Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    // 90 % of the screen's height at the layout's proportions.
    EXPECT_GT(height, 520);
    EXPECT_GT(width, 620);

    // Drawn and held still for two seconds with nothing else of the source's in sight (the
    // progress of the thumbnails has gone): the thumbnails are in. The Scan button's outline at
    // the bottom right shows the window was drawn at its new size.
    auto othersShown = [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->Title(w).empty())
                return true;
        return false;
    };
    auto buttonDrawn = [&] {
        const std::vector<uint32_t> button =
            probe->Pixels(window, width - 100, height - 36, 86, 24);
        return std::any_of(button.begin(), button.end(),
                           [](uint32_t p) { return ((p >> 16) & 0xFF) < 0x60; });
    };
    std::vector<uint32_t> seen;
    auto settledSince = Clock::now();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            std::vector<uint32_t> now = probe->Pixels(window, 0, 0, width, height);
            const bool drawn = !now.empty() && buttonDrawn() && !othersShown() &&
                               std::adjacent_find(now.begin(), now.end(),
                                                  std::not_equal_to<>()) != now.end();
            if (!drawn || now != seen) {
                seen = std::move(now);
                settledSince = Clock::now();
                return false;
            }
            return Clock::now() - settledSince > std::chrono::seconds(2);
        },
        std::chrono::seconds(180)));
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended before the window was drawn";
    WritePicture(std::string(FV_SCREENS_DIR) + "/reduced-film-window.png", seen, width, height);

    // Scan, at the bottom right.
    auto lastClick = Clock::now() - std::chrono::seconds(10);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            if (Clock::now() - lastClick > std::chrono::seconds(5) && probe->Viewable(window)) {
                probe->Click(x + width - 57, y + height - 24);
                lastClick = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(240)));
    EXPECT_EQ(fvscan.Poll(), kExitSuccess);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{"frame.tif"});
}
