// The emulator daemon served from a thread of the test: one claim at a time, each claim ending
// with its connection, unplug and re-plug as a real device's, the watch of the plug state, and
// damaged requests that break nothing.
#include "EmulatorServer.h"

#include "ButtonsTestSupport.h"
#include "buttons/monitor/ButtonMonitor.h"
#include "buttons/monitor/EmulatorDeviceDirectory.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "usb/DaemonLink.h"
#include "usb/ScannerTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace fv::usb;
using fv::test::ScopedEnv;
using fv::test::TempDir;

namespace {

constexpr uint16_t kDaemonVendor = fv::emulator::EmulatedScanner::kVendorId;
constexpr uint16_t kDaemonProduct = fv::emulator::EmulatedScanner::kProductId;
constexpr uint8_t kGpioRead = 0x8A;

class EmulatorDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(run_.path().c_str(), 0700);
        fv::emulator::EmulatorBus::Instance().Plug();
        std::string error;
        server_ = fv::fvemu::EmulatorServer::Start(error);
        ASSERT_TRUE(server_) << error;
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override {
        if (server_) {
            server_->Stop();
            thread_.join();
        }
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    static daemon::DeviceState State() {
        auto connection = daemon::Connection::Open();
        EXPECT_TRUE(connection);
        const daemon::Reply reply = connection->Call(daemon::Op::kState);
        return daemon::DecodeState(reply.payload).value_or(daemon::DeviceState{});
    }
    static int Ask(daemon::Op op, const std::vector<uint8_t>& payload = {}) {
        auto connection = daemon::Connection::Open();
        return connection ? connection->Call(op, payload).status : -1;
    }
    // The level of the button lines through the link (bit n: button n + 1, 0 while held).
    static int ButtonLines(UsbLink& link) {
        uint8_t value = 0xEE;
        const int status = link.Control(0xC0, 0, kGpioRead, 0, 1, &value);
        return status == kTransportOK ? value & 0x0F : -status;
    }

    TempDir run_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", run_.path()};
    std::unique_ptr<fv::fvemu::EmulatorServer> server_;
    std::thread thread_;
};

TEST_F(EmulatorDaemonTest, OneClaimAtATimeEndingWithItsConnection) {
    struct stat info {};
    ASSERT_EQ(lstat(server_->path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    ASSERT_EQ(lstat((run_.path() + "/fvemu").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(DaemonLink::Open(kDaemonVendor, kDaemonProduct + 1), nullptr); // no such scanner
    std::unique_ptr<DaemonLink> first = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
    ASSERT_TRUE(first);
    EXPECT_EQ(DaemonLink::Open(kDaemonVendor, kDaemonProduct), nullptr);
    daemon::DeviceState state = State();
    EXPECT_TRUE(state.plugged);
    EXPECT_TRUE(state.claimed);
    EXPECT_EQ(state.claimerPid, getpid());

    // A press on the daemon reaches the link's button lines, and goes again.
    EXPECT_EQ(ButtonLines(*first), 0x0F);
    EXPECT_EQ(Ask(daemon::Op::kPress, daemon::Packer().U8(0x4).U64(0).bytes), kTransportOK);
    EXPECT_EQ(ButtonLines(*first), 0x0B);
    EXPECT_EQ(Ask(daemon::Op::kPress, daemon::Packer().U8(0).U64(0).bytes), kTransportOK);
    EXPECT_EQ(ButtonLines(*first), 0x0F);

    first.reset();
    std::unique_ptr<DaemonLink> second = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
    ASSERT_TRUE(second);
    EXPECT_EQ(ButtonLines(*second), 0x0F);
}

TEST_F(EmulatorDaemonTest, AnUnpluggedScannersLinkStaysDeadAndTheWatcherHearsBoth) {
    std::unique_ptr<daemon::Connection> watcher = daemon::Connection::Open();
    ASSERT_TRUE(watcher);
    ASSERT_EQ(watcher->Call(daemon::Op::kWatch).status, kTransportOK);
    std::unique_ptr<DaemonLink> link = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
    ASSERT_TRUE(link);
    const uint32_t plugs = State().plugCount;

    EXPECT_EQ(Ask(daemon::Op::kUnplug), kTransportOK);
    std::optional<daemon::DeviceState> change = watcher->NextChange(5000);
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->plugged);
    EXPECT_EQ(ButtonLines(*link), -kTransportNoDevice);
    EXPECT_EQ(DaemonLink::Open(kDaemonVendor, kDaemonProduct), nullptr);

    EXPECT_EQ(Ask(daemon::Op::kPlug), kTransportOK);
    change = watcher->NextChange(5000);
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->plugged);
    EXPECT_EQ(change->plugCount, plugs + 1);
    // The old handle belongs to the device that was pulled out; the new device is free.
    EXPECT_EQ(ButtonLines(*link), -kTransportNoDevice);
    std::unique_ptr<DaemonLink> again = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
    ASSERT_TRUE(again);
    EXPECT_EQ(ButtonLines(*again), 0x0F);
}

// Raw frames: what a damaged or hostile client may send.
int RawConnect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(EmulatorDaemonTest, DamagedRequestsAreRefusedAndTheDaemonServesOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        int32_t status;
    };
    const Case cases[] = {
        {"unknown op", {0x7F}, kTransportBadArgument},
        {"short claim", {uint8_t(daemon::Op::kClaim), 1}, kTransportBadArgument},
        {"control without a claim",
         daemon::Packer().U8(3).U8(0xC0).U8(0).U16(0x8A).U16(0).U16(1).bytes, kTransportNoDevice},
        {"out data shorter than announced",
         daemon::Packer().U8(3).U8(0x40).U8(0).U16(0x83).U16(0).U16(4).U8(1).bytes,
         kTransportBadArgument},
        {"huge bulk read", daemon::Packer().U8(4).U32(0xFFFFFFFF).bytes, kTransportBadArgument},
        {"press of a fifth button", daemon::Packer().U8(6).U8(0x10).U64(0).bytes,
         kTransportBadArgument},
        {"unknown fault", daemon::Packer().U8(11).U8(99).U8(1).bytes, kTransportBadArgument},
        {"no requests together", daemon::Packer().U8(13).U8(0).bytes, kTransportBadArgument},
        {"more requests together than allowed",
         daemon::Packer().U8(13).U8(uint8_t(kMaxCommands + 1)).bytes, kTransportBadArgument},
        {"fewer requests together than announced",
         daemon::Packer().U8(13).U8(2).U8(0xC0).U8(0).U16(0x8A).U16(0).U16(1).bytes,
         kTransportBadArgument},
        {"requests together with out data cut short",
         daemon::Packer().U8(13).U8(1).U8(0x40).U8(0).U16(0x83).U16(0).U16(2).U8(1).bytes,
         kTransportBadArgument},
        {"requests together with bytes left over",
         daemon::Packer().U8(13).U8(1).U8(0xC0).U8(0).U16(0x8A).U16(0).U16(1).U8(0).bytes,
         kTransportBadArgument},
        {"requests together without a claim",
         daemon::Packer().U8(13).U8(1).U8(0xC0).U8(0).U16(0x8A).U16(0).U16(1).bytes,
         kTransportNoDevice},
    };
    const int fd = RawConnect(server_->path());
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(daemon::WriteFrame(fd, c.body));
        std::vector<uint8_t> answer;
        ASSERT_TRUE(daemon::ReadFrame(fd, answer, 5000));
        EXPECT_EQ(int32_t(daemon::Unpacker(answer).U32()), c.status);
    }
    close(fd);

    // A frame announcing more than the limit ends that connection only.
    const int big = RawConnect(server_->path());
    const std::vector<uint8_t> head = daemon::Packer().U32(daemon::kMaxFrame + 1).U8(1).bytes;
    ASSERT_EQ(write(big, head.data(), head.size()), ssize_t(head.size()));
    char byte;
    EXPECT_LE(read(big, &byte, 1), 0); // closed (or reset, with the rest unread)
    close(big);
    EXPECT_TRUE(DaemonLink::Open(kDaemonVendor, kDaemonProduct));

    // A second daemon does not take the socket of the running one.
    std::string error;
    EXPECT_EQ(fv::fvemu::EmulatorServer::Start(error), nullptr);
    EXPECT_NE(error.find("already"), std::string::npos) << error;
}

TEST_F(EmulatorDaemonTest, TheTransportReachesTheDaemonWhenTheSettingSaysSo) {
    ScopedEnv backend("FV_USB_BACKEND", "emulator");
    ScopedEnv daemonSetting("FV_EMULATOR", "daemon");
    SScannerUSBDesc desc = MakeScannerUSBDesc(kDaemonVendor, kDaemonProduct);
    SScannerContext* context = OpenUSBScannerDriver(&desc);
    ASSERT_NE(context, nullptr);
    // Claimed through the daemon's socket: it knows the claimer.
    EXPECT_EQ(State().claimerPid, getpid());
    uint8_t lines = 0;
    CommandBlock block{0xC0, 0, kGpioRead, 0, 1, &lines};
    EXPECT_EQ(SendCommand(context, &block), kTransportOK);
    EXPECT_EQ(lines & 0x0F, 0x0F);
    EXPECT_EQ(CloseUSBScannerDriver(context), kTransportOK);
    EXPECT_FALSE(State().claimed);
}

// Control requests sent together act as the same requests one by one, in order, up to the
// first the scanner refuses; in the scanner's own process and through the daemon alike.
TEST_F(EmulatorDaemonTest, ControlRequestsTogetherRunInOrderUpToTheFirstRefused) {
    constexpr uint8_t kOut = 0x40, kIn = 0xC0;
    constexpr uint16_t kSelectOrWrite = 0x83, kRegisterRead = 0x84, kInterface = 0x8E;
    constexpr uint8_t kRegister = 0x2C; // a plain register of the chip
    ScopedEnv backend("FV_USB_BACKEND", "emulator");
    for (const char* where : {"in process", "daemon"}) {
        SCOPED_TRACE(where);
        const bool served = std::string_view(where) == "daemon";
        ScopedEnv daemonSetting("FV_EMULATOR", served ? std::optional<std::string>("daemon")
                                                      : std::nullopt);
        SScannerUSBDesc desc = MakeScannerUSBDesc(kDaemonVendor, kDaemonProduct);
        SScannerContext* context = OpenUSBScannerDriver(&desc);
        ASSERT_NE(context, nullptr);

        // Write the register, select it, read it back, then the interface's status (the write
        // confirmed) and the button lines (all released).
        uint8_t pair[2] = {kRegister, 0x5A}, select = kRegister;
        uint8_t value = 0xEE, status = 0xEE, lines = 0xEE;
        CommandBlock all[] = {{kOut, 0, kSelectOrWrite, 0, 2, pair},
                              {kOut, 0, kSelectOrWrite, 0, 1, &select},
                              {kIn, 0, kRegisterRead, 0, 1, &value},
                              {kIn, 0, kInterface, 0x20, 1, &status},
                              {kIn, 0, kGpioRead, 0, 1, &lines}};
        uint32_t done = 99;
        EXPECT_EQ(SendCommands(context, all, 5, &done), kTransportOK);
        EXPECT_EQ(done, 5u);
        EXPECT_EQ(value, 0x5A);
        EXPECT_EQ(status & 0x01, 0x01);
        EXPECT_EQ(lines & 0x0F, 0x0F);

        // A command the scanner does not know stops the run: what came before it happened,
        // what came after it did not, and its buffer is left alone.
        uint8_t second[2] = {kRegister, 0x11}, unknown = 0xEE, after = 0xEE;
        CommandBlock refused[] = {{kOut, 0, kSelectOrWrite, 0, 2, second},
                                  {kIn, 0, 0x99, 0, 1, &unknown},
                                  {kIn, 0, kRegisterRead, 0, 1, &after}};
        EXPECT_EQ(SendCommands(context, refused, 3, &done), kTransportStall);
        EXPECT_EQ(done, 1u);
        EXPECT_EQ(after, 0xEE);
        CommandBlock readBack{kIn, 0, kRegisterRead, 0, 1, &value};
        EXPECT_EQ(SendCommand(context, &readBack), kTransportOK);
        EXPECT_EQ(value, 0x11);

        // Impossible runs are refused before anything is sent.
        CommandBlock many[kMaxCommands + 1];
        for (CommandBlock& b : many)
            b = CommandBlock{kIn, 0, kGpioRead, 0, 1, &lines};
        CommandBlock noData{kIn, 0, kGpioRead, 0, 1, nullptr};
        EXPECT_EQ(SendCommands(context, many, 0, &done), kTransportBadArgument);
        EXPECT_EQ(SendCommands(context, many, kMaxCommands + 1, &done), kTransportBadArgument);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(SendCommands(context, &noData, 1, &done), kTransportBadArgument);
        EXPECT_EQ(SendCommands(context, many, kMaxCommands, &done), kTransportOK);
        EXPECT_EQ(done, kMaxCommands);
        EXPECT_EQ(CloseUSBScannerDriver(context), kTransportOK);
    }
}

// Waits, at most five seconds, until the monitor has taken in the notifications that make
// `done` true.
bool Notified(fv::buttons::ButtonMonitor& monitor, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) {
        monitor.DeliverNotifications();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST_F(EmulatorDaemonTest, TheMonitorFollowsRemovalAndReplugOfTheDaemonsScanner) {
    using namespace fv::buttons;
    EmulatorDeviceDirectory devices;
    fv::test::ScriptedDriver driver;
    int stateFileDeletions = 0;
    ButtonMonitor monitor(devices, driver,
                          MonitorSetup{"/transport", [&] { ++stateFileDeletions; }, {}});
    for (int t = 0; t < 4; ++t)
        monitor.BM_Event();
    ASSERT_EQ(monitor.state().gInitializePolling, 1);
    const DeviceObject first = monitor.state().Myobject;
    EXPECT_NE(first, 0u);
    driver.calls.clear();

    ASSERT_EQ(Ask(daemon::Op::kUnplug), kTransportOK);
    ASSERT_TRUE(Notified(monitor, [&] { return monitor.state().gADDScanner == 0; }));
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"terminate", "unload"}));
    EXPECT_EQ(stateFileDeletions, 1);
    EXPECT_EQ(monitor.state().gContinuePolling, 0);

    // Plugged in again: a new device object, attached, and polling goes on.
    ASSERT_EQ(Ask(daemon::Op::kPlug), kTransportOK);
    ASSERT_TRUE(Notified(monitor, [&] { return monitor.state().gADDScanner == 1; }));
    EXPECT_NE(monitor.state().Myobject, first);
    EXPECT_EQ(monitor.state().gContinuePolling, 1);
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);

    // The daemon ends: its scanner is gone with it.
    server_->Stop();
    thread_.join();
    server_.reset();
    EXPECT_TRUE(Notified(monitor, [&] { return monitor.state().gADDScanner == 0; }));
}

