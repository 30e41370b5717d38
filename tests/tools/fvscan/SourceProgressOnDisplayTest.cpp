// fvscan --source-progress on an X display (Xvfb): the data source shows its scan progress
// window during a real scan of the emulated scanner, and a click on its Cancel button, played
// through XTest, ends the scan as cancelled at the scanner, with nothing left behind. The
// window's picture goes to the build tree's screens/.
#include "ImageWriter.h"
#include "OutputFile.h"

#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

// The Cancel button 'Halt' of layout 200, in the window's content.
constexpr int kCancelH = 240 + 40;
constexpr int kCancelV = 80 + 10;
// A point inside the left end of the bar 'Prog' (20, 40, 250 x 14).
constexpr int kBarH = 23;
constexpr int kBarV = 47;

// fvscan as a process of its own, with the caller's environment and a display.
class FvscanProcess {
public:
    FvscanProcess(const std::vector<std::string>& args, const std::string& display) {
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
    ~FvscanProcess() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // The exit code once it ended, -1 while it runs.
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

// Waits on the other process (real time: it runs on its own clock) until the condition holds
// or the bound passes.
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
            files.push_back(entry.path().string());
    return files;
}

} // namespace

TEST(FvscanSourceProgressOnDisplay, TheSourcesWindowShowsTheScanAndItsCancelEndsIt) {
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
    // A full-glass colour scan at 300 dpi takes the emulated scanner minutes.
    FvscanProcess fvscan({"--source-progress", "--resolution", "300", "--mode", "Color", "-o",
                          image},
                         server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    uint32_t window = 0;
    const bool shown = WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            for (uint32_t w : probe->Stacking())
                if (probe->Title(w) == "Scanning" && probe->Viewable(w))
                    window = w;
            return window != 0;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(shown && window != 0) << "no progress window; fvscan ended with " << fvscan.Poll();

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(width, 340);
    EXPECT_EQ(height, 112);
    // The scanner gets under way (its preparation keeps the source busy): the bar's first
    // pixels fill once the first lines have come.
    const std::vector<uint32_t> empty = probe->Pixels(window, kBarH, kBarV, 1, 1);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(WaitFor(
        [&] {
            return fvscan.Poll() >= 0 || probe->Pixels(window, kBarH, kBarV, 1, 1) != empty;
        },
        std::chrono::seconds(120)))
        << "the bar never moved";
    const std::vector<uint32_t> pixels = probe->Pixels(window, 0, 0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
    WritePicture(std::string(FV_SCREENS_DIR) + "/scan-progress-on-display.png", pixels, width,
                 height);
    ASSERT_EQ(fvscan.Poll(), -1) << "the scan ended before the user could cancel it";

    const auto clicked = Clock::now();
    probe->Click(x + kCancelH, y + kCancelV);
    const bool closed = WaitFor(
        [&] { return fvscan.Poll() >= 0 || !probe->Viewable(window); },
        std::chrono::seconds(60));
    const double toClose = std::chrono::duration<double>(Clock::now() - clicked).count();
    ASSERT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0; }, std::chrono::seconds(60)));
    const double toExit = std::chrono::duration<double>(Clock::now() - clicked).count();
    std::printf("[ Cancel to the window's close: %.3f s; to fvscan's exit: %.3f s ]\n", toClose,
                toExit);
    EXPECT_TRUE(closed);
    // 6: cancelled. The full scan would have taken minutes more.
    EXPECT_EQ(fvscan.Poll(), 6);
    // Between two strips of the transfer the source takes the click; the scanner stops within
    // a second. The bound only tells a click that ends the scan from one that is ignored.
    EXPECT_LT(toClose, 10.0);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
    EXPECT_EQ(FilesUnder(tmp.path()), std::vector<std::string>{});
}
