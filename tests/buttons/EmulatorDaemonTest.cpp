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
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// One request on a raw connection and its answer: the status and the payload; the status is
// -1 when no answer came.
std::pair<int32_t, std::vector<uint8_t>> RawCall(int fd, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> answer;
    if (!daemon::WriteFrame(fd, body) || !daemon::ReadFrame(fd, answer, 5000) ||
        answer.size() < 4)
        return {-1, {}};
    return {int32_t(daemon::Unpacker(answer).U32()), {answer.begin() + 4, answer.end()}};
}

// A raw connection that named the protocol version 3.
int RawGreeted(const std::string& path) {
    const int fd = RawConnect(path);
    if (fd >= 0 && RawCall(fd, daemon::Packer().U8(14).U32(3).bytes).first != kTransportOK) {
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
        // Runs: u8 writes, u8 parts (1 confirm, 2 control read, 4 bulk read), the confirmation,
        // the writes, the closing read.
        {"run without writes", daemon::Packer().U8(15).U8(0).U8(0).bytes, kTransportBadArgument},
        {"run of more writes than allowed",
         daemon::Packer().U8(15).U8(uint8_t(kMaxCommands + 1)).U8(0).bytes,
         kTransportBadArgument},
        {"run with an unknown part", daemon::Packer().U8(15).U8(1).U8(8).bytes,
         kTransportBadArgument},
        {"run closed by two reads",
         daemon::Packer().U8(15).U8(1).U8(6).U8(0x40).U8(0).U16(0x83).U16(0).U16(0).U8(0xC0)
             .U8(0).U16(0x84).U16(0).U16(1).U32(4).bytes,
         kTransportBadArgument},
        {"run whose write reads",
         daemon::Packer().U8(15).U8(1).U8(0).U8(0xC0).U8(0).U16(0x8A).U16(0).U16(0).bytes,
         kTransportBadArgument},
        {"run whose confirmation writes",
         daemon::Packer().U8(15).U8(1).U8(1).U8(0x40).U8(0).U16(0x8E).U16(0x20).U8(1).U8(0x40)
             .U8(0).U16(0x83).U16(0).U16(0).bytes,
         kTransportBadArgument},
        {"run whose confirmation looks at no bit",
         daemon::Packer().U8(15).U8(1).U8(1).U8(0xC0).U8(0).U16(0x8E).U16(0x20).U8(0).U8(0x40)
             .U8(0).U16(0x83).U16(0).U16(0).bytes,
         kTransportBadArgument},
        {"run whose closing read writes",
         daemon::Packer().U8(15).U8(1).U8(2).U8(0x40).U8(0).U16(0x83).U16(0).U16(0).U8(0x40)
             .U8(0).U16(0x83).U16(0).U16(0).bytes,
         kTransportBadArgument},
        {"run with write data cut short",
         daemon::Packer().U8(15).U8(1).U8(0).U8(0x40).U8(0).U16(0x83).U16(0).U16(3).U8(1).bytes,
         kTransportBadArgument},
        {"run with bytes left over",
         daemon::Packer().U8(15).U8(1).U8(0).U8(0x40).U8(0).U16(0x83).U16(0).U16(0).U8(0).bytes,
         kTransportBadArgument},
        {"run with a huge bulk read",
         daemon::Packer().U8(15).U8(1).U8(4).U8(0x40).U8(0).U16(0x83).U16(0).U16(0)
             .U32(0xFFFFFFFF).bytes,
         kTransportBadArgument},
        {"run without a claim",
         daemon::Packer().U8(15).U8(1).U8(2).U8(0x40).U8(0).U16(0x83).U16(0).U16(1).U8(0x2C)
             .U8(0xC0).U8(0).U16(0x84).U16(0).U16(1).bytes,
         kTransportNoDevice},
        {"a second hello", daemon::Packer().U8(14).U32(3).bytes, kTransportBadArgument},
    };
    const int fd = RawGreeted(server_->path());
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
    const int big = RawGreeted(server_->path());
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

// A port of the chip that answers reads with a running count.
class CountingPort : public fv::emulator::BulkPort {
public:
    bool Write(std::span<const uint8_t>) override { return true; }
    bool Read(std::span<uint8_t> bytes) override {
        for (uint8_t& b : bytes)
            b = next++;
        return true;
    }
    uint8_t next = 0;
};

// One request as the scanner's trace shows it.
struct Seen {
    fv::emulator::TraceEntry::Kind kind;
    uint16_t value;
    fv::emulator::Result result;
    bool operator==(const Seen&) const = default;
};

// The same request with another outcome.
Seen Failed(Seen seen, fv::emulator::Result result) {
    seen.result = result;
    return seen;
}

// A run of writes and its closing read acts as the same requests one by one, up to the first
// write the scanner fails or does not confirm; in the scanner's own process and through the
// daemon alike, the scanner sees the same requests and the caller gets the same answer.
TEST_F(EmulatorDaemonTest, ARunStopsAtTheFirstWriteNotConfirmedOrFailed) {
    using fv::emulator::EmulatedScanner;
    using fv::emulator::FaultMoment;
    using fv::emulator::Result;
    using Kind = fv::emulator::TraceEntry::Kind;
    constexpr uint8_t kOut = 0x40, kIn = 0xC0;
    constexpr uint16_t kRegisterPort = 0x83, kRegisterRead = 0x84, kInterface = 0x8E,
                       kBulkSetup = 0x82;
    const Seen write{Kind::ControlOut, kRegisterPort, Result::Ok},
        confirm{Kind::ControlIn, kInterface, Result::Ok},
        setup{Kind::ControlOut, kBulkSetup, Result::Ok};
    enum class Closing { kRegister, kBulk, kRegisterUnconfirmed };
    struct Case {
        const char* what;
        Closing closing;
        std::function<void(EmulatedScanner&)> fault;
        int status;
        uint32_t confirmed;
        std::vector<Seen> seen;
        std::vector<uint8_t> read; // what the closing read leaves in its buffer
    };
    const Seen registerRead{Kind::ControlIn, kRegisterRead, Result::Ok},
        bulk{Kind::BulkIn, 0, Result::Ok};
    const std::vector<uint8_t> untouched(3, 0xEE);
    const auto none = [](EmulatedScanner&) {};
    const auto unplugAt = [](uint32_t n) {
        return [n](EmulatedScanner& s) { s.ScheduleUnplug(FaultMoment::AtRequest(n)); };
    };
    const Case cases[] = {
        {"the register written, selected and read", Closing::kRegister, none, kTransportOK, 2,
         {write, confirm, write, confirm, registerRead}, {0x5A, 0xEE, 0xEE}},
        {"a port announced and read", Closing::kBulk, none, kTransportOK, 2,
         {write, confirm, setup, confirm, bulk}, {0, 1, 2}},
        {"the first write not confirmed", Closing::kRegister,
         [](EmulatedScanner& s) { s.FailWriteConfirmations(1); }, kTransportOK, 0,
         {write, confirm}, untouched},
        {"no confirmation asked for", Closing::kRegisterUnconfirmed,
         [](EmulatedScanner& s) { s.FailWriteConfirmations(2); }, kTransportOK, 2,
         {write, write, registerRead}, {0x5A, 0xEE, 0xEE}},
        {"gone at the first write", Closing::kBulk, unplugAt(1), kTransportNoDevice, 0,
         {Failed(write, Result::NoDevice)}, untouched},
        {"gone at the second write", Closing::kRegister, unplugAt(3), kTransportNoDevice, 1,
         {write, confirm, Failed(write, Result::NoDevice)}, untouched},
        {"gone at the second confirmation", Closing::kRegister, unplugAt(4), kTransportNoDevice,
         1, {write, confirm, write, Failed(confirm, Result::NoDevice)}, untouched},
        {"gone at the read", Closing::kRegister, unplugAt(5), kTransportNoDevice, 2,
         {write, confirm, write, confirm, Failed(registerRead, Result::NoDevice)}, untouched},
        {"the bulk read failing", Closing::kBulk,
         [](EmulatedScanner& s) { s.FailBulkReads(1); }, kTransportIOError, 2,
         {write, confirm, setup, confirm, Failed(bulk, Result::IoError)}, untouched},
    };
    ScopedEnv backend("FV_USB_BACKEND", "emulator");
    for (const char* where : {"in process", "daemon"}) {
        const bool served = std::string_view(where) == "daemon";
        ScopedEnv daemonSetting("FV_EMULATOR", served ? std::optional<std::string>("daemon")
                                                      : std::nullopt);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(where) + ": " + c.what);
            const auto scanner = fv::emulator::EmulatorBus::Instance().Plug();
            scanner->WithChip([](fv::emulator::Chip& chip) {
                chip.AttachPort(0x24, std::make_shared<CountingPort>());
            });
            SScannerUSBDesc desc = MakeScannerUSBDesc(kDaemonVendor, kDaemonProduct);
            SScannerContext* context = OpenUSBScannerDriver(&desc);
            ASSERT_NE(context, nullptr);
            scanner->SetTracing(true);
            c.fault(*scanner);

            const bool bulkRead = c.closing == Closing::kBulk;
            uint8_t pair[2] = {0x2C, 0x5A}, select = 0x2C, port = 0x24;
            uint8_t announce[8] = {0, 0, 0x82, 0, 3, 0, 0, 0};
            CommandBlock writes[2] = {{kOut, 0, kRegisterPort, 0, 2, pair},
                                      {kOut, 0, kRegisterPort, 0, 1, &select}};
            if (bulkRead) {
                writes[0] = {kOut, 0, kRegisterPort, 0, 1, &port};
                writes[1] = {kOut, 0, kBulkSetup, 0, 8, announce};
            }
            uint8_t confirmation = 0xEE;
            CommandBlock confirmBlock{kIn, 0, kInterface, 0x20, 1, &confirmation};
            std::vector<uint8_t> read(3, 0xEE);
            CommandBlock readBlock{kIn, 0, kRegisterRead, 0, 1, read.data()};
            CommandRun run{writes,
                           2,
                           c.closing == Closing::kRegisterUnconfirmed ? nullptr : &confirmBlock,
                           0x01,
                           bulkRead ? nullptr : &readBlock,
                           bulkRead ? read.data() : nullptr,
                           bulkRead ? 3u : 0u,
                           99};
            EXPECT_EQ(SendRun(context, &run), c.status);
            EXPECT_EQ(run.confirmed, c.confirmed);
            EXPECT_EQ(read, c.read);
            std::vector<Seen> seen;
            for (const auto& e : scanner->TakeTrace())
                seen.push_back({e.kind, e.kind == Kind::BulkIn ? uint16_t(0) : e.value, e.result});
            EXPECT_EQ(seen, c.seen);
            EXPECT_EQ(CloseUSBScannerDriver(context), kTransportOK);
        }
    }
}

