/*
 * Drives UsbProtocol against an emulated Chip and checks register access by control requests, the
 * set-up block that announces a bulk transfer, and the transfer itself. The order matters: a data
 * port register is selected first, then direction and length are announced, and only then may
 * bytes move, until the announced count is used up. A refused control request gives Stall, a bulk
 * transfer without an announcement IoError. Tests and protocol share one chip, so a test can queue
 * image bytes or inspect buffer memory directly.
 */
#include "emulator/UsbProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace fv::emulator;

namespace {

// GoogleTest builds a new fixture for each test, so no selection, announcement or queued image
// carries over from another one.
class UsbProtocolTest : public ::testing::Test {
protected:
    // The request length always equals the data size. The vector is a copy because Control takes a
    // pointer to writable bytes, which it fills when reading.
    Result Out(uint16_t value, std::vector<uint8_t> data, uint16_t index = 0) {
        ControlRequest r{kRequestTypeOut, 0, value, index, uint16_t(data.size())};
        return protocol.Control(r, data.data());
    }
    Result In(uint16_t value, uint8_t& byte, uint16_t index = 0) {
        ControlRequest r{kRequestTypeIn, 0, value, index, 1};
        return protocol.Control(r, &byte);
    }
    // A single byte selects a register, while address and value pairs write. The start value 0xEE
    // makes a read that leaves the byte untouched show up.
    uint8_t ReadReg(uint8_t reg) {
        uint8_t v = 0xEE;
        EXPECT_EQ(Out(command::kRegisterSelectOrWrite, {reg}), Result::Ok);
        EXPECT_EQ(In(command::kRegisterRead, v), Result::Ok);
        return v;
    }
    // The block has eight bytes: direction (0 reads, 1 writes) in byte 0, the selector in byte 2
    // and the length from byte 4, lowest byte first. 65536 becomes 00 00 01 00.
    Result BulkSetUp(uint8_t direction, uint32_t length, uint8_t selector = 0x82) {
        return Out(command::kBulkSetup,
                   {direction, 0, selector, 0, uint8_t(length), uint8_t(length >> 8),
                    uint8_t(length >> 16), uint8_t(length >> 24)});
    }

    // The chip must be declared before the protocol, since members are built in this order and the
    // protocol's initialiser takes the chip.
    Chip chip;
    UsbProtocol protocol{chip};
};

} // namespace

TEST_F(UsbProtocolTest, MalformedRequestsStall) {
    struct Case {
        const char* what;
        ControlRequest request;
    };
    // These requests are written out in full because Out and In derive direction and length
    // themselves and could not express most of these mistakes.
    const Case cases[] = {
        {"read sent as a write", {kRequestTypeOut, 0, command::kRegisterRead, 0, 1}},
        {"write sent as a read", {kRequestTypeIn, 0, command::kRegisterSelectOrWrite, 0, 1}},
        {"non-zero request", {kRequestTypeOut, 1, command::kRegisterSelectOrWrite, 0, 1}},
        {"unknown command", {kRequestTypeOut, 0, 0x81, 0, 1}},
        {"odd register pairs", {kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 3}},
        {"pairs over 64 bytes", {kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 66}},
        {"two-byte register read", {kRequestTypeIn, 0, command::kRegisterRead, 0, 2}},
        {"short set-up block", {kRequestTypeOut, 0, command::kBulkSetup, 0, 7}},
        {"USB register out of range", {kRequestTypeOut, 0, command::kUsbRegisterWrite, 0x100, 1}},
    };
    // 66 bytes cover the longest length that a case announces.
    std::vector<uint8_t> data(66, 0);
    for (const Case& c : cases)
        EXPECT_EQ(protocol.Control(c.request, data.data()), Result::Stall) << c.what;
}

TEST_F(UsbProtocolTest, RegisterPairsAndSelectedReads) {
    std::vector<uint8_t> pairs;
    for (uint8_t r = 0; r < 32; ++r) { // 64 bytes: the largest request
        pairs.push_back(r);
        // The value differs from its address, so swapped bytes in a pair would be noticed;
        // register 0x1F gets 0x80 + 31 = 0x9F.
        pairs.push_back(uint8_t(0x80 + r));
    }
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, pairs), Result::Ok);
    EXPECT_EQ(ReadReg(0x00), 0x80);
    EXPECT_EQ(ReadReg(0x1F), 0x9F);

    // 0x85 writes the selected register.
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {0x40}), Result::Ok);
    ASSERT_EQ(Out(command::kRegisterDataWrite, {0x12}), Result::Ok);
    EXPECT_EQ(ReadReg(0x40), 0x12);

    // Here the register number travels in the request's index and the data holds only the value.
    ASSERT_EQ(Out(command::kUsbRegisterWrite, {0xD4}, 0x10), Result::Ok);
    EXPECT_EQ(chip.UsbRegister(0x10), 0xD4);
}

