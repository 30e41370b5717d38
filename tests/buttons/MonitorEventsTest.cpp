// The monitor's Apple-event handlers as the data source and the system reach them.
#include "buttons/monitor/MonitorEvents.h"
#include "buttons/monitor/ApplicationEvents.h"
#include "buttons/monitor/StateFile.h"

#include "ButtonsTestSupport.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "toolbox/Processes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace fv::buttons;
using namespace fv::test;

namespace {

// Both the fixture and the resting-timer test put their one scanner into the fake directory under
// this key.
constexpr DeviceObject kEventScanner = 7;

// A monitor over a fake directory and a scripted driver, with its event handlers installed. SetUp
// runs after the members are built, so the monitor is constructed against an empty directory and
// can meet the scanner only in a later BM_Event().
class MonitorEventsTest : public ::testing::Test {
protected:
    void SetUp() override { devices.devices[kEventScanner] = {NameProperty(kScannerDeviceName)}; }

    // Sends an event to this process and answers the handler's result, with the reply.
    OSErr Send(AEEventClass eventClass, AEEventID id, AppleEvent* reply) {
        // {0, kCurrentProcess} addresses this very process. No event loop runs between here and
        // the reply, so the handler has to be reached from within AESend.
        ProcessSerialNumber self{0, kCurrentProcess};
        AEAddressDesc target;
        AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target);
        AppleEvent event;
        AECreateAppleEvent(eventClass, id, &target, kAutoGenerateReturnID, kAnyTransactionID,
                           &event);
        OSErr err = AESend(&event, reply, kAEWaitReply, kAENormalPriority, 3000, nullptr, nullptr);
        AEDisposeDesc(&event);
        AEDisposeDesc(&target);
        // A failure of the send itself is returned before the reply is looked at; otherwise the
        // handler's own error is taken out of the reply.
        if (err != noErr)
            return err;
        // Starts at 0 because the result of AEGetParamPtr is ignored: a reply that carries no
        // keyErrorNumber counts as noErr.
        SInt32 handlerErr = 0;
        AEGetParamPtr(reply, keyErrorNumber, typeSInt32, nullptr, &handlerErr, 4, nullptr);
        return OSErr(handlerErr);
    }
    Boolean ReplyFlag(const AppleEvent& reply) {
        // 0xEE is neither 0 nor 1, so a reply that leaves the flag unwritten cannot pass for
        // either answer.
        Boolean flag = 0xEE;
        DescType type = 0;
        EXPECT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeBoolean, &type, &flag, 1, nullptr),
                  noErr);
        EXPECT_EQ(type, typeBoolean);
        return flag;
    }

    // Order matters: the monitor is built from devices and driver, and events from the monitor.
    // Destruction runs backwards, so the handlers go before the monitor they refer to.
    fv::clock::ScopedSimulatedTime time;
    FakeDirectory devices;
    ScriptedDriver driver;
    ButtonMonitor monitor{devices, driver, MonitorSetup{"/transport", {}, {}}};
    MonitorEvents events{monitor};
};

TEST_F(MonitorEventsTest, OpenAndCloseCountAndReply) {
    ASSERT_EQ(events.status(), noErr);
    // Three polls bring the monitor to the found scanner, which the assertion below confirms
    // before the first event is sent.
    for (int t = 0; t < 3; ++t)
        monitor.BM_Event();
    ASSERT_EQ(monitor.state().gScannerFound, 1);

    AppleEvent reply;
    ASSERT_EQ(Send(kDataSourceEventClass, kUIOpenedEvent, &reply), noErr);
    EXPECT_EQ(ReplyFlag(reply), 1);
    AEDisposeDesc(&reply);
    EXPECT_FALSE(driver.loaded);
    driver.terminateStatus = 4; // not called again: already terminated
    ASSERT_EQ(Send(kDataSourceEventClass, kUIOpenedEvent, &reply), noErr);
    EXPECT_EQ(ReplyFlag(reply), 1);
    AEDisposeDesc(&reply);
    EXPECT_EQ(monitor.state().gUIOpenCount, 2);

    // Two opens need two closes. The first takes the count from 2 to 1 and polling stays off; the
    // second takes it to 0 and polling resumes. The two closing events differ in ID but lower the
    // same count.
    ASSERT_EQ(Send(kDataSourceEventClass, kUIClosedEvent, &reply), noErr);
    AEDisposeDesc(&reply);
    EXPECT_EQ(monitor.state().gContinuePolling, 0);
    ASSERT_EQ(Send(kDataSourceEventClass, kUIClosedByUserEvent, &reply), noErr);
    AEDisposeDesc(&reply);
    EXPECT_EQ(monitor.state().gUIOpenCount, 0);
    EXPECT_EQ(monitor.state().gContinuePolling, 1);
}

