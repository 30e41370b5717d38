/*
 * Carries out control and bulk transfers through the _Usb primitives and the shared
 * gScannerHandle, turning result codes into success or failure. Bulk reads are cut into pieces
 * whose size follows USB_Version, which GetConnectionType sets and which also decides whether
 * _UsbControl confirms its writes. A bulk read sends no set-up of its own and lowers m_Pending as
 * pieces arrive, whereas BulkWrite announces each piece itself. GetDeviceFeatures belongs before
 * BulkWrite, as it sets the packet size used for padding.
 */
#include "driver/usb/UsbCmd.h"

#include "driver/usb/USBIF.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void StoreLE32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

} // namespace

bool UsbCmd::WriteCommand(uint16_t value, uint16_t length, uint8_t* data) {
    return WriteCommand(value, 0, length, data);
}

bool UsbCmd::WriteCommand(uint16_t value, uint16_t index, uint16_t length, uint8_t* data) {
    return _UsbControl(value, index, length, data) == 0;
}

bool UsbCmd::ReadCommand(uint16_t value, uint16_t index, uint16_t length, uint8_t* data) {
    (void)index;
    return _UsbStatus(value, 0, length, data) == 0;
}

bool UsbCmd::WritesThenReadCommand(const UsbWrite* writes, uint32_t count, uint16_t value,
                                   uint16_t length, uint8_t* data, bool* wrote) {
    const UsbRunEnd end = _UsbControlsThenStatus(writes, count, value, 0, length, data);
    if (wrote)
        *wrote = end.wrote;
    return end.result == 0;
}

void UsbCmd::FillBulkSetup(uint8_t block[kBulkSetupSize], uint32_t length) const {
    block[0] = 0;
    block[1] = 0;
    block[2] = m_BulkSelector;
    block[3] = 0;
    StoreLE32(block + 4, length);
}

bool UsbCmd::SetupBulkRead(uint32_t length) {
    uint8_t block[kBulkSetupSize];
    FillBulkSetup(block, length);
    return WriteCommand(kUsbCmdBulkSetup, kBulkSetupSize, block);
}

bool UsbCmd::BulkRead(uint8_t* buffer, uint32_t length) {
    return WritesThenBulkRead(nullptr, 0, buffer, length);
}

bool UsbCmd::WritesThenBulkRead(const UsbWrite* writes, uint32_t count, uint8_t* buffer,
                                uint32_t length, bool* wrote) {
    bool written = count == 0;
    // One transfer of bulk data; the writes go with the first (or alone, when none follows).
    auto transfer = [&](uint8_t* into, uint32_t n) {
        // Once the writes have gone, later pieces are plain reads, so the writes are not sent
        // twice.
        if (written)
            return SendRead(gScannerHandle, into, &n) == 0;
        const UsbRunEnd end = _UsbControlsThenRead(writes, count, into, n);
        written = end.wrote;
        return end.result == 0;
    };
    const auto ended = [&](bool done) {
        if (wrote)
            *wrote = written;
        return done;
    };
    // A link type not yet known (0) takes the USB 1.1 size.
    const uint32_t piece = USB_Version == 2 ? kReadPieceUsb20 : kReadPieceUsb11;
    // The last piece, even a full one, is left to the code below, which clears m_Pending.
    while (length > piece) {
        // The transport leaves the length it was given; the buffer advances by it.
        if (!transfer(buffer, piece))
            return ended(false);
        buffer += piece;
        length -= piece;
        m_Pending -= std::min(m_Pending, piece);
    }
    // With nothing pending the remainder is not read. Writes that have not gone yet still go,
    // alone, since a length of 0 adds no read.
    if (m_Pending == 0)
        return ended(written || transfer(nullptr, 0));
    if (!transfer(buffer, length))
        return ended(false);
    m_Pending = 0;
    return ended(true);
}

bool UsbCmd::BulkWrite(const uint8_t* buffer, uint32_t length, uint8_t block[kBulkSetupSize]) {
    std::vector<uint8_t> padded;
    while (length > 0) {
        uint32_t n = std::min(length, kWritePiece);
        // Only the length field changes from piece to piece; the caller's first four bytes go out
        // as given.
        StoreLE32(block + 4, n);
        if (!WriteCommand(kUsbCmdBulkSetup, kBulkSetupSize, block))
            return false;
        // The transport takes a mutable buffer; the piece goes out through a padded copy.
        padded.assign(RoundedToPackets(n), 0);
        // The set-up block names the real length while whole packets are sent: with 512-byte
        // packets, 1000 bytes are announced and 1024 go out, the last 24 zero.
        std::memcpy(padded.data(), buffer, n);
        if (SendWrite(gScannerHandle, padded.data(), uint32_t(padded.size())) != 0)
            return false;
        buffer += n;
        length -= n;
    }
    return true;
}

bool UsbCmd::CancelBulkRead() {
    uint8_t one = 1;
    return WriteCommand(kUsbCmdCancelRead, 1, &one);
}

bool UsbCmd::GetConnectionType(uint8_t* out) {
    uint8_t status = 0;
    if (!ReadCommand(kUsbCmdInterface, 0, 1, &status))
        return false;
    // Reached only after a successful read, so a failure keeps the earlier link type.
    USB_Version = (status & kInterfaceUsb11) ? 1 : 2;
    if (out)
        *out = USB_Version;
    return true;
}

bool UsbCmd::GetDeviceFeatures() {
    GetConnectionType(&m_Connection);
    // If the link type cannot be read, m_Connection keeps its value; anything but 2 gives 64.
    m_PacketSize = m_Connection == 2 ? 512 : 64;
    return true;
}

bool UsbCmd::GetDeviceID(void* descriptor) {
    (void)descriptor;
    return true;
}

uint32_t UsbCmd::RoundedToPackets(uint32_t length) const {
    uint32_t packet = m_PacketSize ? m_PacketSize : 1;
    // Computed in 64 bits so that a length near the 32-bit limit cannot wrap; a result that does
    // not fit gives the length back unrounded.
    uint64_t rounded = (uint64_t(length) + packet - 1) / packet * packet;
    return rounded > 0xFFFFFFFFull ? length : uint32_t(rounded);
}
