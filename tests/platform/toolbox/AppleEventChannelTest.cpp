// Apple events between two processes over the event channel.
#include "support/TestEnvironment.h"
#include "toolbox/AEChannel.h"
#include "toolbox/AppleEvents.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"
#include "toolbox/Timer.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Signature under which the children register and by which FindMonitor picks them out. Both sides
// must use this one constant, or the lookup walks past the monitor.
constexpr OSType kMonitorCreator = 'QMB%';
constexpr const char* kMonitorName = "Test Monitor";

// A forked child running `body` (its result is the exit status). The child tells it is ready
// with `ready`; it holds until the parent ends it or `body` returns.
class Child {
public:
    using Body = std::function<int(const std::function<void()>& ready, int hold)>;

    // In the parent this returns once the child has called ready() or ended. The read on the ready
    // pipe gives one byte in the first case and end of file in the second, so ready() is true only
    // after a real signal. If a pipe can't be made, pid_ stays -1, ready_ stays false and End()
    // has nothing to wait for.
    explicit Child(const Body& body) {
        int readyPipe[2];
        int holdPipe[2];
        if (pipe(readyPipe) != 0 || pipe(holdPipe) != 0)
            return;
        // The child starts with a copy of the parent's memory, including its event queue, its
        // environment and gCloses. That is why the monitors flush the queue before they do
        // anything else.
        pid_ = fork();
        if (pid_ == 0) {
            close(readyPipe[0]);
            // The child must drop its own copy of the write end. While it held one, its read on
            // the hold pipe would never see end of file and it could not be released.
            close(holdPipe[1]);
            const auto ready = [fd = readyPipe[1]] {
                const char c = 1;
                (void)!write(fd, &c, 1);
            };
            // _exit skips the static destructors and exit handlers inherited from the test program
            // and keeps the child from returning into the test runner. Only the low eight bits of
            // the result reach the parent, so bodies return small numbers.
            _exit(body(ready, holdPipe[0]));
        }
        // Closed before the read below: with this end still open in the parent, a child that died
        // early would leave the read waiting forever.
        close(readyPipe[1]);
        close(holdPipe[0]);
        hold_ = holdPipe[1];
        char c = 0;
        ready_ = read(readyPipe[0], &c, 1) == 1;
        close(readyPipe[0]);
    }
    // Reaps the child even when a failed ASSERT leaves the test early. After an explicit End() it
    // does nothing, because pid_ is -1 by then.
    ~Child() { End(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Lets the child go on and waits for it; its exit status, or -1.
    int End() {
        if (pid_ <= 0)
            return -1;
        // Closing the write end is the release: a child blocked in read on its hold end gets 0 and
        // goes on. RunMonitor doesn't look at hold, so it needs a quit event before End(), or
        // waitpid keeps waiting.
        close(hold_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child ended by a signal has no exit status and gives -1, which can't be mistaken for a
        // body's result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // The process id goes in the high long and the low long is zero. MonitorOpen and the
    // round-trip test read the id back from the high long, so the layout must agree in all three
    // places.
    ProcessSerialNumber psn() const { return {UInt32(pid_), 0}; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool ready_ = false;
};

void Register(const char* name) {
    Str255 pname;
    // The identity call takes a Pascal string, a length byte followed by the characters, so the C
    // string is converted first.
    fv::pstr::FromC(name, pname);
    fv::processes::SetCurrentProcessIdentity('APPL', kMonitorCreator, pname);
}

// The monitor's side: 'FVOp' answers whether its parameters arrived intact and how many
// 'FVCl' came before; 'quit' ends the event loop. The exit status is the number of 'FVCl'.
int gCloses = 0;

// Reports what it received through the reply instead of using test assertions: a failed
// expectation in a forked child would not be counted in the parent.
OSErr MonitorOpen(const AppleEvent* event, AppleEvent* reply, SRefCon) {
    // The zero number and empty text stand if a parameter is missing, so a lost parameter gives an
    // intact value of false and not a chance match.
    int32_t number = 0;
    char text[32] = {};
    Size length = 0;
    AEGetParamPtr(event, 'numb', typeSInt32, nullptr, &number, 4, nullptr);
    AEGetParamPtr(event, 'name', typeChar, nullptr, text, sizeof text, &length);
    const Boolean intact = number == 42 && std::string(text, size_t(length)) == "Quelmora";
    ProcessSerialNumber from{};
    AEGetAttributePtr(event, keyOriginalAddressAttr, typeProcessSerialNumber, nullptr, &from,
                      sizeof from, nullptr);
    // The sender's process id, taken from the high long, as a 32-bit integer that the test can
    // compare with getpid().
    const int32_t sender = int32_t(from.highLongOfPSN);
    AEPutParamPtr(reply, 'from', typeSInt32, &sender, 4);
    // The running count lets the sender see whether earlier closes were handled before this
    // request: 0 at first, 1 after one 'FVCl'.
    AEPutParamPtr(reply, 'clos', typeSInt32, &gCloses, 4);
    return AEPutParamPtr(reply, keyDirectObject, typeBoolean, &intact, 1);
}

OSErr MonitorClose(const AppleEvent*, AppleEvent*, SRefCon) {
    // Each forked monitor counts in its own copy. The parent never installs this handler, so its
    // copy stays 0 and each new monitor starts from 0.
    ++gCloses;
    return noErr;
}

OSErr MonitorQuit(const AppleEvent*, AppleEvent*, SRefCon) {
    // Makes RunApplicationEventLoop return in RunMonitor, which then hands the count over as its
    // exit status.
    QuitApplicationEventLoop();
    return noErr;
}

int RunMonitor(const std::function<void()>& ready, int) {
    // Drops events copied from the parent by the fork, which would otherwise be handled here as if
    // they were the monitor's own.
    FlushEventQueue(GetMainEventQueue());
    Register(kMonitorName);
    AEInstallEventHandler('CFV%', 'FVOp', MonitorOpen, nullptr, false);
    AEInstallEventHandler('CFV%', 'FVCl', MonitorClose, nullptr, false);
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, MonitorQuit, nullptr, false);
    // The channel opens after the handlers are in place, so the first event to arrive already
    // finds one. The status 100 stands apart from the small close counts the tests expect.
    if (fv::appleevents::OpenEventChannel() != noErr)
        return 100;
    // Signalled only once the channel is open. Any earlier, and the parent could send before there
    // is something to connect to.
    ready();
    RunApplicationEventLoop();
    return gCloses;
}

// A monitor whose 'FVOp' handler never returns while the parent holds it.
OSErr BlockedOpen(const AppleEvent*, AppleEvent*, SRefCon refcon) {
    char c;
    // The refcon carries a descriptor number, not a pointer. The read blocks until the parent
    // closes its end of the hold pipe; the loop then ends and the handler stops the event loop
    // itself, since no quit event is sent to this monitor.
    while (read(int(reinterpret_cast<intptr_t>(refcon)), &c, 1) > 0) {
    }
    QuitApplicationEventLoop();
    return noErr;
}

int RunSilentMonitor(const std::function<void()>& ready, int hold) {
    FlushEventQueue(GetMainEventQueue());
    Register(kMonitorName);
    AEInstallEventHandler('CFV%', 'FVOp', BlockedOpen, reinterpret_cast<SRefCon>(intptr_t(hold)),
                          false);
    if (fv::appleevents::OpenEventChannel() != noErr)
        return 100;
    ready();
    RunApplicationEventLoop();
    return 0;
}

// An application that is registered but never opens a channel.
int RunWithoutChannel(const std::function<void()>& ready, int hold) {
    // Registers under the same creator as the monitors, so only the name tells it apart in a
    // search like FindMonitor's.
    Register("Quiet Application");
    ready();
    char c;
    while (read(hold, &c, 1) > 0) {
    }
    return 0;
}

// The process of creator 'QMB%' with the name, as the data source looks for the monitor.
std::optional<ProcessSerialNumber> FindMonitor(const char* name) {
    // Starting from kNoProcess asks for the first process. Each call then moves psn on by one, and
    // the error after the last process ends the loop.
    ProcessSerialNumber psn = {0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        Str32 pname = {0};
        ProcessInfoRec info;
        // The caller has to fill in the record's size and a name buffer before the call; the name
        // is written into pname as a Pascal string.
        info.processInfoLength = sizeof info;
        info.processName = pname;
        // A process may end between being listed and being asked about, so a failure here skips it
        // and the search goes on.
        if (GetProcessInformation(&psn, &info) != noErr)
            continue;
        // Type, creator and name must all match. pname[0] is the name's length and the characters
        // start at pname + 1.
        if (info.processType == 'APPL' && info.processSignature == kMonitorCreator &&
            std::string(reinterpret_cast<char*>(pname + 1), pname[0]) == name)
            return psn;
    }
    return std::nullopt;
}

// Disposes of the descriptor at the end of the scope. The overloaded & yields the inner AEDesc, so
// an object can be passed straight to calls that fill one in, and typeNull marks it as empty until
// then.
struct OwnedDesc {
    AEDesc d{typeNull, nullptr};
    ~OwnedDesc() { AEDisposeDesc(&d); }
    AEDesc* operator&() { return &d; }
};

// Builds the address and the event, lets `fill` add parameters, then sends. Trouble while building
// is recorded as a test failure here, while the result of AESend goes back to the caller, since
// several tests expect an error from it.
OSErr Send(const ProcessSerialNumber& psn, AEEventClass eventClass, AEEventID id, AESendMode mode,
           SInt32 timeout, AEDesc* reply, const std::function<void(AppleEvent*)>& fill = {}) {
    OwnedDesc address;
    EXPECT_EQ(AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &address), noErr);
    OwnedDesc event;
    EXPECT_EQ(AECreateAppleEvent(eventClass, id, &address.d, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event),
              noErr);
    if (fill)
        fill(&event.d);
    // Stands in when the caller wants no reply, so AESend gets a real descriptor either way and
    // anything put there is disposed of.
    OwnedDesc none;
    return AESend(&event.d, reply ? reply : &none.d, mode, kAENormalPriority, timeout, nullptr,
                  nullptr);
}

// T must have the size of the data that `type` stands for, such as int32_t with typeSInt32. A
// missing parameter fails the test and returns zero.
template <typename T>
T Param(const OwnedDesc& reply, AEKeyword key, DescType type) {
    T v{};
    EXPECT_EQ(AEGetParamPtr(&reply.d, key, type, nullptr, &v, sizeof v, nullptr), noErr);
    return v;
}

// A connection to the channel of `pid`, made by hand.
int ConnectRaw(pid_t pid, const std::string& runtime) {
    // Has to match the place where the channel puts its socket: a folder under the runtime
    // directory, with the process id as the file name.
    const std::string path = runtime + "/quelmora-events/" + std::to_string(pid);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the last zero from the initialiser
    // remains as the terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class AppleEventChannel : public ::testing::Test {
protected:
    // Handlers and the channel belong to the whole process and would leak into the next test. This
    // runs before the fixture's members are destroyed, so the channel closes while its folder
    // still exists. Tests that installed no handler simply ignore the removal's result.
    void TearDown() override {
        AERemoveEventHandler('CFV%', 'FVOp', nullptr, false);
        fv::appleevents::CloseEventChannel();
    }

    fv::test::TempDir runtime_;
    // Must stay declared after runtime_, whose path it reads. It is set before a test forks, so
    // children inherit it and look for sockets in the same folder.
    fv::test::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};
};

} // namespace

TEST_F(AppleEventChannel, EventWithParametersRoundTripsToAnotherProcess) {
    Child monitor(RunMonitor);
    ASSERT_TRUE(monitor.ready());
    std::optional<ProcessSerialNumber> found = FindMonitor(kMonitorName);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->highLongOfPSN, UInt32(monitor.pid()));

