/*
 * Drives a ButtonMonitor tick by tick and checks its state after each step, from registering for
 * device notices to passing a button's event code to a callback. One fixture runs it over the
 * built driver plug-in and the emulated scanner, the other over a scripted driver that records its
 * calls. Both give it a fake device directory, so a scanner is listed or gone when the test says
 * so. The number of BM_Event calls before a check matters, since each tick takes one stage:
 * register, search and load, find, initialise, poll.
 */
#include "buttons/monitor/ButtonMonitor.h"
#include "buttons/bridge/DriverBridge.h"

#include "ButtonsTestSupport.h"
#include "driver/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fv::buttons;
using namespace fv::test;

namespace {

// 0x33 sorts before 0x51 in the fake directory's map, so the other scanner is listed ahead of the
// wanted one.
constexpr DeviceObject kScanner = 0x51;
constexpr DeviceObject kOther = 0x33;

// The monitor over the build tree's driver plug-in and the in-process emulated scanner.
class MonitorOnEmulatorTest : public EmulatedScannerTest {
protected:
    void SetUp() override {
        EmulatedScannerTest::SetUp();
        devices.devices[kOther] = {NameProperty("Other Scanner")};
        // The name stands second, behind a property of another type, so a check that looked at the
        // first property alone would miss this scanner.
        devices.devices[kScanner] = {FakeProperty{'ui32', {0, 0, 0, 7}},
                                     NameProperty(kScannerDeviceName)};
    }

