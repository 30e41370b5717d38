// The standard host's sequence (twain-conformance) against the data source installed on the
// emulated scanner, through our source manager (the Working Group's manager is not installable
// here): without the window, by memory, native and file transfer, for a host that waits for
// the callback and one that passes events; with the window on an X display (Xvfb) for a host
// that only waits for the callback and never passes an event, the user scanning and closing
// the window by clicks (XTest); hosts that exit with the window up in states 5, 6 and 7; and
// the window asked for where there is no display.
#include "ConformanceProcess.h"

#include "support/ChartCheck.h"
#include "support/XServer.h"
#include "tools/fvscan/FvscanOnDisplay.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::test::Clock;
using fv::test::ConformanceProcess;
using fv::test::WaitFor;
namespace chart = fv::test::chartcheck;

// The Scan button of the simple page of layout 128, in the window's content.
constexpr int kScanH = 840, kScanV = 530;
constexpr const char* kTitle = "Quelmora 7100K";
const std::vector<std::string> kMechanisms{"memory", "native", "file"};

// Without the window: the chart on the whole glass at the default 75 dpi, colour, 8.5 x 11.7
// inches. With it, what the window shows at its start: 300 dpi over A4 (21 x 29.7 cm) from the
// glass's corner.
void ExpectGlassChart(const std::string& path, bool window = false) {
    chart::ScanExpectation expected;
    expected.placement.resolution = window ? 300 : 75;
    expected.width = window ? 2480 : 638;
    expected.length = window ? 3508 : 877;
    expected.samplesPerPixel = 3;
    expected.bitsPerSample = 8;
    expected.leastEdges = 10;
    const chart::ScanCheck check = chart::CheckScanFile(path, expected);
    for (const std::string& fault : check.faults)
        ADD_FAILURE() << path << ": " << fault;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

class ConformanceWithoutWindow : public ::testing::Test, protected fv::test::InstalledFvscan {};

// Every step of the sequence answers as the standard has it, and each transfer delivers the
// chart; a host that passes events gets the same.
TEST_F(ConformanceWithoutWindow, TheSequenceRunsByEveryTransferForBothKindsOfHost) {
    for (const bool events : {false, true}) {
        SCOPED_TRACE(events ? "passing events" : "callback only");
        const fs::path folder = fs::path(out.path()) / (events ? "events" : "callback");
        fs::create_directories(folder);
        std::vector<std::string> args{"--out", folder.string(), "--xfer", Joined(kMechanisms)};
        if (events)
            args.push_back("--events");
        ConformanceProcess run(args, "");
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitFor([&] { return run.Poll() >= 0; }, std::chrono::seconds(600)));
        EXPECT_EQ(run.Poll(), 0) << run.Output() << run.Errors();
        EXPECT_EQ(run.Lines("enable ShowUI FALSE"), 3) << run.Output();
        EXPECT_EQ(run.Output().find("FAIL"), std::string::npos) << run.Output();
        EXPECT_FALSE(fv::test::SanitizerReport(run.Errors())) << run.Errors();
        for (const std::string& mechanism : kMechanisms)
            ExpectGlassChart((folder / ("scan-" + mechanism + ".tif")).string());
    }
}

// Asked for the window where nobody can see it, the source refuses the enabling at once with
// an operation error it has explained on standard error, and stays open.
TEST_F(ConformanceWithoutWindow, TheWindowWithoutADisplayIsAnOperationErrorTheSourceExplains) {
    ConformanceProcess run({"--ui", "--out", out.path(), "--xfer", "memory"}, "");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitFor([&] { return run.Poll() >= 0; }, std::chrono::seconds(300)));
    EXPECT_EQ(run.Poll(), 1) << run.Output();
    EXPECT_NE(run.Output().find("enable ShowUI TRUE (memory): FAIL: return code 1, condition 5\n"),
              std::string::npos)
        << run.Output();
    EXPECT_NE(run.Errors().find("the scanning window cannot be shown: no display"),
              std::string::npos)
        << run.Errors();
    EXPECT_NE(run.Output().find("close the source: ok\n"), std::string::npos) << run.Output();
    EXPECT_FALSE(fv::test::SanitizerReport(run.Errors())) << run.Errors();
}

