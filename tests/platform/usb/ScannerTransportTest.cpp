/*
 * Exercises opening, commands, bulk transfers and closing of the scanner's USB transport, mostly
 * against an emulated scanner on a bus shared by the whole process. FV_USB_BACKEND chooses between
 * that bus and libusb, so it must be set before a link is opened. A failed open gives a null
 * pointer with the cause in errno, while the other operations return a status. The last tests use
 * the libusb side, without needing a scanner.
 */
#include "usb/LibusbLink.h"
#include "usb/ScannerTransport.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <cerrno>
#include <vector>

using fv::emulator::EmulatedScanner;
using fv::emulator::EmulatorBus;
using namespace fv::usb;

namespace {

// The libusb cases open with these same ids, so an open that wrongly reached the emulator would
// succeed and be noticed.
const SScannerUSBDesc kScanner =
    MakeScannerUSBDesc(EmulatedScanner::kVendorId, EmulatedScanner::kProductId);

// Closes the link even when an ASSERT leaves the test early; otherwise its claim would outlive the
// test and the next open would find the scanner busy.
struct ContextCloser {
    void operator()(SScannerContext* c) const { CloseUSBScannerDriver(c); }
};
using Context = std::unique_ptr<SScannerContext, ContextCloser>;

// The backend member is set when the fixture is constructed, before SetUp and the test body. Links
// held by a test body are closed before TearDown runs.
class EmulatorTransportTest : public ::testing::Test {
protected:
    void SetUp() override { device = EmulatorBus::Instance().Plug(); }
    // A test may end with the bus unplugged, and the bus outlives the fixture, so a scanner is
    // plugged in again for whatever runs next.
    void TearDown() override { EmulatorBus::Instance().Plug(); }

    fv::test::ScopedEnv backend{"FV_USB_BACKEND", "emulator"};
    std::shared_ptr<EmulatedScanner> device;
};

// Bit 7 of type gives the direction: 0x40 sends data and 0xC0 fills it, which is why data is not
// const. Its size is the transfer length, so it must be sized before a read; the length has 16
// bits, and 65536 bytes would wrap to 0.
int Command(SScannerContext* c, uint8_t type, uint16_t value, std::vector<uint8_t>& data,
            uint16_t index = 0) {
    CommandBlock block{type, 0, value, index, uint16_t(data.size()), data.data()};
    return SendCommand(c, &block);
}

} // namespace

// The four id bytes all differ, so swapped bytes or swapped ids would show. 0xABCD also has its
// top bit set, which would expose a signed reading.
TEST(ScannerUSBDesc, HoldsTheIdsAtTheirOffsets) {
    SScannerUSBDesc desc = MakeScannerUSBDesc(0x1234, 0xABCD);
    EXPECT_EQ(sizeof desc, 36u);
    EXPECT_EQ(DescriptorVendorId(desc), 0x1234);
    EXPECT_EQ(DescriptorProductId(desc), 0xABCD);
    for (size_t i : {0, 1, 2, 3, 8, 35})
        EXPECT_EQ(desc.bytes[i], 0) << i;
}

