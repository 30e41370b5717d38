// Enabling and disabling the controller, its idle task, its commands and alerts.
#include "ButtonMonitorStandIn.h"
#include "ControllerFixture.h"

#include "classlib/LAttachment.h"
#include "classlib/LEditText.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CFVWindow.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace fv::test;

// What happened during a tick, in order.
std::vector<std::string>& Trace() {
    // Built on first use and shared by the attachment, the handler and the worker below, so their
    // entries land in one sequence and a test can compare the order across them. It outlives a
    // test, so it has to be emptied between tests.
    static std::vector<std::string> trace;
    return trace;
}

// Records the attachment messages the controller offers.
class TraceAttachment : public LAttachment {
public:
    // Listens for any message, and the second argument lets the host carry on with its own
    // handling, so recording a step does not suppress it.
    TraceAttachment() : LAttachment(msg_AnyMessage, true) {}

protected:
    void ExecuteSelf(MessageT message, void*) override {
        // The number is written in decimal, so a four-character command such as 'Scan' appears as
        // the decimal value of its integer; the expectations build the same text with
        // std::to_string.
        Trace().push_back(std::to_string(message));
    }
};

// Receives queued messages.
class TraceHandler : public CMessageHandler {
public:
    void HandleMessage(long code, unsigned long, unsigned long) override {
        // The prefix keeps queued messages apart from attachment messages, which are recorded as
        // bare numbers: code 77 becomes "message 77".
        Trace().push_back("message " + std::to_string(code));
    }
};

// A worker that notes each time it is given time.
class TraceWorker : public CThread {
public:
    TraceWorker() : CThread(5, 0x40000) {}
    void* Run() override {
        // Run does not return, so the test that starts this worker has to delete it. One entry is
        // left per turn, because the thread yields straight after writing it.
        for (;;) {
            Trace().push_back("worker");
            CThread::Yield(nullptr);
        }
    }
};

// A worker that raises one alert through the message bus and stops.
class AlertWorker : public CThread {
public:
    AlertWorker(CIop* iop, long code, unsigned long param)
        : CThread(5, 0x40000), mIop(iop), mCode(code), mParam(param) {}
    void* Run() override {
        // Runs on the worker's own thread. The code travels as an unsigned long, so a negative
        // error such as -20005 has to be turned back into a signed value by the receiver.
        CMessageSender::GetCurrentSender()->SendMessage(mIop, 1800, static_cast<unsigned long>(mCode),
                                                        mParam);
        done = true;
        // The thread parks itself instead of returning, so the test can still read done and then
        // end the worker with DeleteThread.
        for (;;)
            Suspend();
    }
    // Becomes true after SendMessage has returned; the test polls it while yielding to this
    // worker.
    bool done = false;

private:
    CIop* mIop;
    long mCode;
    unsigned long mParam;
};

uint32_t ThreadCount() {
    return CThread::GetThreads().GetCount();
}

class ControllerEnable : public ControllerFixture {
protected:
    void TearDown() override {
        // The trace is static, so entries left here would show up in the next test's comparison.
        Trace().clear();
        ControllerFixture::TearDown();
    }
};