    const auto params = [](int32_t number) {
        // The inner lambda copies number, because it is called from Send after the outer lambda
        // has returned.
        return [number](AppleEvent* event) {
            AEPutParamPtr(event, 'numb', typeSInt32, &number, 4);
            // Eight is the length of the text without its terminating zero, which is what
            // MonitorOpen compares against.
            AEPutParamPtr(event, 'name', typeChar, "Quelmora", 8);
        };
    };
    OwnedDesc reply;
    // The timeout is in ticks of a sixtieth of a second: 3000 ticks are 50 seconds, a wide margin
    // for a slow machine.
    ASSERT_EQ(Send(*found, 'CFV%', 'FVOp', kAEWaitReply, 3000, &reply, params(42)), noErr);
    EXPECT_EQ(Param<Boolean>(reply, keyDirectObject, typeBoolean), 1);
    EXPECT_EQ(Param<int32_t>(reply, 'from', typeSInt32), getpid()) << "the sender as seen";
    EXPECT_EQ(Param<int32_t>(reply, 'clos', typeSInt32), 0);

    // A give-back without reply, then a request whose parameters do not match: false.
    ASSERT_EQ(Send(*found, 'CFV%', 'FVCl', kAENoReply, kAEDefaultTimeout, nullptr), noErr);
    OwnedDesc second;
    ASSERT_EQ(Send(*found, 'CFV%', 'FVOp', kAEWaitReply, 3000, &second, params(41)), noErr);
    EXPECT_EQ(Param<Boolean>(second, keyDirectObject, typeBoolean), 0);
    EXPECT_EQ(Param<int32_t>(second, 'clos', typeSInt32), 1);