    FakeDirectory devices;
    DriverBridge bridge{FV_DRIVER_PLUGIN};
    std::vector<uint32_t> codes;
    // Declared last because it is built from the directory, the bridge and a callback that writes
    // to codes; members are destroyed in reverse order, so the monitor goes before them.
    ButtonMonitor monitor{devices, bridge,
                          MonitorSetup{transport, {}, [this](uint32_t c) { codes.push_back(c); }}};
};

TEST_F(MonitorOnEmulatorTest, TicksFromRegistrationToAButtonsEventCode) {
    monitor.BM_Event(); // registers only
    EXPECT_EQ(monitor.state().gADDEvent, 1);
    EXPECT_EQ(monitor.state().gADDScanner, 0);
    EXPECT_FALSE(bridge.loaded());

    monitor.BM_Event(); // searches, finds the scanner, loads the plug-in
    EXPECT_EQ(monitor.state().gADDScanner, 1);
    EXPECT_EQ(monitor.state().Myobject, kScanner);
    // The search counter is back at 0 once the scanner is found.
    EXPECT_EQ(monitor.state().findcount, 0);
    EXPECT_TRUE(bridge.loaded());
    EXPECT_EQ(monitor.state().gScannerFound, 0);

    monitor.BM_Event(); // finds the scanner through the driver
    EXPECT_EQ(monitor.state().gScannerFound, 1);
    EXPECT_TRUE(fv::emulator::EmulatorBus::Instance().IsClaimed());
    EXPECT_EQ(monitor.state().gInitializePolling, 0);

    monitor.BM_Event(); // initialises the buttons and the scanner
    EXPECT_EQ(monitor.state().gInitializePolling, 1);

    monitor.BM_Event(); // polls: nothing pressed
    EXPECT_TRUE(codes.empty());

    // Each of the four buttons, held over several polls, gives its code once.
    const uint8_t buttons[] = {1, 2, 4, 8};
    // Bits 1, 2, 4 and 8 map to 2000 through 2003. Each button is held for three ticks and
    // released for one, so 16 ticks must yield just four codes.
    const uint32_t expected[] = {2000, 2001, 2002, 2003};
    for (int i = 0; i < 4; ++i) {
        scanner->PressButtons(buttons[i]);
        for (int t = 0; t < 3; ++t) {
            fv::clock::Advance(100'000);
            monitor.BM_Event();
        }
        scanner->ReleaseButtons();
        fv::clock::Advance(100'000);
        // A tick with the button up separates this press from the next one.
        monitor.BM_Event();
    }
    EXPECT_EQ(codes, std::vector<uint32_t>(expected, expected + 4));
}

TEST_F(MonitorOnEmulatorTest, HandOverReleasesTheDeviceAndTheLastCloseTakesItBack) {
    // Five ticks are register, search and load, find, initialise, and a first poll, so the
    // hand-over starts from a monitor that is already polling.
    for (int t = 0; t < 5; ++t)
        monitor.BM_Event();
    ASSERT_EQ(monitor.state().gInitializePolling, 1);
    ASSERT_TRUE(fv::emulator::EmulatorBus::Instance().IsClaimed());

    EXPECT_TRUE(monitor.UIOpened());
    EXPECT_FALSE(bridge.loaded());
    EXPECT_FALSE(fv::emulator::EmulatorBus::Instance().IsClaimed());
    // The driver is already unloaded here, so a further open only raises the count and still
    // answers true.
    EXPECT_TRUE(monitor.UIOpened()); // a second interface
    EXPECT_EQ(monitor.state().gUIOpenCount, 2);
    monitor.BM_Event();
    EXPECT_FALSE(bridge.loaded());

    // The count goes from 2 to 1, and polling stays off until the last interface closes.
    monitor.UIClosed();
    EXPECT_EQ(monitor.state().gContinuePolling, 0);
    monitor.BM_Event();
    EXPECT_FALSE(bridge.loaded());
    monitor.UIClosed();
    EXPECT_EQ(monitor.state().gContinuePolling, 1);
    // Registration and attachment outlive the hand-over, so two ticks are enough to hold the
    // device again.
    monitor.BM_Event(); // load
    monitor.BM_Event(); // find
    EXPECT_EQ(monitor.state().gScannerFound, 1);
    EXPECT_TRUE(fv::emulator::EmulatorBus::Instance().IsClaimed());
}

TEST(DriverBridgeTest, AMissingPlugInLoadsNothingAndUnloadingTwiceIsHarmless) {
    DriverBridge bridge("/nonexistent/QVLR7731_Library.plugin");
    EXPECT_EQ(bridge.load_plugin(), -1);
    EXPECT_FALSE(bridge.loaded());
    bridge.unload_plugin();
    bridge.unload_plugin();
    EXPECT_EQ(bridge.exec_FindScannerEx("/x"), 1); // no driver: as when no scanner answers
}

// The bus has no scanner but the directory still lists one, so the monitor attaches and loads the
// plug-in, and only the driver's search fails.
TEST_F(MonitorOnEmulatorTest, FindScannerWithoutAScannerAnswersOneAndUnloads) {
    fv::emulator::EmulatorBus::Instance().Unplug();
    ASSERT_EQ(bridge.load_plugin(), 0);
    EXPECT_EQ(bridge.exec_FindScannerEx(transport.c_str()), 1);
    // Undoes the load made directly above, so that the loaded() check further down proves the
    // monitor's own load.
    bridge.unload_plugin();
    // The monitor falls back to loading again at the next tick.
    monitor.BM_Event();
    monitor.BM_Event();
    ASSERT_TRUE(bridge.loaded());
    // The third tick asks the driver, gets 1 and unloads the plug-in, so a later tick has to load
    // it again.
    monitor.BM_Event();
    EXPECT_FALSE(bridge.loaded());
    EXPECT_EQ(monitor.state().gScannerFound, 0);
    EXPECT_EQ(monitor.state().gTreminate, 1);
}

// The scripted driver gives the statuses the emulated scanner does not give on demand.
class MonitorStatesTest : public ::testing::Test {
protected:
    void SetUp() override { devices.devices[kScanner] = {NameProperty(kScannerDeviceName)}; }
    // Registers and attaches, loads, finds.
    void ToFound() {
        // The third tick both finds the scanner and initialises the driver. The calls are cleared
        // afterwards, so tests compare only what follows. A failed ASSERT here leaves this helper
        // but not the test that called it.
        for (int t = 0; t < 3; ++t)
            monitor.BM_Event();
        ASSERT_EQ(monitor.state().gScannerFound, 1);
        driver.calls.clear();
    }
    // With simulated time the waits of a stuck property read can be measured through fv::clock.
    fv::clock::ScopedSimulatedTime time;
    FakeDirectory devices;
    ScriptedDriver driver;
    std::vector<uint32_t> codes;
    int stateFileDeletions = 0;
    ButtonMonitor monitor{devices, driver,
                          MonitorSetup{"/transport", [this] { ++stateFileDeletions; },
                                       [this](uint32_t c) { codes.push_back(c); }}};
};

TEST_F(MonitorStatesTest, BusyIsAskedAgainAndCarriageLockedStartsPolling) {
    ToFound();
    // One status is used up per tick. Busy leaves the scanner found but not initialised, so the
    // next tick starts again from initButton; carriage locked counts as ready. Three ticks give
    // three pairs of calls, and the fourth gives the read.
    driver.scannerStatuses = {kStatusBusy, kStatusBusy, kStatusCarriageLocked};
    monitor.BM_Event();
    monitor.BM_Event();
    EXPECT_EQ(monitor.state().gInitializePolling, 0);
    EXPECT_EQ(monitor.state().gScannerFound, 1);
    monitor.BM_Event();
    EXPECT_EQ(monitor.state().gInitializePolling, 1);
    monitor.BM_Event();
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"initButton", "initScanner", "initButton", "initScanner",
                                        "initButton", "initScanner", "read"}));
}