// Three rounds on one controller show that Enable can follow Disable: each round checks that the
// parts exist, then that they are gone, against the same starting counts.
TEST_F(ControllerEnable, EnableBuildsWhatTheSourceNeedsAndDisableLeavesNothingBehind) {
    Monitor monitor(kFirstMonitor, "yes");
    ASSERT_TRUE(monitor.ready());
    SetUIOff(true);
    StandInIop& iop = Iop();
    // Taken once, before the first Enable. Because each round expects this number plus 2, workers
    // left over from an earlier round would make the next one fail.
    const uint32_t threadsBefore = ThreadCount();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(iop.Enable(), 0);
        EXPECT_EQ(monitor.Status().held, 1) << "the scanner stays lent while enabled";
        EXPECT_EQ(ThreadCount(), threadsBefore + 2) << "a preview and a scan worker, once";
        ASSERT_NE(iop.GetMultiMode(), nullptr);
        EXPECT_TRUE(CMessageSender::HasCurrentSender());
        EXPECT_NE(CParamDB::GetDB(), nullptr);
        const auto* gamma = static_cast<const uint16_t*>(iop.GetDownloadFirstGammaBuffer());
        const auto* second = static_cast<const uint16_t*>(iop.GetSecondGamma());
        ASSERT_TRUE(gamma && second);
        // Both tables map a 16-bit value to itself after enabling: entry 0x1234 holds 0x1234, and
        // the last entry, 65535, holds 65535.
        EXPECT_EQ(gamma[0], 0);
        EXPECT_EQ(gamma[0x1234], 0x1234);
        EXPECT_EQ(second[65535], 65535);
        // Without any window there is no idle timer and no alert handler.
        EXPECT_EQ(CIop::AppliedIdleHalt(), noErr);
        // The halt call reports success even with no timer to stop, but it does not set the flag.
        // The timer test below makes the same call with a user interface and finds the flag set.
        EXPECT_FALSE(iop.IsIdleHalted());
        EventRef event = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, 'fvKT', 'ShMg', 0, 0, &event), noErr);
        // Carbon returns eventNotHandledErr when no handler takes an event, so this result shows
        // that nothing was installed for this class and kind.
        EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), eventNotHandledErr);
        ReleaseEvent(event);

        iop.Disable();
        EXPECT_EQ(iop.GetMultiMode(), nullptr);
        EXPECT_EQ(iop.GetDownloadFirstGammaBuffer(), nullptr);
        EXPECT_FALSE(CMessageSender::HasCurrentSender());
        EXPECT_EQ(CParamDB::GetDB(), nullptr);
        EXPECT_EQ(iop.GetState(), kProgramState_UIClosed);
        // The monitor lives through the three rounds, so its counters add up: the first two both
        // read 2 after the second round and 3 after the third, while the last two stay 0.
        const SInt32 n = cycle;
        EXPECT_EQ(monitor.CountsWhen({n, n, 0, 0}), (Counts{n, n, 0, 0}))
            << "the scanner is given back at every disable";
    }
    // The controller is already disabled here. A second give-back would move the monitor's
    // counters past 3.
    iop.Disable();
    EXPECT_EQ(monitor.Status(), (Counts{3, 3, 0, 0})) << "a second Disable does nothing";
}

// The scanner is borrowed before anything else is set up, so a refusal leaves nothing to undo
// except the borrow itself.
TEST_F(ControllerEnable, RefusedBorrowFailsWithMinus43BeforeAnythingIsBuilt) {
    Monitor monitor(kFirstMonitor, "no");
    ASSERT_TRUE(monitor.ready());
    StandInIop& iop = Iop();
    {
        // The braces limit this object to the failing call, so its effect has ended before the
        // checks begin.
        StDisableErr quiet;
        EXPECT_EQ(iop.Enable(), -43);
    }
    // Zero initializations show that the device is not touched once the borrow has been refused.
    EXPECT_EQ(iop.scanner.initializations, 0);
    EXPECT_EQ(iop.GetMultiMode(), nullptr);
    EXPECT_EQ(iop.GetDownloadFirstGammaBuffer(), nullptr);
    EXPECT_FALSE(CMessageSender::HasCurrentSender());
    EXPECT_EQ(CParamDB::GetDB(), nullptr);
    // The refusing monitor still got its give-back, and no other.
    EXPECT_EQ(monitor.CountsWhen({1, 1, 0, 0}), (Counts{1, 1, 0, 0}));
}