    // An event it has no handler for is answered as not handled.
    OwnedDesc unhandled;
    // AESend succeeds because an answer came back; the failure itself travels in the reply as
    // keyErrorNumber.
    ASSERT_EQ(Send(*found, 'CFV%', 'FVxx', kAEWaitReply, 3000, &unhandled), noErr);
    EXPECT_EQ(Param<int32_t>(unhandled, keyErrorNumber, typeSInt32), errAEEventNotHandled);

    ASSERT_EQ(
        Send(*found, kCoreEventClass, kAEQuitApplication, kAENoReply, kAEDefaultTimeout, nullptr),
        noErr);
    // The exit status is the monitor's close count, and exactly one 'FVCl' was sent.
    EXPECT_EQ(monitor.End(), 1);
}

TEST_F(AppleEventChannel, UnansweredRequestTimesOutOnTheClock) {
    Child monitor(RunSilentMonitor);
    ASSERT_TRUE(monitor.ready());
    // Begins after the fork, so only this process runs on simulated time and the child's clock is
    // left alone.
    fv::clock::ScopedSimulatedTime simulated;
    const uint64_t start = fv::clock::NowMicros();
    OwnedDesc reply;
    EXPECT_EQ(Send(monitor.psn(), 'CFV%', 'FVOp', kAEWaitReply, 30, &reply), errAETimeout);
    // Thirty ticks are half a second, so at least that much must have passed on the simulated
    // clock before the request gave up.
    EXPECT_GE(fv::clock::NowMicros() - start, TicksToMicros(30));
    EXPECT_EQ(reply.d.descriptorType, typeNull);
}