// Whether the server closed `fd` within `millis` (it reads the end of the stream).
bool ClosedByServer(int fd, int millis) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    return poll(&p, 1, millis) == 1 && read(fd, &byte, 1) <= 0;
}

// `fvemu state` run as a process of its own, as another program of the user asks: its status.
int StateFromAnotherProcess() {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(FV_EMULATOR_DAEMON), const_cast<char*>("state"), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Silent connections of one process neither lock the others out nor stay: the process gets a
// few, the rest are closed at once, the silent ones go after the idle limit; the connection
// that holds the claim may pause for as long as it likes.
TEST_F(EmulatorDaemonTest, SilentConnectionsLockNobodyOut) {
    server_->Stop();
    thread_.join();
    server_.reset();
    std::string error;
    server_ = fv::fvemu::EmulatorServer::Start(error, {.idleMillis = 1000, .perProcess = 4});
    ASSERT_TRUE(server_) << error;
    thread_ = std::thread([this] { server_->Run(); });

    std::unique_ptr<DaemonLink> claim = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
    ASSERT_TRUE(claim);
    std::vector<int> silent;
    for (size_t i = 0; i < fv::fvemu::EmulatorServer::kMaxConnections; ++i)
        silent.push_back(RawConnect(server_->path()));
    // The claim's connection and three silent ones are this process's four.
    EXPECT_TRUE(ClosedByServer(silent.back(), 10'000));
    EXPECT_EQ(StateFromAnotherProcess(), 0);

    // Silence ends the silent ones; the claim stays with its pausing holder.
    EXPECT_TRUE(ClosedByServer(silent.front(), 20'000));
    for (int fd : silent)
        close(fd);
    EXPECT_EQ(ButtonLines(*claim), 0x0F);
    EXPECT_EQ(State().claimerPid, getpid());
    // A frame begun and never finished goes as well.
    const int half = RawConnect(server_->path());
    const std::vector<uint8_t> head = daemon::Packer().U32(100).U8(1).bytes;
    ASSERT_EQ(write(half, head.data(), head.size()), ssize_t(head.size()));
    EXPECT_TRUE(ClosedByServer(half, 20'000));
    close(half);
}

// Silent connections of many processes fill the server: a newcomer takes the place of the one
// silent longest, never the claim's.
TEST_F(EmulatorDaemonTest, AFullServerMakesRoomForANewcomer) {
    server_->Stop();
    thread_.join();
    server_.reset();
    std::string error;
    server_ = fv::fvemu::EmulatorServer::Start(error, {.idleMillis = 600'000, .perProcess = 64});
    ASSERT_TRUE(server_) << error;
    thread_ = std::thread([this] { server_->Run(); });

    std::unique_ptr<DaemonLink> claim = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
    ASSERT_TRUE(claim);
    std::vector<int> silent;
    for (size_t i = 0; i + 1 < fv::fvemu::EmulatorServer::kMaxConnections; ++i)
        silent.push_back(RawConnect(server_->path()));
    EXPECT_EQ(StateFromAnotherProcess(), 0);
    EXPECT_TRUE(ClosedByServer(silent.front(), 10'000)); // the one silent longest went
    EXPECT_EQ(ButtonLines(*claim), 0x0F);
    for (int fd : silent)
        close(fd);
}

// A frame's memory comes with its data: a frame announcing the largest size and sending a few
// bytes takes no more than those; a long frame arrives whole.
TEST(EmulatorDaemonFrameTest, MemoryComesWithTheData) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::vector<uint8_t> promise = daemon::Packer().U32(daemon::kMaxFrame).bytes;
    promise.resize(promise.size() + 10, 0x5A);
    ASSERT_EQ(write(pair[0], promise.data(), promise.size()), ssize_t(promise.size()));
    shutdown(pair[0], SHUT_WR);
    std::vector<uint8_t> body;
    EXPECT_FALSE(daemon::ReadFrame(pair[1], body, 5000));
    EXPECT_LT(body.capacity(), size_t(1) << 20);
    close(pair[0]);
    close(pair[1]);

    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::vector<uint8_t> sent(300'001);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i * 7 + i / 251);
    std::thread writer([&] { daemon::WriteFrame(pair[0], sent); });
    EXPECT_TRUE(daemon::ReadFrame(pair[1], body, 5000));
    writer.join();
    EXPECT_EQ(body, sent);
    close(pair[0]);
    close(pair[1]);
}

// Frames taken from a read that brought more than one, or less than one: the rest of a read
// waits for the next frame, and a frame that comes in pieces is handed out whole.
TEST(EmulatorDaemonFrameTest, ReaderSplitsAndJoinsReads) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(daemon::SetReceiveTimeout(pair[1], 5000));
    // Frame "AB", frame "" and the first three bytes of frame "XYZ", in one write.
    const uint8_t first[] = {2, 0, 0, 0, 'A', 'B', 0, 0, 0, 0, 3, 0, 0};
    ASSERT_EQ(write(pair[0], first, sizeof first), ssize_t(sizeof first));
    daemon::FrameReader reader;
    const uint8_t* body = nullptr;
    size_t size = 0;
    ASSERT_TRUE(reader.Next(pair[1], &body, &size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), size), "AB");
    EXPECT_TRUE(reader.HasFrame());
    ASSERT_TRUE(reader.Next(pair[1], &body, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(reader.HasFrame());
    const uint8_t rest[] = {0, 'X', 'Y', 'Z'};
    ASSERT_EQ(write(pair[0], rest, sizeof rest), ssize_t(sizeof rest));
    ASSERT_TRUE(reader.Next(pair[1], &body, &size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), size), "XYZ");
    close(pair[0]);
    close(pair[1]);

    // A frame of two parts larger than the socket takes at once (sent in several calls) and
    // larger than the reader's first buffer.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(daemon::SetReceiveTimeout(pair[1], 5000));
    const uint8_t head[] = {0x11, 0x22, 0x33};
    std::vector<uint8_t> tail(300'001);
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = uint8_t(i * 7 + i / 251);
    bool sent = false;
    std::thread writer(
        [&] { sent = daemon::WriteFrame(pair[0], head, sizeof head, tail.data(), tail.size()); });
    ASSERT_TRUE(reader.Next(pair[1], &body, &size));
    writer.join();
    EXPECT_TRUE(sent);
    ASSERT_EQ(size, sizeof head + tail.size());
    EXPECT_EQ(std::memcmp(body, head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(body + sizeof head, tail.data(), tail.size()), 0);
    close(pair[0]);
    close(pair[1]);
}

// A peer that sends nothing within the socket's timeout is silent and may be read again; one
// that stops inside a frame, closes, or announces too long a frame is not.
TEST(EmulatorDaemonFrameTest, ReaderTellsSilenceFromBreakage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sent;
        bool close;
        bool silent;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false, true},
        {"half a length", {5, 0}, false, false},
        {"half a body", {5, 0, 0, 0, 1, 2}, false, false},
        {"closed", {}, true, false},
        {"closed inside a body", {5, 0, 0, 0, 1}, true, false},
        {"too long", daemon::Packer().U32(daemon::kMaxFrame + 1).bytes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_TRUE(daemon::SetReceiveTimeout(pair[1], 50));
        if (!c.sent.empty())
            ASSERT_EQ(write(pair[0], c.sent.data(), c.sent.size()), ssize_t(c.sent.size()));
        if (c.close)
            shutdown(pair[0], SHUT_WR);
        daemon::FrameReader reader;
        const uint8_t* body = nullptr;
        size_t size = 0;
        EXPECT_FALSE(reader.Next(pair[1], &body, &size));
        EXPECT_EQ(reader.Silent(), c.silent);
        if (c.silent) {
            // Still of use: a frame that comes later is read whole.
            const uint8_t frame[] = {1, 0, 0, 0, 'Q'};
            ASSERT_EQ(write(pair[0], frame, sizeof frame), ssize_t(sizeof frame));
            ASSERT_TRUE(reader.Next(pair[1], &body, &size));
            EXPECT_EQ(size, 1u);
            EXPECT_EQ(body[0], 'Q');
        }
        close(pair[0]);
        close(pair[1]);
    }
}

// A daemon from before requests were sent together: it refuses them as unknown, and the link
// then sends the same requests one by one, with the same results.
TEST(EmulatorDaemonOlderTest, RequestsTogetherFallBackToOneByOne) {
    TempDir run;
    chmod(run.path().c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.path());
    const std::optional<std::string> path = daemon::SocketPath();
    ASSERT_TRUE(path);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // Serves one connection: a claim, single control requests (an in request answers its
    // value in every byte), and nothing else.
    std::vector<uint8_t> ops;
    std::thread older([&] {
        const int fd = accept(listener, nullptr, nullptr);
        std::vector<uint8_t> body;
        while (daemon::ReadFrame(fd, body, 5000) && !body.empty()) {
            ops.push_back(body[0]);
            daemon::Unpacker in(body, 1);
            daemon::Packer answer;
            if (body[0] == uint8_t(daemon::Op::kClaim) || body[0] == uint8_t(daemon::Op::kRelease)) {
                answer.U32(kTransportOK);
            } else if (body[0] == uint8_t(daemon::Op::kControl)) {
                const uint8_t type = in.U8();
                in.U8();
                const uint16_t value = in.U16();
                in.U16();
                const uint16_t length = in.U16();
                answer.U32(kTransportOK);
                for (uint16_t i = 0; (type & 0x80) && i < length; ++i)
                    answer.U8(uint8_t(value));
            } else {
                answer.U32(kTransportBadArgument);
            }
            if (!daemon::WriteFrame(fd, answer.bytes))
                break;
        }
        close(fd);
    });
    {
        std::unique_ptr<DaemonLink> link = DaemonLink::Open(kDaemonVendor, kDaemonProduct);
        ASSERT_TRUE(link);
        uint8_t out = 7, first = 0, second[2] = {};
        const CommandBlock blocks[] = {{0x40, 0, 0x83, 0, 1, &out},
                                       {0xC0, 0, 0x84, 0, 1, &first},
                                       {0xC0, 0, 0x8E, 0x20, 2, second}};
        for (int round = 0; round < 2; ++round) {
            uint32_t done = 0;
            EXPECT_EQ(link->Controls(blocks, 3, &done), kTransportOK);
            EXPECT_EQ(done, 3u);
            EXPECT_EQ(first, 0x84);
            EXPECT_EQ(second[0], 0x8E);
            EXPECT_EQ(second[1], 0x8E);
            first = second[0] = second[1] = 0;
        }
    }
    older.join();
    close(listener);
    // Asked together once; refused, every request went on its own, the second round too.
    const std::vector<uint8_t> expected{1, 13, 3, 3, 3, 3, 3, 3, 2};
    EXPECT_EQ(ops, expected);
}

TEST(EmulatorDaemonAbsentTest, NoDaemonMeansNoScanner) {
    TempDir run;
    chmod(run.path().c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.path());
    EXPECT_EQ(daemon::Connection::Open(), nullptr);
    EXPECT_EQ(DaemonLink::Open(kDaemonVendor, kDaemonProduct), nullptr);
}

} // namespace