// Each row makes one step of Enable fail. The two injected error codes, 9 and 5, come back
// unchanged, while a missing multi-photo object is reported as -108, the Mac OS code for lack of
// memory.
TEST_F(ControllerEnable, FailuresWhileBuildingAreReturnedAndDisableCleansUp) {
    struct Case {
        const char* name;
        short deviceError;
        bool noMultiMode;
        short multiModeError;
        short expected;
    };
    const Case cases[] = {
        {"device", 9, false, 0, 9},
        {"no multi-photo object", 0, true, 0, -108},
        {"multi-photo initialisation", 0, false, 5, 5},
    };
    SetUIOff(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInIop& iop = Iop();
        // The faults have to be in place before Enable runs. Each row writes the three fields, so
        // just the one it names is active.
        iop.scanner.initError = c.deviceError;
        iop.noMultiMode = c.noMultiMode;
        iop.multiModeError = c.multiModeError;
        EXPECT_EQ(iop.Enable(), c.expected);
        EXPECT_EQ(iop.GetDownloadFirstGammaBuffer(), nullptr) << "nothing after the failure";
        EXPECT_FALSE(CMessageSender::HasCurrentSender());
        // Disable has to cope with an Enable that stopped halfway, including the last row, where
        // the multi-photo object fails in its initialisation.
        iop.Disable();
        EXPECT_EQ(iop.GetMultiMode(), nullptr);
        // The controller goes and the fixture's pointer is nulled, so neither the injected faults
        // nor a stale pointer reaches the next row or the teardown.
        delete iop_;
        iop_ = nullptr;
    }
}

TEST_F(ControllerEnable, IdleTickRunsItsStepsInOrderAndStartsAUIlessScanOnce) {
    // Enabled with the user interface on and switched off further down, so the scan without an
    // interface is first due in the tick under test.
    SetUIOff(false);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    // The last argument gives the attachment to the controller, so the test does not delete it.
    iop.AddAttachment(new TraceAttachment, nullptr, true);
    TraceHandler handler;
    // The message refers to a handler on the stack, so it has to be delivered before the test
    // returns. Two are posted at once so that the second tick can show that the first took just
    // one.
    CMessageSender::GetCurrentSender()->PostMessage(&handler, 77, 0, 0, 0);
    CMessageSender::GetCurrentSender()->PostMessage(&handler, 78, 0, 0, 0);
    auto* worker = new TraceWorker;
    worker->Resume();

    // A source that runs without its user interface scans from the idle task.
    SetUIOff(true);
    // The first tick finds -1, starts the scan and leaves the count at 1. The second tick finds 1
    // and sends no further 'SCAN'.
    iopcaps::SetXferCount(-1);
    iop.Idle(nullptr);
    // The scan command passes the controller's attachments on its way to the host.
    const std::vector<std::string> first = {"810", "message 77", "worker", "10010",
                                            std::to_string('Scan')};
    // A tick offers 810 to the attachments, delivers one queued message, gives the worker its
    // turn, offers 10010, and ends with the scan command when a scan is due.
    EXPECT_EQ(Trace(), first);
    EXPECT_EQ(iopcaps::GetXferCount(), 1);
    ASSERT_EQ(Notifications().size(), 1u);
    // 'Scan' is the command the attachment saw; 'SCAN' is the notification the host receives for
    // it.
    EXPECT_EQ(Notifications()[0].code, 'SCAN');

    Trace().clear();
    iop.Idle(nullptr);
    const std::vector<std::string> second = {"810", "message 78", "worker", "10010"};
    EXPECT_EQ(Trace(), second) << "one message per tick";
    EXPECT_EQ(Notifications().size(), 1u) << "the scan starts once";

    // Under an alert or a modal window, or while a click is passed on, nothing runs.
    CMessageSender::GetCurrentSender()->PostMessage(&handler, 79, 0, 0, 0);
    for (WindowClass front : {kAlertWindowClass, kModalWindowClass}) {
        Trace().clear();
        const Rect bounds{50, 50, 150, 250};
        WindowRef alert = nullptr;
        ASSERT_EQ(CreateNewWindow(front, 0, &bounds, &alert), noErr);
        // A newly created window is invisible, so it has to be shown before it can count as being
        // in front.
        ShowWindow(alert);
        iop.Idle(nullptr);
        EXPECT_TRUE(Trace().empty()) << "window class " << front;
        // Disposed inside the loop, so the second window class is tested alone and the later ticks
        // have nothing in front of them.
        DisposeWindow(alert);
    }
    // The flag is static and stays set until it is cleared, so it is put back right after the one
    // tick it should block.
    CFVWindow::SetClickContent(true);
    iop.Idle(nullptr);
    CFVWindow::SetClickContent(false);
    EXPECT_TRUE(Trace().empty());
    iop.Idle(nullptr);
    // The four entries are 810, message 79, the worker and 10010. Message 79 waited in the queue
    // through three blocked ticks: two under windows and one during the click.
    EXPECT_EQ(Trace().size(), 4u) << "the held message comes once nothing is in front";
    worker->DeleteThread();
}