TEST_F(AppleEventChannel, UnreachableTargets) {
    // A process that has ended.
    Child gone(RunWithoutChannel);
    ASSERT_TRUE(gone.ready());
    // Taken before End(), which sets pid_ to -1; psn() would then no longer name the ended
    // process.
    const ProcessSerialNumber gonePsn = gone.psn();
    gone.End();
    OwnedDesc reply;
    EXPECT_EQ(Send(gonePsn, 'CFV%', 'FVOp', kAEWaitReply, 3000, &reply), procNotFound);

    // A running process without an event channel.
    Child quiet(RunWithoutChannel);
    ASSERT_TRUE(quiet.ready());
    // The process is registered and running, so the error differs from the one for an ended
    // process: it is the connection that fails, not the lookup.
    EXPECT_EQ(Send(quiet.psn(), 'CFV%', 'FVCl', kAENoReply, kAEDefaultTimeout, nullptr),
              connectionInvalid);

    // A channel socket of that process's name held by another process is not the target's.
    const std::string path = runtime_ / ("quelmora-events/" + std::to_string(quiet.pid()));
    int impostor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(impostor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // With a backlog a client can connect even though nobody calls accept. The error expected
    // below therefore comes from who holds the socket and not from a refused connection.
    ASSERT_EQ(listen(impostor, 4), 0);
    EXPECT_EQ(Send(quiet.psn(), 'CFV%', 'FVCl', kAENoReply, kAEDefaultTimeout, nullptr),
              connectionInvalid);
    close(impostor);
    // Closing a bound Unix socket leaves its file behind, so the path is removed separately.
    unlink(path.c_str());
}

TEST(AppleEventPeers, OnlyTheUsersOwnProcessesAreTrusted) {
    const uid_t self = geteuid();
    const pid_t target = 4242;
    EXPECT_TRUE(fv::appleevents::PeerAllowed(self));
    EXPECT_FALSE(fv::appleevents::PeerAllowed(self + 1));
    // Root is refused like any other foreign user. When the test itself runs as root, 65534 is
    // used instead, because 0 would be the user's own id.
    EXPECT_FALSE(fv::appleevents::PeerAllowed(self == 0 ? 65534 : 0));
    struct Case {
        uid_t uid;
        pid_t pid;
        bool allowed;
    };
    // User and process must both match: the right user with process 4243 is refused when the
    // target is 4242.
    for (const Case& c :
         {Case{self, target, true}, Case{self + 1, target, false}, Case{self, target + 1, false}})
        EXPECT_EQ(fv::appleevents::ReceiverAllowed(c.uid, c.pid, target), c.allowed)
            << c.uid << " " << c.pid;
}

TEST_F(AppleEventChannel, DamagedMessagesAreDroppedAndTheReceiverGoesOn) {
    Child monitor(RunMonitor);
    ASSERT_TRUE(monitor.ready());
    const std::vector<std::vector<uint8_t>> damaged = {
        {'J', 'U', 'N', 'K', 0, 1, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0},
        // Right header, body size beyond the limit.
        {'F', 'V', 'A', 'E', 0, 1, 0, 2, 0x7F, 0xFF, 0xFF, 0xFF},
        // Right header, a body that is no Apple event.
        {'F', 'V', 'A', 'E', 0, 1, 0, 2, 0, 0, 0, 12, 'l', 'o', 'n', 'g', 0, 0, 0, 4, 0, 0, 0, 1},
    };
    for (const std::vector<uint8_t>& bytes : damaged) {
        int fd = ConnectRaw(monitor.pid(), runtime_.path());
        ASSERT_GE(fd, 0);
        // MSG_NOSIGNAL turns a write to an already closed connection into an error; without it
        // SIGPIPE would end the whole test program.
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        // The receiver closes the connection without answering.
        uint8_t buffer[16];
        // Blocks until the other side acts. Zero means an orderly close with nothing sent back.
        EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 0);
        close(fd);
    }
    OwnedDesc reply;
    // The same monitor must still answer a proper event, which shows that none of the damaged
    // messages stopped its loop or its channel.
    ASSERT_EQ(Send(monitor.psn(), 'CFV%', 'FVOp', kAEWaitReply, 3000, &reply,
                   [](AppleEvent* event) {
                       const int32_t number = 42;
                       AEPutParamPtr(event, 'numb', typeSInt32, &number, 4);
                       AEPutParamPtr(event, 'name', typeChar, "Quelmora", 8);
                   }),
              noErr);
    EXPECT_EQ(Param<Boolean>(reply, keyDirectObject, typeBoolean), 1);
    Send(monitor.psn(), kCoreEventClass, kAEQuitApplication, kAENoReply, kAEDefaultTimeout,
         nullptr);
    EXPECT_EQ(monitor.End(), 0);
}

