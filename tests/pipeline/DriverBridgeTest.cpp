/*
 * Runs the driver bridge against the scripted driver to check loading and unloading, how answers
 * become status bytes, the retrying of busy calls and which plug-in folders are accepted. The
 * retry tests script answers for one operation, call its exec_ function and compare the result
 * with the calls and ticks the fake logged. A test that needs a loaded driver must load it itself,
 * since the fixture only resets the fake and unloads afterwards.
 */
#include "pipeline/device/DriverBridge.h"

#include "FakeDriver.h"
#include "core/runtime/CThread.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using fv::test::Fake;
using fv::test::kFalseWithoutReason;

namespace {

class DriverBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        CThread::SetMainThreadID(0);
    }
    void TearDown() override {
        unload_library();
        CThread::CleanupThreads();
    }
    // No time passes but what the bridge waits for.
    fv::clock::ScopedSimulatedTime time{0};
};

TEST_F(DriverBridgeTest, NothingIsCalledBeforeLoadingAndLoadingTwiceMakesOneInstance) {
    EXPECT_EQ(exec_InitializeDriver(), kLLDStatusNotReached);
    EXPECT_TRUE(Fake().calls.empty());

    // The fake's instance and release counts survive Reset, so earlier tests may have left them
    // above zero and only differences can be checked.
    const int instances = Fake().instances;
    ASSERT_EQ(load_library(), 0);
    ASSERT_EQ(load_library(), 0);
    EXPECT_EQ(Fake().instances, instances + 1);
    EXPECT_EQ(exec_InitializeDriver(), 0);
    EXPECT_EQ(Fake().Count("InitializeDriver"), 1u);

    const int releases = Fake().releases;
    EXPECT_TRUE(unload_library());
    EXPECT_EQ(Fake().releases, releases + 1);
    EXPECT_EQ(gLLDAPI, nullptr);
    EXPECT_EQ(exec_InitializeDriver(), kLLDStatusNotReached);
    EXPECT_TRUE(unload_library()); // nothing loaded: changes nothing
    EXPECT_EQ(Fake().releases, releases + 1);
}

TEST_F(DriverBridgeTest, AnswersAreTheDriversStatusBytes) {
    fv::test::LoadFakeDriver();
    struct Case {
        int answer;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {161, 161},
        {164, 164},
        {155, 155},
        // A false answer with no reason given is a failure, never a success.
        {kFalseWithoutReason, 155},
    };
    for (const Case& c : cases) {
        // A false answer without a reason leaves the status byte as it was. Without this line the
        // 155 of the case before would still stand there, and the last case could pass without the
        // bridge supplying 155 itself.
        Fake().status = 0;
        Fake().script["StartScan"] = {c.answer};
        EXPECT_EQ(exec_StartScan(), c.expected) << c.answer;
    }
}

TEST_F(DriverBridgeTest, ABusyDriverIsAskedAgainEvery30Ticks) {
    fv::test::LoadFakeDriver();
    Fake().script["SetTPUMode"] = {150, 150, 150, 0};
    tagTPUParameter mode{};
    EXPECT_EQ(exec_SetTPUMode(&mode), 0);
    const auto& ticks = Fake().ticks["SetTPUMode"];
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 30u);
}

TEST_F(DriverBridgeTest, ABusyDriverIsGivenUpAfterSixtySeconds) {
    fv::test::LoadFakeDriver();
    // Far more busy answers than can be used up, so it is the time limit that ends the call. Sixty
    // seconds are 3600 ticks, and one try every 30 ticks makes 3600 / 30 + 1 = 121.
    Fake().script["StopScan"] = std::deque<int>(1000, 150);
    const UInt32 start = TickCount();
    EXPECT_EQ(exec_StopScan(), kLLDStatusBusy);
    // Attempts at 0, 30, ... 3600 ticks.
    EXPECT_EQ(Fake().Count("StopScan"), 121u);
    EXPECT_EQ(TickCount() - start, 3600u);
}