TEST_F(ControllerEnable, AfterTheTransfersTheMainWindowReturnsOrTheSourceAsksToBeClosed) {
    SetUIOff(false);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    LWindow* main = MakeSourceWindow(128, &iop, kDocumentWindowClass);
    main->Hide();
    // A count of 0 together with SetTransferEnded is what the next tick acts on. With a user
    // interface it shows the window and puts the count back to -1; without one it sets the exit
    // flag.
    iopcaps::SetXferCount(0);
    iop.SetTransferEnded();
    iop.Idle(nullptr);
    EXPECT_TRUE(IsWindowVisible(main->GetMacWindow())) << "shown again for the next scan";
    EXPECT_EQ(iopcaps::GetXferCount(), -1);
    EXPECT_FALSE(CIop::sExitDriverFlag);

    // Without a user interface and with no image left, the source asks to be closed.
    SetUIOff(true);
    iopcaps::SetXferCount(0);
    iop.SetTransferEnded();
    iop.Idle(nullptr);
    EXPECT_TRUE(CIop::sExitDriverFlag);
    // Read after the tick that sets the exit flag, so the + 2 at the end counts just the two ticks
    // that follow.
    const int before = CountNotifications('CLOS');
    iop.Idle(nullptr);
    EXPECT_FALSE(IsWindowVisible(main->GetMacWindow())) << "hidden while the source waits to be closed";
    // The source runs without its interface here, which in the idle test above starts a scan; the
    // exit flag keeps that from happening.
    EXPECT_EQ(CountNotifications('SCAN'), 0) << "no new scan while closing";
    iop.Idle(nullptr);
    EXPECT_EQ(CountNotifications('CLOS'), before + 2) << "asked again on every tick";
}

TEST_F(ControllerEnable, AlertFromAWorkerIsShownByTheMainThreadsHandler) {
    // With simulated time the short event loop run below does not depend on how fast the machine
    // is.
    fv::clock::ScopedSimulatedTime simulated(0);
    SetUIOff(false);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    StDisableErr quiet;
    struct Case {
        short pending;
        short expected;
    };
    // With no error pending, the alert's -20005 is stored. With -128 pending, the same alert
    // leaves -128 in place.
    for (const Case c : {Case{0, -20005}, Case{-128, -128}}) {
        SCOPED_TRACE(c.pending);
        iop.scanner.SetScanError(c.pending);
        auto* worker = new AlertWorker(&iop, -20005, 0xFFFFFFFF);
        worker->Resume();
        // Yields to the worker by name until its message has been sent. The main event loop does
        // not run meanwhile, so the alert is still waiting when the first check reads the error.
        while (!worker->done)
            CThread::Yield(worker);
        EXPECT_EQ(iop.scanner.GetScanError(), c.pending) << "never shown on the worker";
        // Running the loop on the main thread delivers the waiting alert; the scanner's error can
        // change from here on.
        RunCurrentEventLoop(0.002);
        EXPECT_EQ(iop.scanner.GetScanError(), c.expected) << "the first error wins";
        worker->DeleteThread();
    }
    EXPECT_TRUE(CIop::sExitDriverFlag) << "a fatal alert asks the host to close the source";
}

TEST_F(ControllerEnable, AlertWithoutAnyWindowIsShownAtOnce) {
    SetUIOff(true);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    StDisableErr quiet;
    // Called directly on the main thread with the code AlertWorker uses. With no window open, the
    // error is stored by the time the call returns.
    iop.HandleMessage(1800, static_cast<unsigned long>(-108), 0xFFFFFFFF);
    EXPECT_EQ(iop.scanner.GetScanError(), -108);
    iop.HandleMessage(1801, static_cast<unsigned long>(-43), 0xFFFFFFFF);
    EXPECT_EQ(iop.scanner.GetScanError(), -108) << "other codes are ignored";
    // An empty queue shows that the alert was handled inside the call and not posted for later.
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);
}