// Connections that never send a byte, from a process of the user's, do not keep the data
// source's hand-over out, and each goes once it stayed silent too long.
TEST_F(AppleEventChannel, SilentConnectionsDoNotBlockTheHandOver) {
    Child monitor(RunMonitor);
    ASSERT_TRUE(monitor.ready());
    const pid_t target = monitor.pid();
    const std::string runtime = runtime_.path();
    Child squatter([target, runtime](const std::function<void()>& ready, int hold) {
        std::vector<int> fds;
        // All the connections are attempted before ready(), so they are in place when the parent
        // sends. The descriptors stay open until this child exits.
        for (int i = 0; i < 32; ++i)
            fds.push_back(ConnectRaw(target, runtime));
        ready();
        char c;
        while (read(hold, &c, 1) > 0) {
        }
        return 0;
    });
    ASSERT_TRUE(squatter.ready());
    OwnedDesc reply;
    ASSERT_EQ(Send(monitor.psn(), 'CFV%', 'FVOp', kAEWaitReply, 3000, &reply,
                   [](AppleEvent* event) {
                       const int32_t number = 42;
                       AEPutParamPtr(event, 'numb', typeSInt32, &number, 4);
                       AEPutParamPtr(event, 'name', typeChar, "Quelmora", 8);
                   }),
              noErr);
    EXPECT_EQ(Param<Boolean>(reply, keyDirectObject, typeBoolean), 1);

    // A silent connection is closed by the receiver, well within a bound.
    const int silent = ConnectRaw(target, runtime);
    ASSERT_GE(silent, 0);
    pollfd p{silent, POLLIN, 0};
    // A close by the peer makes the socket readable, so poll returns 1; a result of 0 would mean
    // 30 seconds passed with the connection still open.
    ASSERT_EQ(poll(&p, 1, 30'000), 1) << "the silent connection was kept";
    uint8_t byte;
    EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
    close(silent);

    squatter.End();
    Send(monitor.psn(), kCoreEventClass, kAEQuitApplication, kAENoReply, kAEDefaultTimeout,
         nullptr);
    EXPECT_EQ(monitor.End(), 0);
}

namespace {

OSErr AnswerTrue(const AppleEvent*, AppleEvent* reply, SRefCon refcon) {
    // The refcon is the test's own counter, so the test can tell that the handler ran exactly
    // once.
    ++*static_cast<int*>(refcon);
    const Boolean yes = true;
    return AEPutParamPtr(reply, keyDirectObject, typeBoolean, &yes, 1);
}

// Sends 'FVOp' to the parent and exits with its Boolean answer (or 100 + the error).
int AskParent(const std::function<void()>& ready, int) {
    // Comes before the send because the parent is still waiting in Child's constructor. AESend
    // waits for the parent's answer, so in the other order each would wait for the other.
    ready();
    const ProcessSerialNumber parent = {UInt32(getppid()), 0};
    OwnedDesc reply;
    OSErr err = Send(parent, 'CFV%', 'FVOp', kAEWaitReply, 3000, &reply);
    if (err != noErr)
        return 100 + (-err % 100);
    Boolean answer = false;
    AEGetParamPtr(&reply.d, keyDirectObject, typeBoolean, nullptr, &answer, 1, nullptr);
    return answer;
}

} // namespace

// A classic event loop: the event arrives as a high-level event record and AEProcessAppleEvent
// calls the handler on the loop's thread.
TEST_F(AppleEventChannel, HighLevelEventsReachAClassicEventLoop) {
    FlushEventQueue(GetMainEventQueue());
    int calls = 0;
    ASSERT_EQ(AEInstallEventHandler('CFV%', 'FVOp', AnswerTrue, &calls, false), noErr);
    // Here the test process is the receiver, so it opens the channel before forking the child that
    // sends to it.
    ASSERT_EQ(fv::appleevents::OpenEventChannel(), noErr);
    {
        Child asker(AskParent);
        ASSERT_TRUE(asker.ready());
        EventRecord record{};
        bool got = false;
        // WaitNextEvent returns false when nothing arrived in its 600 ticks (10 seconds), so it is
        // asked again, with a bound of 100 rounds instead of waiting forever.
        for (int i = 0; i < 100 && !got; ++i)
            got = WaitNextEvent(highLevelEventMask, &record, 600, nullptr);
        ASSERT_TRUE(got);
        EXPECT_EQ(record.what, kHighLevelEvent);
        // For a high-level event the message field holds the event class.
        EXPECT_EQ(record.message, 'CFV%');
        ASSERT_EQ(AEProcessAppleEvent(&record), noErr);
        EXPECT_EQ(calls, 1);
        // An exit status of 1 is the Boolean true from AnswerTrue, so the reply made its way back
        // to the child.
        EXPECT_EQ(asker.End(), 1);
        EXPECT_EQ(AEProcessAppleEvent(&record), errAEEventNotHandled) << "handled once only";
    }
}

TEST_F(AppleEventChannel, ChannelOpensOnlyInAPrivateFolder) {
    namespace fs = std::filesystem;
    const std::string privateBase = runtime_ / "private";
    fs::create_directory(privateBase);
    // Set explicitly, because the mode of a newly created folder depends on the umask.
    chmod(privateBase.c_str(), 0700);
    const std::string openBase = runtime_ / "open";
    fs::create_directory(openBase);
    chmod(openBase.c_str(), 0777);
    const std::string linkBase = runtime_ / "link";
    // The link leads to the folder that is accepted under its own name, so a refusal can only come
    // from the link itself.
    fs::create_directory_symlink(privateBase, linkBase);
    const std::string loose = runtime_ / "loose";
    fs::create_directories(loose + "/quelmora-events");
    chmod(loose.c_str(), 0700);
    // The base is private here, but the event folder already in it is open to the group. The
    // channel must refuse such a folder and not use it as found.
    chmod((loose + "/quelmora-events").c_str(), 0770);

    struct Case {
        std::string base;
        OSErr err;
    };
    for (const Case& c : {Case{privateBase, noErr}, Case{openBase, permErr},
                          Case{linkBase, permErr}, Case{loose, permErr}}) {
        SCOPED_TRACE(c.base);
        fv::test::ScopedEnv env("XDG_RUNTIME_DIR", c.base);
        EXPECT_EQ(fv::appleevents::OpenEventChannel(), c.err);
        // Closed after refused opens too, so each case starts without a channel.
        fv::appleevents::CloseEventChannel();
    }
    struct stat st {};
    // The test made only the base folder; the one inside it came from the successful open. lstat
    // would report a link as a link and not follow it.
    ASSERT_EQ(lstat((privateBase + "/quelmora-events").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private";
}