// The program on an X display of the test's own, the user played by XTest.
class ConformanceOnDisplay : public fv::test::FvscanOnDisplay {
protected:
    void StartRun(const std::vector<std::string>& args) {
        run = std::make_unique<ConformanceProcess>(args, server_->DisplayName());
        ASSERT_TRUE(run->Started());
    }
    bool RunEnded() { return run->Poll() >= 0; }
    // Waits for the `count`th line that begins with `text`; false when the run ended first.
    bool WaitForLine(const std::string& text, int count, std::chrono::seconds bound) {
        return WaitFor([&] { return run->Lines(text) >= count || RunEnded(); }, bound) &&
               run->Lines(text) >= count;
    }
    // The user scans from the window once the host waits for the image: clicks on Scan
    // until the host has heard that the image is ready.
    bool ScanFromTheWindow(int cycle, const std::string& mechanism,
                           const std::string& picture = {}) {
        if (!WaitForLine("waiting for MSG_XFERREADY", cycle, std::chrono::seconds(300)))
            return false;
        uint32_t window = 0;
        WaitFor(
            [&] {
                window = fv::test::FindViewable(*probe, kTitle);
                return window != 0 || RunEnded();
            },
            std::chrono::seconds(120));
        if (window == 0)
            return false;
        int x = 0, y = 0, width = 0, height = 0;
        if (!probe->Geometry(window, &x, &y, &width, &height))
            return false;
        // The window is drawn and live before the user acts on it.
        std::vector<uint32_t> seen;
        auto since = Clock::now();
        WaitFor(
            [&] {
                std::vector<uint32_t> now = probe->Pixels(window, 0, 0, width, height);
                if (!fv::test::Drawn(now) || now != seen) {
                    seen = std::move(now);
                    since = Clock::now();
                    return RunEnded();
                }
                return Clock::now() - since > std::chrono::seconds(1);
            },
            std::chrono::seconds(60));
        if (!picture.empty())
            fv::test::WritePicture(picture, seen, width, height);
        auto heard = [&] { return run->Lines("MSG_XFERREADY (" + mechanism + "): ok") >= 1; };
        auto lastClick = Clock::now() - std::chrono::seconds(10);
        return WaitFor(
                   [&] {
                       if (heard() || RunEnded())
                           return true;
                       if (Clock::now() - lastClick > std::chrono::seconds(3)) {
                           probe->Click(x + kScanH, y + kScanV);
                           lastClick = Clock::now();
                       }
                       return false;
                   },
                   std::chrono::seconds(300)) &&
               heard();
    }
    // The user closes the window once the host waits for the close request.
    bool CloseTheWindow(int cycle, const std::string& mechanism) {
        auto heard = [&] { return run->Lines("MSG_CLOSEDSREQ (" + mechanism + "): ok") >= 1; };
        if (!WaitForLine("waiting for MSG_CLOSEDSREQ", cycle, std::chrono::seconds(600)))
            return false;
        auto lastAsk = Clock::now() - std::chrono::seconds(10);
        return WaitFor(
                   [&] {
                       if (heard() || RunEnded())
                           return true;
                       const uint32_t window = fv::test::FindViewable(*probe, kTitle);
                       if (window != 0 && Clock::now() - lastAsk > std::chrono::seconds(3)) {
                           probe->RequestClose(window);
                           lastAsk = Clock::now();
                       }
                       return false;
                   },
                   std::chrono::seconds(120)) &&
               heard();
    }

    std::unique_ptr<ConformanceProcess> run;
};