TEST_F(MonitorEventsTest, StandardEvents) {
    AppleEvent reply;
    EXPECT_EQ(Send(kCoreEventClass, kAEOpenApplication, &reply), noErr);
    AEDisposeDesc(&reply);
    // The error may come from AESend or from the reply's error number; Send() folds both into one
    // result, so this holds either way.
    EXPECT_EQ(Send(kCoreEventClass, kAEOpenDocuments, &reply), errAEEventNotHandled);
    AEDisposeDesc(&reply);
    EXPECT_EQ(Send(kCoreEventClass, kAEPrintDocuments, &reply), errAEEventNotHandled);
    AEDisposeDesc(&reply);
}

TEST(StateFileTest, DeletionReportsItsOwnResult) {
    TempDir config;
    // DeleteFile looks below XDG_CONFIG_HOME, so this must be in place before the first call. Its
    // results here are 1 for a deleted file, 0 when there was nothing to delete and -1 when the
    // file is still there.
    ScopedEnv home("XDG_CONFIG_HOME", config.path());
    EXPECT_EQ(DeleteFile(kStateFileName), 0); // no folder
    const std::filesystem::path folder = std::filesystem::path(config.path()) / kModelFolderName;
    std::filesystem::create_directories(folder);
    EXPECT_EQ(DeleteFile(kStateFileName), 0); // no file
    std::ofstream(folder / kStateFileName) << "x";
    // A neighbour in the same folder, to show that only the named file goes.
    std::ofstream(folder / "other.dat") << "y";
    EXPECT_EQ(DeleteFile(kStateFileName), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / kStateFileName));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.dat"));
    // A file that cannot be deleted is reported, not taken for done.
    std::ofstream(folder / kStateFileName) << "x";
    // Removing a file needs write permission on its folder. Read and search permission stay, so
    // the file can still be found and the answer has to be -1, not the 0 of an absent file.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    const int result = DeleteFile(kStateFileName);
    // Given back before the result is judged, so that the temporary folder can be cleared whatever
    // the outcome.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    if (geteuid() != 0) { // the super-user deletes it all the same
        EXPECT_EQ(result, -1);
    }
}

// The model's folder as a link to another folder, or open to others' writing: the file there
// is not the monitor's to delete.
TEST(StateFileTest, AFolderThatIsNotTheUsersOwnIsLeftAlone) {
    TempDir config, elsewhere;
    ScopedEnv home("XDG_CONFIG_HOME", config.path());
    const std::filesystem::path target = std::filesystem::path(elsewhere.path()) / "target";
    std::filesystem::create_directories(target);
    std::ofstream(target / kStateFileName) << "someone else's";
    const std::filesystem::path folder = std::filesystem::path(config.path()) / kModelFolderName;
    // The state file can be reached through the link, so -1 here means a refusal and not a missing
    // file, which would give 0.
    std::filesystem::create_directory_symlink(target, folder);
    EXPECT_EQ(DeleteFile(kStateFileName), -1);
    EXPECT_TRUE(std::filesystem::exists(target / kStateFileName));

    // Removes the link only, not the folder it points to; a real folder then takes its place.
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / kStateFileName) << "x";
    // Adds write permission for others and leaves the owner's rights as they were, so the -1 comes
    // from the folder's mode and not from a deletion that failed.
    std::filesystem::permissions(folder, std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(DeleteFile(kStateFileName), -1);
    EXPECT_TRUE(std::filesystem::exists(folder / kStateFileName));
}

} // namespace