TEST_F(ControllerEnable, CommandsFromWindowsBecomeHostNotifications) {
    StandInIop& iop = Iop();
    SetUIOff(true);
    ASSERT_EQ(iop.Enable(), 0);
    int param = 0;
    struct Case {
        CommandT command;
        unsigned long code;
        void* param;
    };
    // Commands 4 and 10 both end in 'CLOS'. 'Scan' is the row that drops the parameter: &param
    // goes in, but the notification carries null.
    const Case cases[] = {
        {'Evnt', 'DEVT', &param}, {4, 'CLOS', &param},    {10, 'CLOS', &param},
        {'Scan', 'SCAN', nullptr}, {'piCl', 'CNCL', &param},
    };
    for (const Case& c : cases) {
        // Emptied before each command, so a size of 1 means that this command sent exactly one
        // notification.
        Notifications().clear();
        EXPECT_TRUE(iop.ObeyCommand(c.command, &param));
        ASSERT_EQ(Notifications().size(), 1u);
        EXPECT_EQ(Notifications()[0].code, c.code);
        EXPECT_EQ(Notifications()[0].param, c.param);
    }
    Notifications().clear();
    // This command sets the cancel request without telling the host; the check for empty
    // notifications below covers it too.
    EXPECT_TRUE(iop.ObeyCommand(-1000, nullptr));
    EXPECT_TRUE(iop.IsCancelRequested());
    EXPECT_TRUE(iop.ObeyCommand('MlCp', &param));
    ASSERT_EQ(iop.lastMultiMode->modes.size(), 1u);
    // 'MlCp' goes to the multi-photo object instead of the host, as mode 0x1008 with the caller's
    // pointer unchanged.
    EXPECT_EQ(iop.lastMultiMode->modes[0], 0x1008);
    EXPECT_EQ(iop.lastMultiMode->params[0], &param);
    EXPECT_FALSE(iop.ObeyCommand('Zzzz', &param)) << "nobody above the controller";
    EXPECT_TRUE(Notifications().empty());
    iop.Disable();
    EXPECT_FALSE(iop.IsCancelRequested()) << "cleared by disabling";
}

TEST_F(ControllerEnable, ScanErrorsAsTwainCodesAndStoppingTheScanThread) {
    StandInIop& iop = Iop();
    // 0 is success and -128, the Mac OS code for a user's cancel, is the one value that becomes
    // TWRC_CANCEL. The others fail whatever their sign, as -108 and 155 show.
    const std::pair<short, unsigned short> cases[] = {
        {0, TWRC_SUCCESS}, {-128, TWRC_CANCEL}, {-108, TWRC_FAILURE}, {155, TWRC_FAILURE}};
    for (const auto& [error, code] : cases) {
        iop.scanner.SetScanError(error);
        EXPECT_EQ(iop.CheckScanErr(), code) << error;
        iop.ScanThreadClosed();
        EXPECT_EQ(iop.scanner.GetScanError(), error) << "a pending error stays; none stays none";
    }
}

TEST_F(ControllerEnable, IdleTimerTicksEveryMillisecondAndHaltsAroundATransfer) {
    fv::clock::ScopedSimulatedTime simulated(0);
    SetUIOff(false);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    auto* trace = new TraceAttachment;
    // Limited to message 810, which a tick offers once, so the length of the trace equals the
    // number of ticks.
    trace->SetMessage(810);
    iop.AddAttachment(trace, nullptr, true);
    // 10 ms at one tick per millisecond gives 10 entries.
    RunCurrentEventLoop(0.010);
    EXPECT_EQ(Trace().size(), 10u);
    EXPECT_EQ(CIop::AppliedIdleHalt(), noErr);
    EXPECT_TRUE(iop.IsIdleHalted());
    // Another 10 ms pass while halted and add nothing.
    RunCurrentEventLoop(0.010);
    EXPECT_EQ(Trace().size(), 10u);
    CIop::CanceledIdleHalt();
    EXPECT_FALSE(iop.IsIdleHalted());
    // 5 ms after the halt is lifted the count is 15, not 25: the ticks missed during the halt are
    // not made up.
    RunCurrentEventLoop(0.005);
    EXPECT_EQ(Trace().size(), 15u);
    iop.Disable();
    RunCurrentEventLoop(0.005);
    EXPECT_EQ(Trace().size(), 15u) << "disabling removes the timer";
}