// A host that registers the callback and never passes an event: the window is live, Scan
// brings the ready message after the enabling has returned and the image by each transfer,
// and each close of the window one close request.
TEST_F(ConformanceOnDisplay, ACallbackOnlyHostScansFromTheLiveWindowByEveryTransfer) {
    StartRun({"--ui", "--out", out.path(), "--xfer", Joined(kMechanisms)});
    for (int cycle = 1; cycle <= int(kMechanisms.size()); ++cycle) {
        SCOPED_TRACE(kMechanisms[size_t(cycle - 1)]);
        const std::string picture =
            cycle == 1 ? std::string(FV_SCREENS_DIR) + "/conformance-callback-window.png" : "";
        const std::string& mechanism = kMechanisms[size_t(cycle - 1)];
        ASSERT_TRUE(ScanFromTheWindow(cycle, mechanism, picture)) << run->Output() << run->Errors();
        ASSERT_TRUE(CloseTheWindow(cycle, mechanism)) << run->Output() << run->Errors();
    }
    ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, std::chrono::seconds(120)));
    EXPECT_EQ(run->Poll(), 0) << run->Output() << run->Errors();
    EXPECT_EQ(run->Output().find("FAIL"), std::string::npos) << run->Output();
    // One ready message and one close request in each enabling, the ready one outside it.
    EXPECT_EQ(run->Lines("MSG_XFERREADY after MSG_ENABLEDS returned"), 3) << run->Output();
    for (const std::string& mechanism : kMechanisms) {
        EXPECT_EQ(run->Lines("messages (" + mechanism + "): MSG_XFERREADY 1, MSG_CLOSEDSREQ 1: ok"),
                  1)
            << run->Output();
        ExpectGlassChart((fs::path(out.path()) / ("scan-" + mechanism + ".tif")).string(), true);
    }
    EXPECT_FALSE(fv::test::SanitizerReport(run->Errors())) << run->Errors();
}

// A host that passes events (and registers no callback) keeps working with the window.
TEST_F(ConformanceOnDisplay, AHostThatPassesEventsScansFromTheWindow) {
    StartRun({"--ui", "--events", "--out", out.path(), "--xfer", "native"});
    ASSERT_TRUE(ScanFromTheWindow(1, "native")) << run->Output() << run->Errors();
    ASSERT_TRUE(CloseTheWindow(1, "native")) << run->Output() << run->Errors();
    ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, std::chrono::seconds(120)));
    EXPECT_EQ(run->Poll(), 0) << run->Output() << run->Errors();
    EXPECT_NE(run->Output().find("messages (native): MSG_XFERREADY 1, MSG_CLOSEDSREQ 1: ok"),
              std::string::npos)
        << run->Output();
    ExpectGlassChart((fs::path(out.path()) / "scan-native.tif").string(), true);
}

// A host that exits with the window up, enabled (5), with the image announced (6) or after
// the first strip (7), by calling exit, returning from main or on Ctrl-C: the process ends
// cleanly, with nothing for the sanitizers to report.
TEST_F(ConformanceOnDisplay, AHostThatExitsWithTheWindowUpEndsCleanly) {
    struct Case {
        int state;
        const char* by;
    };
    const Case cases[] = {{5, "exit"}, {5, "return"}, {5, "sigint"}, {6, "exit"},
                          {6, "sigint"}, {7, "return"}, {7, "exit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " by " + c.by);
        StartRun({"--ui", "--out", out.path(), "--xfer", "memory", "--exit-in",
                  std::to_string(c.state), "--exit-by", c.by});
        if (c.state >= 6)
            ASSERT_TRUE(ScanFromTheWindow(1, "memory")) << run->Output() << run->Errors();
        else
            ASSERT_TRUE(WaitFor(
                [&] { return fv::test::FindViewable(*probe, kTitle) != 0 || RunEnded(); },
                std::chrono::seconds(120)));
        if (std::string(c.by) == "sigint") {
            ASSERT_TRUE(WaitForLine("waiting for SIGINT", 1, std::chrono::seconds(120)))
                << run->Output();
            run->Signal(SIGINT);
        }
        ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, std::chrono::seconds(300)));
        EXPECT_NE(run->Output().find("exiting in state " + std::to_string(c.state)),
                  std::string::npos)
            << run->Output();
        EXPECT_EQ(run->Poll(), 0) << run->Output() << run->Errors();
        EXPECT_FALSE(fv::test::SanitizerReport(run->Errors())) << run->Errors();
        run.reset();
    }
}

} // namespace