// A posted write's failure reaches its writer at the write itself (in process) or, over the
// daemon, at the next request that reads, with the same status; either way nothing sent after
// the failed write reaches the scanner, and the link works on once the failure was told.
TEST_F(EmulatorDaemonTest, APostedWriteFailsAtTheWriteOrAtTheNextReadAndStopsWhatFollows) {
    using fv::emulator::EmulatedScanner;
    using fv::emulator::FaultMoment;
    using fv::emulator::Result;
    using Kind = fv::emulator::TraceEntry::Kind;
    constexpr uint8_t kOut = 0x40, kIn = 0xC0;
    constexpr uint16_t kRegisterPort = 0x83, kRegisterRead = 0x84, kChipStatus = 0x86,
                       kInterface = 0x8E;
    constexpr uint8_t kRegister = 0x2C, kBefore = 0x11, kPosted = 0x5A;
    const Seen write{Kind::ControlOut, kRegisterPort, Result::Ok},
        confirm{Kind::ControlIn, kInterface, Result::Ok},
        select{Kind::ControlOut, kRegisterPort, Result::Ok},
        read{Kind::ControlIn, kRegisterRead, Result::Ok};
    struct Case {
        const char* what;
        std::function<void(EmulatedScanner&)> fault;
        bool refusedFirst; // the first of the two writes is one the scanner refuses
        int status;        // the first failure the writer sees (kTransportOK: none)
        std::vector<Seen> seen; // what reaches the scanner before the read
        uint8_t value;          // the register's value read after the failure was told
    };
    const auto none = [](EmulatedScanner&) {};
    const Seen refused{Kind::ControlOut, kChipStatus, Result::Stall};
    const Case cases[] = {
        {"both confirmed at once", none, false, kTransportOK,
         {write, confirm, write, confirm}, kPosted},
        {"the first confirmed at its third round",
         [](EmulatedScanner& s) { s.FailWriteConfirmations(2); }, false, kTransportOK,
         {write, confirm, write, confirm, write, confirm, write, confirm}, kPosted},
        {"the first never confirmed",
         [](EmulatedScanner& s) { s.FailWriteConfirmations(3); }, false, kTransportNotConfirmed,
         {write, confirm, write, confirm, write, confirm}, kBefore},
        {"the first refused", none, true, kTransportStall, {refused}, kBefore},
        {"the scanner gone at the second write's confirmation",
         [](EmulatedScanner& s) { s.ScheduleUnplug(FaultMoment::AtRequest(4)); }, false,
         kTransportNoDevice, {write, confirm, write, Failed(confirm, Result::NoDevice)}, 0},
    };
    ScopedEnv backend("FV_USB_BACKEND", "emulator");
    for (const char* where : {"in process", "daemon"}) {
        const bool served = std::string_view(where) == "daemon";
        ScopedEnv daemonSetting("FV_EMULATOR", served ? std::optional<std::string>("daemon")
                                                      : std::nullopt);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(where) + ": " + c.what);
            const auto scanner = fv::emulator::EmulatorBus::Instance().Plug();
            SScannerUSBDesc desc = MakeScannerUSBDesc(kDaemonVendor, kDaemonProduct);
            SScannerContext* context = OpenUSBScannerDriver(&desc);
            ASSERT_NE(context, nullptr);
            uint8_t before[2] = {kRegister, kBefore};
            CommandBlock setBefore{kOut, 0, kRegisterPort, 0, 2, before};
            ASSERT_EQ(SendCommand(context, &setBefore), kTransportOK);
            scanner->SetTracing(true);
            c.fault(*scanner);

            // Two posted writes, as a driver sends them: the second only when the first did
            // not fail.
            uint8_t first[2] = {0x2D, 0x01}, second[2] = {kRegister, kPosted}, chip = 0;
            PostedWrite posts[2] = {{{kOut, 0, kRegisterPort, 0, 2, first},
                                     {kIn, 0, kInterface, 0x20, 1, nullptr},
                                     0x01,
                                     3},
                                    {{kOut, 0, kRegisterPort, 0, 2, second},
                                     {kIn, 0, kInterface, 0x20, 1, nullptr},
                                     0x01,
                                     3}};
            if (c.refusedFirst)
                posts[0].write = {kOut, 0, kChipStatus, 0, 1, &chip};
            int seenAt = kTransportOK;
            for (const PostedWrite& post : posts) {
                seenAt = SendPosted(context, &post);
                if (seenAt != kTransportOK)
                    break;
            }
            // Then a read: the register, selected and read in one run.
            uint8_t reg = kRegister, value = 0xEE, confirmation = 0;
            CommandBlock selection{kOut, 0, kRegisterPort, 0, 1, &reg};
            CommandBlock confirmBlock{kIn, 0, kInterface, 0x20, 1, &confirmation};
            CommandBlock readBlock{kIn, 0, kRegisterRead, 0, 1, &value};
            const auto readRegister = [&] {
                value = 0xEE;
                CommandRun run{&selection, 1, &confirmBlock, 0x01, &readBlock, nullptr, 0, 0};
                return SendRun(context, &run);
            };
            const int readStatus = readRegister();
            if (served) {
                EXPECT_EQ(seenAt, kTransportOK);
                EXPECT_EQ(readStatus, c.status);
            } else {
                EXPECT_EQ(seenAt, c.status);
                EXPECT_EQ(readStatus, c.status == kTransportNoDevice ? kTransportNoDevice
                                                                     : kTransportOK);
            }
            std::vector<Seen> seen;
            for (const auto& e : scanner->TakeTrace())
                seen.push_back({e.kind, e.value, e.result});
            std::vector<Seen> expected = c.seen;
            // The read reaches the scanner unless a failure told over the daemon took its place.
            if (served ? c.status == kTransportOK : c.status != kTransportNoDevice)
                expected.insert(expected.end(), {select, confirm, read});
            else if (!served)
                expected.push_back(Failed(select, Result::NoDevice));
            EXPECT_EQ(seen, expected);
            // Once told, the failure is over: the next read goes.
            if (c.status != kTransportNoDevice) {
                if (served && c.status != kTransportOK)
                    EXPECT_EQ(readRegister(), kTransportOK);
                EXPECT_EQ(value, c.value);
            }
            EXPECT_EQ(CloseUSBScannerDriver(context), kTransportOK);
        }
    }
}

