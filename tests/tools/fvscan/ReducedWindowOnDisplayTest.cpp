// fvscan --ui --source negative on an X display (Xvfb) with the emulated scanner: the data
// source previews the negative strip without showing a window, then shows its small film
// window with one thumbnail per frame found, the first one checked. A user's click on Scan
// (played through XTest) scans exactly that frame: fvscan writes one image and ends well. The
// window's picture goes to the build tree's screens/.
#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"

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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fv::test::TempDir;
using fv::test::XProbe;
using fv::test::XvfbServer;

constexpr const char* kTitle = "Quelmora 7100K - Film";
constexpr int kExitSuccess = 0;

class Fvscan {
public:
    Fvscan(const std::vector<std::string>& args, const std::string& display) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("DISPLAY="))
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{FV_FVSCAN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, FV_FVSCAN, nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~Fvscan() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    int Poll() {
        if (done_)
            return code_;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return -1;
        done_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int code_ = -1;
};

template <class F>
bool WaitFor(F done, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void WritePicture(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                  int height) {
    if (pixels.size() != size_t(width) * size_t(height))
        return;
    fv::scan::ImageShape shape;
    shape.width = uint32_t(width);
    shape.length = uint32_t(height);
    shape.samplesPerPixel = 3;
    shape.bitsPerSample = 8;
    shape.xResolution = shape.yResolution = 72;
    shape.rowBytes = uint64_t(width) * 3;
    fv::scan::OutputFile file(path);
    auto writer = fv::scan::MakeImageWriter(fv::scan::FileFormat::kPng, file, shape);
    std::vector<uint8_t> row(shape.rowBytes);
    for (int v = 0; v < height; ++v) {
        for (int h = 0; h < width; ++h) {
            const uint32_t p = pixels[size_t(v) * size_t(width) + size_t(h)];
            row[size_t(h) * 3] = uint8_t(p >> 16);
            row[size_t(h) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(h) * 3 + 2] = uint8_t(p);
        }
        writer->WriteRow(row.data());
    }
    writer->Finish();
    file.Commit();
}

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
    Fvscan fvscan({"--ui", "--source", "negative", "--resolution", "75", "-o", out / "frame.tif"},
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