TEST_F(UsbProtocolTest, InterfaceStatusReportsWriteCompletionAndLinkSpeed) {
    uint8_t status = 0;
    ASSERT_EQ(In(command::kInterfaceStatus, status, 0x20), Result::Ok);
    EXPECT_EQ(status, 0); // USB 2.0, no write yet

    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {0x01, 0x02}), Result::Ok);
    ASSERT_EQ(In(command::kInterfaceStatus, status), Result::Ok);
    EXPECT_EQ(status, kInterfaceWriteDone);

    // Takes back the write-done bit set by the pair above. The whole byte is compared below, so
    // only the link speed bit may remain.
    protocol.MarkWriteUnconfirmed();
    protocol.SetLinkSpeed(LinkSpeed::Usb11);
    ASSERT_EQ(In(command::kInterfaceStatus, status), Result::Ok);
    EXPECT_EQ(status, kInterfaceUsb11);
}

TEST_F(UsbProtocolTest, BulkReadRunsOnAcrossPiecesAndEndsAtTheAnnouncedLength) {
    std::vector<uint8_t> image(65536);
    // Neighbouring bytes differ, so a byte lost or doubled where the two reads meet would shift
    // the rest and fail the comparison.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    chip.QueueImageData(image);
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {kRegDataReadPort}), Result::Ok);
    // One announcement covers both reads. 65536 does not fit in 16 bits, so the third length byte
    // counts here.
    ASSERT_EQ(BulkSetUp(0, 65536), Result::Ok);

    std::vector<uint8_t> got(65536);
    ASSERT_EQ(protocol.BulkRead({got.data(), 32768}), Result::Ok);
    ASSERT_EQ(protocol.BulkRead({got.data() + 32768, 32768}), Result::Ok);
    EXPECT_EQ(got, image);
    EXPECT_EQ(protocol.BulkRead({got.data(), 1}), Result::IoError);
}

TEST_F(UsbProtocolTest, ShortBulkReadDeliversOnlyTheAnnouncedBytes) {
    chip.QueueImageData(std::vector<uint8_t>(100, 0x11));
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {kRegDataReadPort}), Result::Ok);
    ASSERT_EQ(BulkSetUp(0, 100), Result::Ok);
    std::vector<uint8_t> got(512, 0xAA); // rounded up to a whole packet
    ASSERT_EQ(protocol.BulkRead(got), Result::Ok);
    // Byte 99 is the last one announced; byte 100 must keep the 0xAA it was filled with, although
    // the read succeeds.
    EXPECT_EQ(got[99], 0x11);
    EXPECT_EQ(got[100], 0xAA);
    EXPECT_EQ(protocol.PendingBulkBytes(), 0u);
}

TEST_F(UsbProtocolTest, BulkWriteIgnoresPaddingAndNeedsAnAnnouncement) {
    std::vector<uint8_t> padded(512, 0);
    padded[0] = 0x42;
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {kRegBufferWritePort}), Result::Ok);
    EXPECT_EQ(protocol.BulkWrite(padded), Result::IoError); // nothing announced

    // Announces one byte, so only the first of the 512 reaches the chip. That uses up the
    // announcement, and the next write fails until another set-up.
    ASSERT_EQ(BulkSetUp(1, 1), Result::Ok);
    ASSERT_EQ(protocol.BulkWrite(padded), Result::Ok);
    EXPECT_EQ(chip.BufferMemory()[0], 0x42);
    EXPECT_EQ(chip.BufferMemory()[1], 0);
    EXPECT_EQ(protocol.BulkWrite(padded), Result::IoError);
}

TEST_F(UsbProtocolTest, SetUpIsRefusedForRegistersWithoutDataPortOrWithBadSelector) {
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {0x24}), Result::Ok);
    EXPECT_EQ(BulkSetUp(1, 10), Result::Stall);
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {kRegBufferWritePort}), Result::Ok);
    EXPECT_EQ(BulkSetUp(1, 10, 0x00), Result::Ok); // before the chip layer's initialisation
    EXPECT_EQ(BulkSetUp(1, 10, 0x81), Result::Stall);
    // Only 0 and 1 are directions.
    EXPECT_EQ(BulkSetUp(2, 10), Result::Stall);
}

TEST_F(UsbProtocolTest, CancelDropsTheRunningRead) {
    chip.QueueImageData(std::vector<uint8_t>(64, 1));
    ASSERT_EQ(Out(command::kRegisterSelectOrWrite, {kRegDataReadPort}), Result::Ok);
    ASSERT_EQ(BulkSetUp(0, 64), Result::Ok);
    ASSERT_EQ(Out(command::kCancelBulkRead, {1}), Result::Ok);
    // Cancelling clears both the announced count and the image bytes queued in the chip, so stale
    // data cannot slip into the next read.
    EXPECT_EQ(protocol.PendingBulkBytes(), 0u);
    EXPECT_EQ(chip.PendingImageBytes(), 0u);
    std::vector<uint8_t> got(64);
    EXPECT_EQ(protocol.BulkRead(got), Result::IoError);
}