// Runs the transport cannot carry out are refused before anything reaches the scanner.
TEST_F(EmulatorDaemonTest, AnImpossibleRunSendsNothing) {
    ScopedEnv backend("FV_USB_BACKEND", "emulator");
    ScopedEnv daemonSetting("FV_EMULATOR", "daemon");
    const auto scanner = fv::emulator::EmulatorBus::Instance().Device();
    SScannerUSBDesc desc = MakeScannerUSBDesc(kDaemonVendor, kDaemonProduct);
    SScannerContext* context = OpenUSBScannerDriver(&desc);
    ASSERT_NE(context, nullptr);
    scanner->SetTracing(true);
    uint8_t byte = 0, buffer[4] = {};
    CommandBlock writes[kMaxCommands + 1];
    for (CommandBlock& w : writes)
        w = {0x40, 0, 0x83, 0, 1, &byte};
    CommandBlock in{0xC0, 0, 0x84, 0, 1, &byte}, wide{0xC0, 0, 0x8E, 0x20, 2, buffer};
    CommandBlock noData{0x40, 0, 0x83, 0, 1, nullptr};
    struct Case {
        const char* what;
        CommandRun run;
    };
    const Case cases[] = {
        {"no writes", {writes, 0, nullptr, 0, nullptr, nullptr, 0, 0}},
        {"too many writes", {writes, kMaxCommands + 1, nullptr, 0, nullptr, nullptr, 0, 0}},
        {"a write that reads", {&in, 1, nullptr, 0, nullptr, nullptr, 0, 0}},
        {"a write without its data", {&noData, 1, nullptr, 0, nullptr, nullptr, 0, 0}},
        {"a confirmation that writes", {writes, 1, &writes[1], 1, nullptr, nullptr, 0, 0}},
        {"a confirmation of two bytes", {writes, 1, &wide, 1, nullptr, nullptr, 0, 0}},
        {"a confirmation of no bit", {writes, 1, &in, 0, nullptr, nullptr, 0, 0}},
        {"a closing read that writes", {writes, 1, nullptr, 0, &writes[1], nullptr, 0, 0}},
        {"two closing reads", {writes, 1, nullptr, 0, &in, buffer, 4, 0}},
        {"a bulk read without a buffer", {writes, 1, nullptr, 0, nullptr, nullptr, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandRun run = c.run;
        EXPECT_EQ(SendRun(context, &run), kTransportBadArgument);
    }
    EXPECT_EQ(SendRun(context, nullptr), kTransportBadArgument);
    EXPECT_TRUE(scanner->TakeTrace().empty());
    EXPECT_EQ(CloseUSBScannerDriver(context), kTransportOK);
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

// A client of another protocol version, or one from before versions that begins with any other
// request, is answered with the daemon's version and its connection closed; the scanner stays
// free. Quitting needs no version.
TEST_F(EmulatorDaemonTest, ClientsOfAnotherVersionAreRefusedWithTheDaemonsVersion) {
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
    };
    const Case cases[] = {
        {"a claim from before versions",
         daemon::Packer().U8(1).U16(kDaemonVendor).U16(kDaemonProduct).bytes},
        {"a watch from before versions", {10}},
        {"the first version", daemon::Packer().U8(14).U32(1).bytes},
        {"the version before posted writes", daemon::Packer().U8(14).U32(2).bytes},
        {"a newer version", daemon::Packer().U8(14).U32(4).bytes},
        {"a hello without its version", {14}},
        {"a hello with more than its version", daemon::Packer().U8(14).U32(3).U8(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = RawConnect(server_->path());
        ASSERT_GE(fd, 0);
        const auto [status, payload] = RawCall(fd, c.first);
        EXPECT_EQ(status, kTransportBadArgument);
        EXPECT_EQ(payload, daemon::Packer().U32(3).bytes);
        EXPECT_TRUE(ClosedByServer(fd, 5000));
        close(fd);
        EXPECT_FALSE(State().claimed);
    }
    const int fd = RawConnect(server_->path());
    EXPECT_EQ(RawCall(fd, {uint8_t(daemon::Op::kQuit)}).first, kTransportOK);
    close(fd);
    thread_.join(); // the daemon ended
    server_.reset();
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
    constexpr int kWait = 5000;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Frame "AB", frame "" and the first three bytes of frame "XYZ", in one write.
    const uint8_t first[] = {2, 0, 0, 0, 'A', 'B', 0, 0, 0, 0, 3, 0, 0};
    ASSERT_EQ(write(pair[0], first, sizeof first), ssize_t(sizeof first));
    daemon::FrameReader reader;
    const uint8_t* body = nullptr;
    size_t size = 0;
    ASSERT_TRUE(reader.Next(pair[1], &body, &size, kWait));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), size), "AB");
    EXPECT_TRUE(reader.HasFrame());
    ASSERT_TRUE(reader.Next(pair[1], &body, &size, kWait));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(reader.HasFrame());
    const uint8_t rest[] = {0, 'X', 'Y', 'Z'};
    ASSERT_EQ(write(pair[0], rest, sizeof rest), ssize_t(sizeof rest));
    ASSERT_TRUE(reader.Next(pair[1], &body, &size, kWait));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), size), "XYZ");
    close(pair[0]);
    close(pair[1]);

    // A frame of two parts larger than the socket takes at once (sent in several calls) and
    // larger than the reader's first buffer.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const uint8_t head[] = {0x11, 0x22, 0x33};
    std::vector<uint8_t> tail(300'001);
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = uint8_t(i * 7 + i / 251);
    bool sent = false;
    std::thread writer(
        [&] { sent = daemon::WriteFrame(pair[0], head, sizeof head, tail.data(), tail.size()); });
    ASSERT_TRUE(reader.Next(pair[1], &body, &size, kWait));
    writer.join();
    EXPECT_TRUE(sent);
    ASSERT_EQ(size, sizeof head + tail.size());
    EXPECT_EQ(std::memcmp(body, head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(body + sizeof head, tail.data(), tail.size()), 0);
    close(pair[0]);
    close(pair[1]);
}

// A peer that sends nothing within the wait's limit is silent and may be read again; one
// that stops inside a frame, closes, or announces too long a frame is not.
TEST(EmulatorDaemonFrameTest, ReaderTellsSilenceFromBreakage) {
    constexpr int kWait = 50;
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
        if (!c.sent.empty())
            ASSERT_EQ(write(pair[0], c.sent.data(), c.sent.size()), ssize_t(c.sent.size()));
        if (c.close)
            shutdown(pair[0], SHUT_WR);
        daemon::FrameReader reader;
        const uint8_t* body = nullptr;
        size_t size = 0;
        EXPECT_FALSE(reader.Next(pair[1], &body, &size, kWait));
        EXPECT_EQ(reader.Silent(), c.silent);
        if (c.silent) {
            // Still of use: a frame that comes later is read whole.
            const uint8_t frame[] = {1, 0, 0, 0, 'Q'};
            ASSERT_EQ(write(pair[0], frame, sizeof frame), ssize_t(sizeof frame));
            ASSERT_TRUE(reader.Next(pair[1], &body, &size, kWait));
            EXPECT_EQ(size, 1u);
            EXPECT_EQ(body[0], 'Q');
        }
        close(pair[0]);
        close(pair[1]);
    }
}

