// fvscan --ui as a process of its own on an X display, and waiting on it as a user does: the
// process, the display with the installed source, and the user's waits and repeated clicks.
#pragma once

#include "InstalledFvscan.h"

#include "support/XServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fv::test {

using Clock = std::chrono::steady_clock;

// fvscan as a process of its own, with the caller's environment and the given display (none
// when empty).
class UiFvscan {
public:
    UiFvscan(const std::vector<std::string>& args, const std::string& display) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("DISPLAY="))
                env.emplace_back(*e);
        if (!display.empty())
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
    ~UiFvscan() {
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
inline bool WaitFor(F done, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The first viewable top-level window with the title, 0 when there is none.
inline uint32_t FindViewable(XProbe& probe, const std::string& title) {
    for (uint32_t w : probe.Stacking())
        if (probe.Title(w) == title && probe.Viewable(w))
            return w;
    return 0;
}

// Whether an area shows more than one colour: a mapped window first shows a plain background
// (on a loaded machine for seconds).
inline bool Drawn(const std::vector<uint32_t>& pixels) {
    return !pixels.empty() &&
           std::adjacent_find(pixels.begin(), pixels.end(), std::not_equal_to<>()) != pixels.end();
}

// Every file left under the folder, by its whole path.
inline std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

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

    // fvscan ends before the probe and the server go.
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XProbe> probe;
    std::unique_ptr<UiFvscan> fvscan;
};

} // namespace fv::test