#include "buttons/monitor/PollingTimer.h"
#include "toolbox/EventQueue.h"

#include <thread>

namespace {

TEST(PollingTimerTest, FiresAtOnceThenEverySixTicks) {
    fv::clock::ScopedSimulatedTime time(0);
    FakeDirectory devices;
    devices.registerResult = -1; // each tick only tries to register: a tick counter
    ScriptedDriver driver;
    ButtonMonitor monitor{devices, driver, MonitorSetup{"/transport", {}, {}}};
    PollingTimer timer(monitor);
    ASSERT_TRUE(timer.installed());
    fv::events::FireDueTimers();
    EXPECT_EQ(devices.registrations, 1);
    // Six ticks of 1/60 second are 100'000 microseconds. At 99'000 the second tick is not yet due
    // and the count stays at 1; each of the three steps below passes one more interval, which
    // gives 4.
    fv::clock::Advance(99'000);
    fv::events::FireDueTimers();
    EXPECT_EQ(devices.registrations, 1);
    for (int i = 0; i < 3; ++i) {
        fv::clock::Advance(100'000);
        fv::events::FireDueTimers();
    }
    EXPECT_EQ(devices.registrations, 4);
    EXPECT_EQ(timer.interval(), 6);
}

// With no scanner there and the active search over, a tick has nothing to do: the timer rests,
// and a device notification (from the directory's thread) wakes it at once.
TEST(PollingTimerTest, RestsWithoutAScannerAndWakesAtItsArrival) {
    fv::clock::ScopedSimulatedTime time(0);
    FakeDirectory devices;
    ScriptedDriver driver;
    ButtonMonitor monitor{devices, driver, MonitorSetup{"/transport", {}, {}}};
    PollingTimer timer(monitor);
    // One registration and fifteen searches make 16 ticks, so 17 passes leave one to spare.
    for (int tick = 0; tick < 17; ++tick) { // registration and the fifteen searches
        fv::events::FireDueTimers();
        fv::clock::Advance(100'000);
    }
    EXPECT_EQ(monitor.state().findcount, 0);
    EXPECT_EQ(timer.interval(), PollingTimer::kRestingTicks);

    // The scanner is in the directory and its notice queued before the wake, so the tick that
    // follows finds both.
    devices.devices[kEventScanner] = {NameProperty(kScannerDeviceName)};
    devices.changes.push_back({DeviceChange::kAdded, kEventScanner});
    // join() ends the second thread before the loop below runs, so the wake has been requested by
    // then and the monitor's state is read without a race.
    std::thread([] { PollingTimer::Wake(); }).join();
    RunCurrentEventLoop(kEventDurationMillisecond);
    EXPECT_EQ(monitor.state().gADDScanner, 1);
    EXPECT_EQ(timer.interval(), 6);
    EXPECT_TRUE(driver.loaded); // the polling interval's first tick came at once
}

} // namespace

#include "toolbox/AEChannel.h"
#include "toolbox/Events.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sends 'FVOp' to the parent from a child, as another user when `foreign`; the child's exit
// status is 0 when the reply came, 1 when the event was refused, 9 when it cannot change user.
pid_t AskParentToRelease(bool foreign) {
    // Taken before fork(), since getpid() in the child would give the child's own number.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child inherits the fixture's simulated clock, which nobody advances there. With real
    // time the 600 ticks of the AESend below are a timeout of ten seconds.
    fv::clock::UseRealTime();
    // The group is changed first: once the user is given up, the process may no longer change its
    // group. Setting real, effective and saved IDs leaves no way back.
    if (foreign && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
        _exit(9);
    ProcessSerialNumber target{UInt32(parent), 0};
    AEAddressDesc address;
    AECreateDesc(typeProcessSerialNumber, &target, sizeof target, &address);
    AppleEvent event;
    AppleEvent reply;
    AECreateAppleEvent(kDataSourceEventClass, kUIOpenedEvent, &address, kAutoGenerateReturnID,
                       kAnyTransactionID, &event);
    const OSErr err =
        AESend(&event, &reply, kAEWaitReply, kAENormalPriority, 600, nullptr, nullptr);
    // _exit() ends the child without running the exit handlers it copied from the parent or going
    // on with the tests.
    _exit(err == noErr ? 0 : 1);
}

TEST_F(MonitorEventsTest, OnlyPeersOfTheSameUserReachTheHandOver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user is needed";
    ASSERT_EQ(fv::appleevents::OpenEventChannel(), noErr);
    for (int t = 0; t < 3; ++t)
        monitor.BM_Event();
    ASSERT_EQ(monitor.state().gScannerFound, 1);
    // The foreign sender comes first, while the open count is still 0; after the other round it
    // would be 1 and a refusal could not be told by the count.
    for (bool foreign : {true, false}) {
        FlushEventQueue(GetMainEventQueue());
        const pid_t child = AskParentToRelease(foreign);
        ASSERT_GT(child, 0);
        int status = 0;
        // Serve the events that arrive until the child has its answer.
        while (waitpid(child, &status, WNOHANG) == 0) {
            // A wait of one tick at most, so that the loop soon gets back to asking whether the
            // child has ended.
            EventRecord record{};
            if (WaitNextEvent(highLevelEventMask, &record, 1, nullptr) &&
                record.what == kHighLevelEvent)
                AEProcessAppleEvent(&record);
        }
        ASSERT_TRUE(WIFEXITED(status));
        // A child that could not change user has sent nothing, so there is nothing to check in
        // this round.
        if (foreign && WEXITSTATUS(status) == 9)
            continue;
        EXPECT_EQ(WEXITSTATUS(status), foreign ? 1 : 0) << foreign;
        EXPECT_EQ(monitor.state().gUIOpenCount, foreign ? 0 : 1) << foreign;
    }
}

// The application handler looks at commands and mouse moves and lets the standard handling,
// installed before it, have them.
OSStatus Standard(EventHandlerCallRef, EventRef, void* count) {
    // The user data given at installation is the test's counter. Returning noErr marks the event
    // as handled.
    ++*static_cast<int*>(count);
    return noErr;
}

TEST(ApplicationEventsTest, CommandsAndMouseMovesGoOnToTheStandardHandling) {
    int standard = 0;
    const EventTypeSpec kinds[] = {{kEventClassCommand, kEventCommandProcess},
                                   {kEventClassMouse, kEventMouseMoved}};
    EventHandlerRef below = nullptr;
    ASSERT_EQ(
        InstallApplicationEventHandler(NewEventHandlerUPP(Standard), 2, kinds, &standard, &below),
        noErr);
    {
        // Installed later, so called first. If it kept an event to itself, the counter of the
        // handler below would fall short of 2.
        ApplicationEvents events;
        ASSERT_EQ(events.status(), noErr);
        EventRef command = nullptr, mouse = nullptr;
        CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &command);
        HICommand hi{};
        hi.commandID = 'quit';
        SetEventParameter(command, kEventParamDirectObject, typeHICommand, sizeof hi, &hi);
        CreateEvent(nullptr, kEventClassMouse, kEventMouseMoved, 0, 0, &mouse);
        const Point where{12, 34};
        SetEventParameter(mouse, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
        EXPECT_EQ(SendEventToEventTarget(command, GetApplicationEventTarget()), noErr);
        EXPECT_EQ(SendEventToEventTarget(mouse, GetApplicationEventTarget()), noErr);
        EXPECT_EQ(events.seen(), 2);
        EXPECT_EQ(standard, 2);
        ReleaseEvent(command);
        ReleaseEvent(mouse);
    }
    // The handler holds a pointer to the local counter, so it must be gone before this function
    // returns.
    RemoveEventHandler(below);
}

} // namespace