// `fvemu` run as a process of its own with `args`: its exit status.
int Fvemu(std::vector<const char*> args) {
    args.insert(args.begin(), FV_EMULATOR_DAEMON);
    args.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, args[0], &quiet, nullptr,
                                    const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A daemon of another build on the socket, one connection after the other until one asks it to
// quit: it answers quit, and everything else as `answer` says. It keeps the ops it was sent.
class OtherDaemon {
public:
    explicit OtherDaemon(std::function<std::vector<uint8_t>(uint8_t op)> answer)
        : answer_(std::move(answer)) {
        chmod(run_.path().c_str(), 0700);
        const std::optional<std::string> path = daemon::SocketPath();
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
        bound_ = bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(listener_, 4) == 0;
        thread_ = std::thread([this] { Serve(); });
    }
    ~OtherDaemon() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    bool bound() const { return bound_; }
    std::vector<uint8_t> Ops() {
        std::lock_guard<std::mutex> guard(lock_);
        return ops_;
    }

private:
    void Serve() {
        for (bool quit = false; !quit;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::vector<uint8_t> body;
            while (!quit && daemon::ReadFrame(fd, body, 5000) && !body.empty()) {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    ops_.push_back(body[0]);
                }
                quit = body[0] == uint8_t(daemon::Op::kQuit);
                if (!daemon::WriteFrame(fd, quit ? daemon::Packer().U32(kTransportOK).bytes
                                                 : answer_(body[0])))
                    break;
            }
            close(fd);
        }
    }

    TempDir run_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", run_.path()};
    std::function<std::vector<uint8_t>(uint8_t)> answer_;
    int listener_ = -1;
    bool bound_ = false;
    std::mutex lock_;
    std::vector<uint8_t> ops_;
    std::thread thread_;
};

