/*
 * Drives the USB layer against the emulated scanner: loading the transport, finding and closing
 * the scanner, control writes, block transfers and register access, and lastly the delay in ticks.
 * Most tests open a link, call one USBIF function and compare its result with the trace, the
 * emulator's record of what went over the wire. The link lives in globals such as gScannerHandle,
 * gBundleRef and USB_Version, so the fixture closes it and resets the version after each test.
 * Several tests unplug the scanner to see how the calls fail.
 */
#include "driver/usb/USBIF.h"
#include "driver/usb/USBIFCommandSet.h"

#include "DriverTestSupport.h"
#include "toolbox/Timer.h"

#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>

using fv::emulator::EmulatedScanner;
using fv::emulator::LinkSpeed;
using fv::emulator::TraceEntry;
namespace fs = std::filesystem;

namespace {

class USBIFTest : public fv::test::EmulatedScannerTest {
protected:
    void TearDown() override {
        // Closes while the emulated scanner still exists, and also runs after tests that have
        // closed the link themselves.
        USBIF_CloseScanner();
        USB_Version = 0;
        EmulatedScannerTest::TearDown();
    }

    void Open(LinkSpeed speed = LinkSpeed::Usb20) {
        // The speed has to be in place before the scanner is found and the link opened.
        scanner->SetLinkSpeed(speed);
        ASSERT_TRUE(USBIF_FindScanner(transport.c_str()));
        // Reading the trace empties it, so a test sees only what it sends itself.
        Trace();
    }
};

// A port that keeps what the host writes and answers reads with a running counter.
class RecordingPort : public fv::emulator::BulkPort {
public:
    bool Write(std::span<const uint8_t> bytes) override {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool Read(std::span<uint8_t> bytes) override {
        // The counter wraps from 255 to 0 and runs on from one read to the next, so lost or
        // repeated bytes show up.
        for (uint8_t& b : bytes)
            b = next++;
        return true;
    }
    std::vector<uint8_t> written;
    uint8_t next = 0;
};

// The bulk transfers of a trace as {set-up length, transfer length} pairs.
std::vector<std::pair<uint32_t, uint32_t>> Pieces(const std::vector<TraceEntry>& trace) {
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    uint32_t announced = 0;
    for (const TraceEntry& e : trace) {
        // The length is in bytes 4 to 7, lowest first: 65280 arrives as 00 FF 00 00. It stays in
        // force until the next set-up, so a last piece of 1 byte sent without a set-up of its own
        // would show as {65280, 1} instead of {1, 1}.
        if (e.kind == TraceEntry::Kind::ControlOut && e.value == kUsbCmdBulkSetup)
            announced = e.data[4] | (e.data[5] << 8) | (e.data[6] << 16) | (e.data[7] << 24);
        if (e.kind == TraceEntry::Kind::BulkOut || e.kind == TraceEntry::Kind::BulkIn)
            pieces.emplace_back(announced, e.length);
    }
    return pieces;
}

} // namespace

TEST_F(USBIFTest, TransportIsLoadedOnlyFromItsFixedDirectory) {
    fv::test::TempDir temp;
    // A complete bundle, so that only its place can be the reason for the refusal.
    fs::copy(transport, temp / "QVLR7731_Driver.bundle", fs::copy_options::recursive);
    // A bundle inside the trusted directory that everyone may change.
    const std::string open = fs::path(transport).parent_path() / "Open.bundle";
    // Clears away what an interrupted run may have left beside the real transport.
    fs::remove_all(open);
    fs::copy(transport, open, fs::copy_options::recursive);
    ::chmod((open + "/Contents/Linux").c_str(), 0777);

    // Names the genuine bundle, yet is refused for being relative.
    const std::string relative = fs::relative(transport, fs::current_path());
    const std::string outside = temp / "QVLR7731_Driver.bundle";
    const std::string missing = fs::path(transport).parent_path() / "Missing.bundle";
    const char* refused[] = {
        nullptr, "", relative.c_str(), outside.c_str(), missing.c_str(), open.c_str(), "/usr/lib",
    };
    for (const char* path : refused) {
        EXPECT_FALSE(load_driver(path)) << (path ? path : "(null)");
        // A refusal must leave no half-loaded state: bundle and handle stay null after each path.
        EXPECT_EQ(gBundleURL, nullptr);
        EXPECT_EQ(gBundleRef, nullptr);
        EXPECT_FALSE(USBIF_FindScanner(path));
        EXPECT_EQ(gScannerHandle, nullptr);
    }
    fs::remove_all(open);
    EXPECT_TRUE(Trace().empty()); // the scanner heard nothing

    // The same bundle with a trailing slash is accepted.
    ASSERT_TRUE(load_driver((transport + "/").c_str()));
    EXPECT_NE(mPfnSendWrite, nullptr);
    unload_driver();
    EXPECT_EQ(gBundleRef, nullptr);
    EXPECT_EQ(mPfnSendCommand, nullptr);
    unload_driver(); // nothing left to release
    EXPECT_EQ(gBundleURL, nullptr);
}

TEST_F(USBIFTest, FindOpensTheScannerAndANewFindReplacesTheLink) {
    ASSERT_TRUE(USBIF_FindScanner(transport.c_str()));
    SScannerContext* first = gScannerHandle;
    ASSERT_NE(first, nullptr);
    // Called without a close in between. As the scanner can be claimed only once, this succeeds
    // only if the first link was given up.
    EXPECT_TRUE(USBIF_FindScanner(transport.c_str())); // the scanner is claimed only once
    USBIF_CloseScanner();
    EXPECT_EQ(gScannerHandle, nullptr);
    EXPECT_FALSE(fv::emulator::EmulatorBus::Instance().IsClaimed());

    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE(USBIF_FindScanner(transport.c_str()));
    // With no scanner to be found, the transport loaded for the search is released too.
    EXPECT_EQ(gBundleRef, nullptr);
}

// A search for the scanner closes what it found and the open that follows finds it again: the
// transport's code stays mapped in between instead of being loaded anew, and the link still
// goes with each close.
TEST_F(USBIFTest, TheTransportStaysLoadedFromOneFindToTheNext) {
    const std::string executable = transport + "/Contents/Linux/QVLR7731_Driver.so";
    auto mapped = [&] {
        // RTLD_NOLOAD returns a handle only if the library is already mapped. That handle counts
        // as a reference, so it is closed again; otherwise the probe itself would keep the library
        // mapped.
        void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    ASSERT_TRUE(USBIF_FindScanner(transport.c_str()));
    USBIF_CloseScanner();
    EXPECT_EQ(gBundleRef, nullptr);
    EXPECT_FALSE(fv::emulator::EmulatorBus::Instance().IsClaimed());
    EXPECT_TRUE(mapped());
    ASSERT_TRUE(USBIF_FindScanner(transport.c_str()));
    EXPECT_TRUE(fv::emulator::EmulatorBus::Instance().IsClaimed());
}

TEST_F(USBIFTest, ControlWritesAreConfirmedOnlyOnUsb20) {
    struct Case {
        LinkSpeed speed;
        uint8_t version;
        uint32_t unconfirmed;
        int result;
        size_t writes;
        size_t statusReads;
    };
    // On USB 2.0 each write is followed by a status read, and a write that is not confirmed is
    // sent again: three failures make four writes and four reads. After ten attempts the call
    // gives up with kUsbNotConfirmed. On USB 1.1 nothing is read back, so failing confirmations go
    // unnoticed.
    const Case cases[] = {
        {LinkSpeed::Usb11, 1, 0, 0, 1, 0},
        {LinkSpeed::Usb11, 1, EmulatedScanner::kAlways, 0, 1, 0},
        {LinkSpeed::Usb20, 2, 0, 0, 1, 1},
        {LinkSpeed::Usb20, 0, 0, 0, 1, 1}, // link type not yet known
        {LinkSpeed::Usb20, 2, 3, 0, 4, 4},
        {LinkSpeed::Usb20, 2, EmulatedScanner::kAlways, kUsbNotConfirmed, 10, 10},
    };
    for (const Case& c : cases) {
        Open(c.speed);
        // Set after Open, so that the value of the case counts, whatever opening left there.
        USB_Version = c.version;
        scanner->FailWriteConfirmations(c.unconfirmed);
        uint8_t pair[2] = {0x10, 0x42};
        EXPECT_EQ(_UsbControl(kUsbCmdRegister, 0, 2, pair), c.result);
        auto trace = Trace();
        EXPECT_EQ(Count(trace, TraceEntry::Kind::ControlOut), c.writes);
        EXPECT_EQ(Count(trace, TraceEntry::Kind::ControlIn, kUsbCmdInterface), c.statusReads);
        // Holds in the unconfirmed case too: the chip took the write, only the confirmation
        // failed.
        EXPECT_EQ(Register(0x10), 0x42);
        USBIF_CloseScanner();
    }
}

TEST_F(USBIFTest, WithoutALinkNothingIsSentAndNothingSucceeds) {
    uint8_t byte = 0xAB;
    // The two layers report differently: _UsbStatus and _UsbControl return 0 for success, the
    // USBIF_ functions 0 for failure.
    EXPECT_EQ(_UsbStatus(kUsbCmdInterface, 0, 1, &byte), kUsbNoLink);
    EXPECT_EQ(byte, 0); // no stale value left behind
    EXPECT_EQ(_UsbControl(kUsbCmdRegister, 0, 1, &byte), kUsbNoLink);
    EXPECT_EQ(USBIF_ReadRegisterData(0x10, &byte), 0u);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(USBIFTest, FailedStatusReadLeavesZeros) {
    Open();
    // Unplugged after opening, so the link still exists and it is the transfer that fails.
    fv::emulator::EmulatorBus::Instance().Unplug();
    uint8_t byte = 0xAB;
    EXPECT_NE(_UsbStatus(kUsbCmdInterface, 0x20, 1, &byte), 0);
    EXPECT_EQ(byte, 0);
}

TEST_F(USBIFTest, BlockTransfersAreCutIn65280BytePieces) {
    auto port = std::make_shared<RecordingPort>();
    // The port takes the place of the chip's data register and is shared, so the test can look at
    // it between transfers.
    scanner->WithChip([&](fv::emulator::Chip& c) { c.AttachPort(0x24, port); });
    Open();
    struct Case {
        uint32_t length;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
    };
    // 130561 is two full pieces of 65280 and 1 byte over. An exact multiple must not be followed
    // by an empty piece.
    const Case cases[] = {
        {65280, {{65280, 65280}}},
        {65281, {{65280, 65280}, {1, 1}}},
        {130561, {{65280, 65280}, {65280, 65280}, {1, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.length);
        // 65280 is no multiple of 251, so the second piece starts with 20 and not 0; a piece sent
        // twice or from the wrong offset would differ.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i % 251);
        port->written.clear();
        ASSERT_TRUE(USBIF_BlockDataWrite(data.data(), c.length));
        EXPECT_EQ(Pieces(Trace()), c.pieces) << c.length;
        EXPECT_EQ(port->written, data);

        port->next = 0;
        std::vector<uint8_t> back(c.length);
        ASSERT_TRUE(USBIF_BlockDataRead(back.data(), c.length));
        EXPECT_EQ(Pieces(Trace()), c.pieces) << c.length;
        // The last byte of the first piece: 65279 modulo 256 is 255.
        EXPECT_EQ(back[65279], uint8_t(65279));
    }
    // One failed read makes the call fail: this layer does not try again.
    scanner->FailBulkReads(1);
    std::vector<uint8_t> back(10);
    EXPECT_FALSE(USBIF_BlockDataRead(back.data(), 10));
    EXPECT_FALSE(USBIF_BlockDataWrite(nullptr, 10));
}

TEST_F(USBIFTest, OlderCommandSetReachesTheChip) {
    Open(LinkSpeed::Usb11);
    ASSERT_TRUE(USBIF_WriteRegisterData(0x2C, 0x77));
    uint8_t value = 0;
    ASSERT_TRUE(USBIF_ReadRegisterData(0x2C, &value));
    EXPECT_EQ(value, 0x77);
    EXPECT_TRUE(USBIF_WriteUSBRegister(0x10, 0xD4));
    EXPECT_EQ(scanner->WithChip([](auto& c) { return c.UsbRegister(0x10); }), 0xD4);
    EXPECT_TRUE(USBIF_SetSDRamStartAddress(0x123456));
    EXPECT_EQ(Register(0x21), 0x56); // the last of the three bytes
    uint8_t bytes[2] = {1, 2};
    EXPECT_TRUE(USBIF_WriteMultiByteData(0x60, bytes, 2));
    // Both bytes go to register 0x60 in turn, so the second remains; spread over two registers, it
    // would hold 1.
    EXPECT_EQ(Register(0x60), 2);
    EXPECT_EQ(USBIF_GetConnectionType(), 1);
    EXPECT_EQ(USBIF_GLGpioRead(), 0x0F); // four released buttons read high
    fv::emulator::EmulatorBus::Instance().Unplug();
    // -1 cannot be mistaken for a reading of the buttons, where 0 would be a possible pattern.
    EXPECT_EQ(USBIF_GLGpioRead(), -1);
    EXPECT_EQ(USBIF_GetConnectionType(), 0);
}

TEST(DelayMiniSecond, WaitsWholeTicksOnTheSharedClock) {
    fv::clock::ScopedSimulatedTime time(0);
    for (uint32_t ms : {0u, 1u, 17u, 1000u}) {
        UInt32 start = TickCount();
        delay_mini_second(ms);
        UInt32 elapsed = TickCount() - start;
        // A tick is taken as 16.66 ms, and the wait may run over by at most one. So 17 ms needs
        // two ticks (33.32 ms), and 1000 ms needs 61 (1016.26 ms), since 60 give only 999.6.
        EXPECT_GE(elapsed * 16.66, double(ms)) << ms;
        EXPECT_LE(elapsed * 16.66, double(ms) + 17) << ms;
    }
}