TEST_F(DriverBridgeTest, RetryGuardsAskOnceUntilTheOutermostEnds) {
    fv::test::LoadFakeDriver();
    Fake().script["StartScan"] = std::deque<int>(10, 150);
    {
        StDisableCommandRetry outer;
        {
            StDisableCommandRetry inner;
            EXPECT_EQ(exec_StartScan(), kLLDStatusBusy);
        }
        // The inner guard has ended but the outer one still holds, so this too is a single try.
        EXPECT_EQ(exec_StartScan(), kLLDStatusBusy);
    }
    EXPECT_EQ(Fake().Count("StartScan"), 2u);
    EXPECT_EQ(exec_StartScan(), 0); // eight more busy answers, then success
    // 2 guarded tries, 8 busy answers after them and the try that finds the script empty make 11.
    EXPECT_EQ(Fake().Count("StartScan"), 11u);
}

// A worker that counts its turns.
class Counter : public CThread {
public:
    Counter() : CThread(5, 0x40000) {}
    void* Run() override {
        for (;;) {
            ++turns;
            // Threads are cooperative, so without this yield the endless loop would never hand
            // control back.
            CThread::Yield(nullptr);
        }
    }
    int turns = 0;
};

TEST_F(DriverBridgeTest, OtherThreadsRunWhileTheDriverIsBusy) {
    fv::test::LoadFakeDriver();
    auto* worker = new Counter;
    worker->Resume();
    // Two busy answers mean two waits, and the worker gets one turn in each.
    Fake().script["StartScan"] = {150, 150, 0};
    EXPECT_EQ(exec_StartScan(), 0);
    EXPECT_EQ(worker->turns, 2);
}

TEST_F(DriverBridgeTest, TheStatusQueryGivesTheDevicesByteAndAnswersForItself) {
    fv::test::LoadFakeDriver();
    // The fake's status query succeeds whatever byte it hands out, so 179 has to arrive as data
    // while the call's own result stays 0.
    Fake().status = 179;
    uint8_t status = 0;
    EXPECT_EQ(exec_GetScannerStatus(&status), 0);
    EXPECT_EQ(status, 179);
}

TEST_F(DriverBridgeTest, APlugInOthersCanChangeIsNotLoaded) {
    const std::string realTwain = std::getenv("FV_TWAIN_DIR");
    fv::test::TempDir twain;
    const std::string plugins = twain / "Quelmora 7100K.ds/Contents/Plugins";
    std::filesystem::create_directories(plugins);
    // Hides the bridge's load_library for the rest of this test, so the calls below look in the
    // temporary folder.
    auto load_library = [&] { return load_library_in(plugins); };
    EXPECT_EQ(load_library(), -43); // nothing there
    EXPECT_FALSE(gLibraryLoaded);

    // The real bundle, reached through a link, or inside a folder everybody may write to.
    const std::string real = realTwain + "/Quelmora 7100K.ds/Contents/Plugins/QVLR7731_Library.plugin";
    std::filesystem::create_directory_symlink(real, plugins + "/QVLR7731_Library.plugin");
    EXPECT_EQ(load_library(), -43);
    std::filesystem::remove(plugins + "/QVLR7731_Library.plugin");
    std::filesystem::copy(real, plugins + "/QVLR7731_Library.plugin",
                          std::filesystem::copy_options::recursive);
    // The plug-in is now a real copy and no link, so the folder's open mode is the one thing left
    // to refuse. With 0755 the same copy has to load.
    ASSERT_EQ(chmod(plugins.c_str(), 0777), 0);
    EXPECT_EQ(load_library(), -43);
    ASSERT_EQ(chmod(plugins.c_str(), 0755), 0);
    EXPECT_EQ(load_library(), 0);
}

// The plug-in is found beside the framework, in the bundle the framework lies in, whatever
// the TWAIN folder says.
TEST_F(DriverBridgeTest, ThePlugInIsFoundInTheSourcesOwnBundle) {
    // Read before ScopedEnv redirects the variable, as the expected folder is built from the old
    // value.
    const std::string realTwain = std::getenv("FV_TWAIN_DIR");
    fv::test::TempDir elsewhere;
    fv::test::ScopedEnv env("FV_TWAIN_DIR", elsewhere.path());
    EXPECT_EQ(std::filesystem::path(DriverPlugInFolder()),
              std::filesystem::path(realTwain + "/Quelmora 7100K.ds/Contents/Plugins"));
}

} // namespace