TEST_F(EmulatorTransportTest, RegisterRoundTripAndBulkDataThroughTheFiveOperations) {
    Context link(OpenUSBScannerDriver(&kScanner));
    ASSERT_NE(link, nullptr);

    // A register number followed by the value to store in it.
    std::vector<uint8_t> pair{0x2C, 0x5A};
    ASSERT_EQ(Command(link.get(), 0x40, 0x83, pair), kTransportOK);
    // A lone register number stores nothing; it selects the register that the 0x84 command then
    // reads. The value starts at 0, so 0x5A can only have come from the scanner.
    std::vector<uint8_t> select{0x2C};
    std::vector<uint8_t> value{0};
    ASSERT_EQ(Command(link.get(), 0x40, 0x83, select), kTransportOK);
    ASSERT_EQ(Command(link.get(), 0xC0, 0x84, value), kTransportOK);
    EXPECT_EQ(value[0], 0x5A);

    // Write four bytes into buffer memory (padded to a packet), then read them back.
    std::vector<uint8_t> port{0x3C};
    // Announces the bulk transfer that follows: byte 0 is 1 for the write and 0 for the read, and
    // byte 4 holds the count of four. It must be sent before each SendWrite or SendRead.
    std::vector<uint8_t> setup{1, 0, 0x82, 0, 4, 0, 0, 0};
    std::vector<uint8_t> packet(512, 0);
    packet[0] = 1, packet[1] = 2, packet[2] = 3, packet[3] = 4;
    ASSERT_EQ(Command(link.get(), 0x40, 0x83, port), kTransportOK);
    ASSERT_EQ(Command(link.get(), 0x40, 0x82, setup), kTransportOK);
    ASSERT_EQ(SendWrite(link.get(), packet.data(), 512), kTransportOK);

    // Two register and value pairs in one command, setting 0x2A and 0x2B to 0 so that the read
    // starts at the beginning and not where the write stopped.
    std::vector<uint8_t> address{0x2A, 0, 0x2B, 0};
    // Reading goes through register 0x45, where writing used 0x3C.
    port[0] = 0x45;
    setup[0] = 0;
    ASSERT_EQ(Command(link.get(), 0x40, 0x83, address), kTransportOK);
    ASSERT_EQ(Command(link.get(), 0x40, 0x83, port), kTransportOK);
    ASSERT_EQ(Command(link.get(), 0x40, 0x82, setup), kTransportOK);
    std::vector<uint8_t> back(512, 0xEE);
    uint32_t length = 512;
    ASSERT_EQ(SendRead(link.get(), back.data(), &length), kTransportOK);
    EXPECT_EQ(length, 512u); // left at the requested count
    // As length does not tell how much arrived, the untouched 0xEE in the fifth byte is the proof
    // that only four bytes were delivered.
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 5),
              (std::vector<uint8_t>{1, 2, 3, 4, 0xEE}));
}

// A claimed scanner is busy (EBUSY), one with other ids is not found (ENODEV): the driver
// tells the user which.
TEST_F(EmulatorTransportTest, TheScannerIsClaimedByOneLinkAtATime) {
    Context first(OpenUSBScannerDriver(&kScanner));
    ASSERT_NE(first, nullptr);
    // Cleared first, so that a value left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(OpenUSBScannerDriver(&kScanner), nullptr);
    EXPECT_EQ(errno, EBUSY);
    first.reset();
    Context again(OpenUSBScannerDriver(&kScanner));
    EXPECT_NE(again, nullptr);

    // The matching scanner is still held by "again" here, so looking at the claim before the ids
    // would wrongly give EBUSY.
    SScannerUSBDesc other = MakeScannerUSBDesc(EmulatedScanner::kVendorId, 0x0001);
    errno = 0;
    EXPECT_EQ(OpenUSBScannerDriver(&other), nullptr);
    EXPECT_EQ(errno, ENODEV) << "a scanner with other ids is missing, even while ours is held";
}

TEST_F(EmulatorTransportTest, UnpluggedScannerIsNotFoundAndOpenLinksFail) {
    Context link(OpenUSBScannerDriver(&kScanner));
    ASSERT_NE(link, nullptr);
    EmulatorBus::Instance().Unplug();
    std::vector<uint8_t> status{0};
    EXPECT_EQ(Command(link.get(), 0xC0, 0x8E, status, 0x20), kTransportNoDevice);
    errno = 0;
    // The first link still exists, yet the answer must be ENODEV: a claim on a scanner that has
    // gone does not make it busy.
    EXPECT_EQ(OpenUSBScannerDriver(&kScanner), nullptr);
    EXPECT_EQ(errno, ENODEV);
}