// A commander that keeps the keys it is offered.
class KeyTarget : public LCommander {
public:
    explicit KeyTarget(LCommander* super) : LCommander(super) {}
    Boolean HandleKeyPress(const EventRecord& key) override {
        // Keeps the whole message field, key code and character together, so the test can check
        // how the two were packed.
        keys.push_back(key.message);
        // Reports the key as used, so it does not travel on to the commander above.
        return true;
    }
    std::vector<unsigned long> keys;
};

OSStatus HostTakesKeys(EventHandlerCallRef, EventRef, void*) {
    // For Carbon, noErr means the event has been handled, so handlers further along do not see it.
    return noErr;
}

TEST_F(ControllerEnable, TabReachesTheSourcesTargetEvenWhenTheHostWouldTakeIt) {
    EventHandlerRef host = nullptr;
    const EventTypeSpec keys{kEventClassKeyboard, kEventRawKeyDown};
    // Installed before Enable, as a host's handler would be. Carbon calls the handler installed
    // last first, so one added by Enable sees the key ahead of this one.
    ASSERT_EQ(InstallApplicationEventHandler(&HostTakesKeys, 1, &keys, nullptr, &host), noErr);
    SetUIOff(false);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    auto* target = new KeyTarget(&iop);
    LCommander::SwitchTarget(target);
    for (char c : {'a', '\t'}) {
        EventRef event = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event), noErr);
        SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &c);
        // Both events carry the same key code, so the character alone decides who gets the key.
        const UInt32 keyCode = 0x30;
        SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
        EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
        ReleaseEvent(event);
    }
    ASSERT_EQ(target->keys.size(), 1u) << "the host kept the letter";
    // 0x30 shifted left by 8 is 0x3000, and the tab character adds 0x09, which gives 0x3009.
    EXPECT_EQ(target->keys[0], 0x3009u) << "key code in bits 8-15, character in 0-7";
    LCommander::SwitchTarget(nullptr);
    // The handler sits on the application's own target, which outlives this test, so it would go
    // on taking keys in later ones.
    RemoveEventHandler(host);
}

TEST_F(ControllerEnable, TheEditFieldInUseIsTheTargetAgainWhenTheHostComesBack) {
    SetUIOff(false);
    StandInIop& iop = Iop();
    ASSERT_EQ(iop.Enable(), 0);
    LCommander::SetTopCommander(&iop);
    LWindow* main = MakeSourceWindow(128, &iop, kDocumentWindowClass);
    SPaneInfo pane;
    pane.width = 80;
    pane.height = 20;
    pane.superView = main;
    // The literal is a Pascal string: the octal escape \001 is the length byte, and the 2 after it
    // is the one character of text.
    auto* field = new LEditText(pane, main, reinterpret_cast<const unsigned char*>("\0012"));
    ASSERT_TRUE(LCommander::SwitchTarget(field));

    // Sends the event straight to the application target, so its effects can be checked as soon as
    // the call returns. An ASSERT inside leaves the lambda, not the test.
    auto sendApplication = [](UInt32 kind) {
        EventRef event = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, kEventClassApplication, kind, 0, 0, &event), noErr);
        SendEventToEventTarget(event, GetApplicationEventTarget());
        ReleaseEvent(event);
    };
    sendApplication(kEventAppDeactivated);
    EXPECT_EQ(LCommander::GetTarget(), nullptr) << "nothing of the source takes keys meanwhile";
    EXPECT_EQ(CIop::sTempTarget, field);
    sendApplication(kEventAppActivated);
    EXPECT_EQ(LCommander::GetTarget(), field);
    EXPECT_EQ(CIop::sTempTarget, nullptr);

    // Another target is not remembered.
    ASSERT_TRUE(LCommander::SwitchTarget(main));
    // The window is the target this time, not an edit field, so the switch away leaves nothing to
    // restore.
    sendApplication(kEventAppDeactivated);
    EXPECT_EQ(CIop::sTempTarget, nullptr);
    // The target and the top commander are static, so they are cleared before the objects they
    // point to go away.
    LCommander::SwitchTarget(nullptr);
    LCommander::SetTopCommander(nullptr);
}