TEST_F(MonitorStatesTest, AnotherInitialiseFailureTerminatesAndFindsAgain) {
    ToFound();
    // 9 is neither busy nor carriage locked, so the driver is terminated and the scanner must be
    // found again. The plug-in stays loaded: the expected calls hold no unload or load.
    driver.scannerStatuses = {9};
    monitor.BM_Event();
    EXPECT_EQ(monitor.state().gInitializePolling, 0);
    EXPECT_EQ(monitor.state().gScannerFound, 0);
    monitor.BM_Event(); // finds and initialises the driver again
    monitor.BM_Event();
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"initButton", "initScanner", "terminate", "find",
                                        "initDriver", "initButton", "initScanner"}));
    EXPECT_EQ(monitor.state().gInitializePolling, 1);
}

TEST_F(MonitorStatesTest, PressBitAndButtonBitsGiveTheEventCode) {
    ToFound();
    // Completes the initialisation, so that each tick in the loop below is a poll.
    monitor.BM_Event();
    struct Case {
        uint8_t b0, b1;
        std::vector<uint32_t> codes;
    };
    // The top bit of the first byte marks a new press, and the low four bits of the second name
    // the button: 0xF8 leaves 8, hence 2003. A press with two buttons or none still reports, with
    // code 0, whereas no press reports nothing.
    const Case cases[] = {
        {0x00, 0x01, {}}, // no new press
        {0x80, 0x01, {2000}}, {0x80, 0x02, {2001}}, {0x80, 0x04, {2002}},
        {0x80, 0x08, {2003}}, {0x80, 0xF8, {2003}}, // high bits are not buttons
        {0x80, 0x03, {0}},    {0x80, 0x00, {0}},
    };
    for (const Case& c : cases) {
        codes.clear();
        driver.presses.push_back(READBUTTONINDEX{{c.b0, c.b1, 0, 0, 0, 0}});
        monitor.BM_Event();
        EXPECT_EQ(codes, c.codes) << int(c.b0) << " " << int(c.b1);
    }
}

TEST_F(MonitorStatesTest, AFailedRegistrationIsRetriedEveryTick) {
    devices.registerResult = -1;
    monitor.BM_Event();
    monitor.BM_Event();
    EXPECT_EQ(devices.registrations, 2);
    EXPECT_EQ(monitor.state().gADDScanner, 0);
    // The third tick now registers and the fourth searches, which is why two more are needed
    // before the scanner is attached.
    devices.registerResult = 0;
    monitor.BM_Event();
    monitor.BM_Event();
    EXPECT_EQ(monitor.state().gADDScanner, 1);
}

TEST_F(MonitorStatesTest, OnlyTheExactNameIsAcceptedAndAStuckReadEnds) {
    devices.devices.clear();
    // Three cases: a longer name that merely begins with the right one is refused; an unreadable
    // property is skipped and the name behind it accepted after three late replies; a name that
    // never arrives is given up within five simulated seconds.
    devices.devices[1] = {NameProperty(std::string(kScannerDeviceName) + " Pro")};
    devices.devices[2] = {FakeProperty{'TEXT', {}, 0, true}, NameProperty(kScannerDeviceName, 3)};
    devices.devices[3] = {NameProperty(kScannerDeviceName, -1)};
    EXPECT_EQ(monitor.CheckMyScanner(1), -1);
    EXPECT_EQ(monitor.CheckMyScanner(2), 0);
    const uint64_t start = fv::clock::NowMicros();
    EXPECT_EQ(monitor.CheckMyScanner(3), -1);
    EXPECT_LT(fv::clock::NowMicros() - start, 5'000'000u);
}

TEST_F(MonitorStatesTest, AScannerArrivingLateIsFoundOnlyByItsNotification) {
    devices.devices.clear();
    // The first tick registers, which leaves 16 for the search. By then the monitor has stopped
    // searching, so a scanner listed afterwards goes unnoticed by the next tick.
    for (int t = 0; t < 17; ++t)
        monitor.BM_Event();
    EXPECT_EQ(monitor.state().findcount, 0);
    devices.devices[kScanner] = {NameProperty(kScannerDeviceName)};
    monitor.BM_Event();
    EXPECT_EQ(monitor.state().gADDScanner, 0);
    monitor.DeviceAdded(kOther); // not ours: unknown to the list, no name
    EXPECT_EQ(monitor.state().gADDScanner, 0);
    // The notification attaches the scanner at once, without a search, so the next tick already
    // loads the driver.
    monitor.DeviceAdded(kScanner);
    EXPECT_EQ(monitor.state().Myobject, kScanner);
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);
}