// A scanner plugged in again is a new device: a new link opens it, and the link of the first
// plug-in stays dead and cannot take the new link's claim away when it closes.
TEST_F(EmulatorTransportTest, ReplugGivesANewDeviceAndLeavesOldLinksDead) {
    Context old(OpenUSBScannerDriver(&kScanner));
    ASSERT_NE(old, nullptr);
    // The same emulator object is unplugged and plugged in again, so a link has to be tied to one
    // plug-in, not merely to the object.
    device->SetPlugged(false);
    EXPECT_EQ(OpenUSBScannerDriver(&kScanner), nullptr);
    device->SetPlugged(true);
    Context fresh(OpenUSBScannerDriver(&kScanner));
    ASSERT_NE(fresh, nullptr);
    std::vector<uint8_t> status{0};
    EXPECT_EQ(Command(old.get(), 0xC0, 0x8E, status, 0x20), kTransportNoDevice);
    EXPECT_EQ(SendWrite(old.get(), status.data(), 1), kTransportNoDevice);
    uint32_t length = 1;
    EXPECT_EQ(SendRead(old.get(), status.data(), &length), kTransportNoDevice);
    // The same command that failed on the old link works here, so the failures came from the link
    // and not from the request.
    EXPECT_EQ(Command(fresh.get(), 0xC0, 0x8E, status, 0x20), kTransportOK);
    // The old link closes while the new one holds the scanner. The claim is then checked twice, by
    // the bus's own flag and by a further open being refused.
    old.reset();
    EXPECT_TRUE(EmulatorBus::Instance().IsClaimed());
    EXPECT_EQ(OpenUSBScannerDriver(&kScanner), nullptr);
}

TEST_F(EmulatorTransportTest, NullArgumentsAreRefused) {
    Context link(OpenUSBScannerDriver(&kScanner));
    ASSERT_NE(link, nullptr);
    uint8_t byte = 0;
    uint32_t length = 1;
    // Asks for one byte but gives no buffer. With a live link this is the only thing wrong, so the
    // refusal must come from checking the block's contents.
    CommandBlock noData{0xC0, 0, 0x8E, 0, 1, nullptr};
    EXPECT_EQ(OpenUSBScannerDriver(nullptr), nullptr);
    EXPECT_EQ(CloseUSBScannerDriver(nullptr), kTransportBadArgument);
    EXPECT_EQ(SendCommand(nullptr, &noData), kTransportBadArgument);
    EXPECT_EQ(SendCommand(link.get(), nullptr), kTransportBadArgument);
    EXPECT_EQ(SendCommand(link.get(), &noData), kTransportBadArgument);
    EXPECT_EQ(SendRead(link.get(), &byte, nullptr), kTransportBadArgument);
    EXPECT_EQ(SendRead(link.get(), nullptr, &length), kTransportBadArgument);
    EXPECT_EQ(SendWrite(link.get(), nullptr, 1), kTransportBadArgument);
}

TEST(LibusbTransport, NoScannerAttachedOpensNothing) {
    struct Case {
        const char* backend;
        const char* ids;
    };
    // Besides a plain search, the cases cover a well-formed id pair, text that is no id pair and
    // an unknown backend name; none may fall back to the emulator.
    const Case cases[] = {
        {"libusb", nullptr},     {nullptr, nullptr}, // libusb is the default
        {"libusb", "fffe:fffe"}, {"libusb", "not-an-id"}, {"bluetooth", nullptr},
    };
    for (const Case& c : cases) {
        fv::test::ScopedEnv backend(
            "FV_USB_BACKEND", c.backend ? std::optional<std::string>(c.backend) : std::nullopt);
        fv::test::ScopedEnv ids("FV_USB_DEVICE",
                                c.ids ? std::optional<std::string>(c.ids) : std::nullopt);
        EXPECT_EQ(OpenUSBScannerDriver(&kScanner), nullptr)
            << (c.backend ? c.backend : "(default)") << " " << (c.ids ? c.ids : "");
    }
    // The emulated scanner was never touched, and the failed opens left nothing of libusb held.
    EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
    // Each failed open has to give back what it took from libusb on its way, or the count would
    // stay above zero.
    EXPECT_EQ(LibusbLink::HeldResources(), 0);
}

// libusb's answers to opening the device or claiming its interface: only "busy" means another
// program holds the scanner.
TEST(LibusbTransport, OnlyABusyAnswerIsABusyScanner) {
    EXPECT_EQ(LibusbLink::OpenFailureStatus(LIBUSB_ERROR_BUSY), kTransportBusy);
    // A lack of access rights also counts as no device, so the user is not told that another
    // program holds the scanner.
    for (int error : {LIBUSB_ERROR_ACCESS, LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_NOT_FOUND,
                      LIBUSB_ERROR_IO, LIBUSB_ERROR_NO_MEM, LIBUSB_ERROR_OTHER})
        EXPECT_EQ(LibusbLink::OpenFailureStatus(error), kTransportNoDevice) << error;
}