// A daemon of an older or newer build is given up, with the reason, and never claimed; yet
// this build's fvemu ends it.
TEST(EmulatorDaemonOtherBuildTest, ADaemonOfAnotherVersionIsRefusedAndCanBeEnded) {
    struct Case {
        const char* what;
        std::vector<uint8_t> answer; // to every request but quit
        const char* reason;
    };
    const Case cases[] = {
        // Before versions, a hello was a request like any unknown one.
        {"from before versions", daemon::Packer().U32(kTransportBadArgument).bytes,
         "from before protocol versions"},
        {"the version before posted writes",
         daemon::Packer().U32(kTransportBadArgument).U32(2).bytes,
         "speaks protocol version 2, this program version 3"},
        {"a newer version", daemon::Packer().U32(kTransportBadArgument).U32(4).bytes,
         "speaks protocol version 4, this program version 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherDaemon other([&](uint8_t) { return c.answer; });
        ASSERT_TRUE(other.bound());
        std::string refusal;
        EXPECT_EQ(daemon::Connection::Open(&refusal), nullptr);
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("fvemu quit"), std::string::npos) << refusal;
        int status = kTransportOK;
        EXPECT_EQ(DaemonLink::Open(kDaemonVendor, kDaemonProduct, &status), nullptr);
        EXPECT_EQ(status, kTransportNoDevice);
        EXPECT_NE(Fvemu({"state"}), 0);
        EXPECT_EQ(Fvemu({"quit"}), 0);
        // Each connection said hello and went; nothing was claimed; quit came without a hello.
        EXPECT_EQ(other.Ops(), (std::vector<uint8_t>{14, 14, 14, 12}));
    }
}

TEST(EmulatorDaemonAbsentTest, NoDaemonMeansNoScanner) {
    TempDir run;
    chmod(run.path().c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.path());
    EXPECT_EQ(daemon::Connection::Open(), nullptr);
    EXPECT_EQ(DaemonLink::Open(kDaemonVendor, kDaemonProduct), nullptr);
}

} // namespace