TEST_F(MonitorStatesTest, OpensAndClosesCountWhateverTheAttachment) {
    devices.devices.clear();
    monitor.BM_Event();
    EXPECT_TRUE(monitor.UIOpened()); // the data source opened before the scanner arrived
    devices.devices[kScanner] = {NameProperty(kScannerDeviceName)};
    monitor.DeviceAdded(kScanner);
    EXPECT_EQ(monitor.state().gContinuePolling, 0);
    monitor.BM_Event();
    EXPECT_FALSE(driver.loaded);
    EXPECT_EQ(monitor.SleepMessage(kSleepWakeUp), 0);
    EXPECT_EQ(monitor.state().gContinuePolling, 0); // woken with an interface open
    monitor.UIClosed();
    EXPECT_EQ(monitor.state().gContinuePolling, 1);
    // Were the count to fall below 0, the next open would bring it only to 0 and the device would
    // not be handed over.
    monitor.UIClosed(); // at 0: stays 0
    EXPECT_EQ(monitor.state().gUIOpenCount, 0);
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);
}

TEST_F(MonitorStatesTest, HandOverReplyIsFalseWhenTerminationFails) {
    ToFound();
    // A failed termination makes the reply false, but the plug-in is unloaded all the same.
    driver.terminateStatus = 5;
    EXPECT_FALSE(monitor.UIOpened());
    EXPECT_FALSE(driver.loaded);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"terminate", "unload"}));
}

TEST_F(MonitorStatesTest, RemovalOfTheScannerKeepsTheOpenCount) {
    ToFound();
    // Removal of a device other than the attached one changes nothing and leaves the state file
    // alone.
    monitor.HandleDeviceRemoved(kOther);
    EXPECT_EQ(monitor.state().gADDScanner, 1);
    EXPECT_EQ(stateFileDeletions, 0);
    EXPECT_TRUE(monitor.UIOpened());
    monitor.HandleDeviceRemoved(kScanner);
    EXPECT_EQ(monitor.state().gADDScanner, 0);
    EXPECT_EQ(monitor.state().gUIOpenCount, 1);
    EXPECT_EQ(stateFileDeletions, 1);
    // Re-plugged while the interface is open: the device stays with the data source.
    monitor.DeviceAdded(kScanner);
    monitor.BM_Event();
    EXPECT_FALSE(driver.loaded);
    monitor.UIClosed();
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);
}

// A host killed outright (SIGKILL mid-scan) never sends its close: its end counts as the close,
// while another host's interface keeps the scanner until it closes.
TEST_F(MonitorStatesTest, AHostKilledOutrightGivesTheScannerBack) {
    ToFound();
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t host = fork();
    if (host == 0) {
        // The child keeps no write end, so its read ends when the parent's end closes, even if the
        // test dies early. Until then it blocks and stands in for a living host.
        close(hold[1]);
        char c;
        (void)!read(hold[0], &c, 1);
        // Leaves without running the exit handlers and buffered output inherited from the test
        // process.
        _exit(0);
    }
    close(hold[0]);
    ASSERT_GT(host, 0);
    EXPECT_TRUE(monitor.UIOpened(host));
    EXPECT_TRUE(monitor.UIOpened(getpid()));
    monitor.DeliverNotifications();
    EXPECT_EQ(monitor.state().gUIOpenCount, 2);

    kill(host, SIGKILL);
    // Uses the real clock, because the end of a real process does not follow simulated time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (monitor.state().gUIOpenCount != 1 && std::chrono::steady_clock::now() < until) {
        monitor.DeliverNotifications();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(monitor.state().gUIOpenCount, 1);
    EXPECT_EQ(monitor.state().gContinuePolling, 0);
    monitor.UIClosed(getpid());
    EXPECT_EQ(monitor.state().gContinuePolling, 1);
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);
    // Its end counted once: nothing more comes of it.
    monitor.DeliverNotifications();
    EXPECT_EQ(monitor.state().gUIOpenCount, 0);
    // The child is reaped only now, so its process id cannot pass to another process while the
    // monitor is still being checked.
    waitpid(host, nullptr, 0);
    close(hold[1]);
}

TEST_F(MonitorStatesTest, SleepReleasesTheDeviceAndWakeTakesItBack) {
    ToFound();
    monitor.BM_Event();
    ASSERT_EQ(monitor.state().gInitializePolling, 1);
    EXPECT_EQ(monitor.SleepMessage(kSleepDemand), 0);
    EXPECT_FALSE(driver.loaded);
    EXPECT_EQ(monitor.state().gScannerFound, 0);
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"initButton", "initScanner", "terminate", "unload"}));
    // A tick during sleep must not load the driver again; only the wake message allows that.
    monitor.BM_Event();
    EXPECT_FALSE(driver.loaded);
    // A message that is neither sleep nor wake is also answered with 0.
    EXPECT_EQ(monitor.SleepMessage(7), 0);
    EXPECT_EQ(monitor.SleepMessage(kSleepWakeUp), 0);
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);
}

} // namespace