// The preview images' cache opens in the driver preferences folder at every enable, clearing
// what an earlier enabling left there, and is closed with the files of its images at disable.
// The preview images' cache lives in the process's private folder for temporary files, below
// $TMPDIR (never in the preferences folder), readable by its owner only.
TEST_F(ControllerEnable, TheImageCacheLivesInThePrivateTemporaryFolderWhileEnabled) {
    Monitor monitor(kFirstMonitor, "yes");
    ASSERT_TRUE(monitor.ready());
    SetUIOff(true);
    StandInIop& iop = Iop();
    fv::test::TempDir tmp;
    // Set before the folder is asked for, so it is made below tmp and not in the machine's real
    // temporary folder.
    const fv::test::ScopedEnv tmpEnv("TMPDIR", tmp.path());
    short vRefNum = 0;
    long dirID = 0;
    ASSERT_EQ(kFindTempFolder(&vRefNum, &dirID), noErr);
    std::string folder;
    ASSERT_EQ(fv::files::PathForDirID(int32_t(dirID), folder), noErr);
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(tmp.path()));
    // A search that may match at position 0 alone is a test for a prefix; the rest of the name is
    // left open.
    EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("Quelmora 7100K.", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask keeps the set-user, set-group and sticky bits as well, so the mode has to be
    // exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    auto exists = [&](const std::string& name) {
        struct stat st {};
        // lstat does not follow links, so even a dangling link under the name counts as present.
        return ::lstat((folder + "/" + name).c_str(), &st) == 0;
    };
    // A cache file of an image that outlived an enabling, and a file of another kind.
    std::ofstream(folder + "/~FVI_0003.tmp") << "stale";
    std::ofstream(folder + "/settings.txt") << "kept";

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(iop.Enable(), 0);
        EXPECT_EQ(CImage::GetCacheFolder(), folder);
        EXPECT_FALSE(exists("~FVI_0003.tmp"));
        EXPECT_TRUE(exists("settings.txt"));
        const uint16_t* first = CImage::GetSharedGamma(CImage::kDataFirstGamma);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first[0x4321], 0x4321);
        ASSERT_NE(CImage::GetSharedGamma(CImage::kDataSecondGamma), nullptr);

        // The numbering starts again at every enabling; a purged image has its file there.
        {
            CImage image(Rect{0, 0, 4, 4}, 75, 8, 3, 0, kImageClassFlatbed, 0);
            // 4 x 4 pixels of 3 channels at 8 bits each make 48 bytes.
            const std::vector<unsigned char> rows(4 * 4 * 3, 0x40);
            ASSERT_EQ(image.SetRawData(0, 4, rows.data()), 0);
            ASSERT_EQ(image.Purge(), noErr);
            EXPECT_EQ(image.GetCacheFilePath(), folder + "/~FVI_0000.tmp");
            EXPECT_TRUE(exists("~FVI_0000.tmp"));
        }
        // One that outlives the enabling loses its file with the cache.
        auto kept = std::make_unique<CImage>(Rect{0, 0, 4, 4}, 75, 8, 3, 0, kImageClassFlatbed, 0);
        const std::vector<unsigned char> rows(4 * 4 * 3, 0x40);
        ASSERT_EQ(kept->SetRawData(0, 4, rows.data()), 0);
        ASSERT_EQ(kept->Purge(), noErr);
        // The image before it is gone, yet this one gets 0001: a number is not handed out twice
        // within one enabling.
        EXPECT_TRUE(exists("~FVI_0001.tmp"));

        // The image is still alive here, so Disable has to remove the file itself.
        iop.Disable();
        EXPECT_TRUE(CImage::GetCacheFolder().empty());
        EXPECT_EQ(CImage::GetSharedGamma(CImage::kDataFirstGamma), nullptr);
        EXPECT_FALSE(exists("~FVI_0001.tmp"));
        EXPECT_TRUE(exists("settings.txt"));
        // Destroyed after the cache has closed, so the image's clean-up has to cope with a file
        // that is already gone.
        kept.reset();
        // Put back for the second round, because the first Enable removed it.
        std::ofstream(folder + "/~FVI_0003.tmp") << "stale";
    }
}

} // namespace
