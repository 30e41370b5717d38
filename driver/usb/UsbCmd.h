// Typed access to the scanner's control requests and bulk transfers, on top of the command
// primitives. Every Boolean result is true on success.
#pragma once

#include <cstdint>

struct UsbWrite;

class UsbCmd {
public:
    // Bulk pieces: reads on a USB 2.0 link, reads otherwise, and writes.
    static constexpr uint32_t kReadPieceUsb20 = 32768;
    static constexpr uint32_t kReadPieceUsb11 = 64512;
    static constexpr uint32_t kWritePiece = 61440;
    static constexpr uint8_t kBulkSetupSize = 8;

    // A host-to-device request with index 0, or with `index`.
    bool WriteCommand(uint16_t value, uint16_t length, uint8_t* data);
    bool WriteCommand(uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
    // A device-to-host request; it always carries index 0, whatever `index` says.
    bool ReadCommand(uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
    // A device-to-host request as ReadCommand, after the host-to-device requests `writes`
    // as WriteCommand sends them (usb/USBIF.h, _UsbControlsThenStatus). False when one of them
    // failed; `wrote` (when given) tells whether every write went.
    bool WritesThenReadCommand(const UsbWrite* writes, uint32_t count, uint16_t value,
                               uint16_t length, uint8_t* data, bool* wrote = nullptr);
    // The set-up block of a bulk read of `length` bytes.
    void FillBulkSetup(uint8_t block[kBulkSetupSize], uint32_t length) const;
    // Announces a bulk read of `length` bytes.
    bool SetupBulkRead(uint32_t length);
    // Bulk-in of `length` bytes in pieces; the last piece is read only while bytes are pending.
    bool BulkRead(uint8_t* buffer, uint32_t length);
    // BulkRead after the host-to-device requests `writes` as WriteCommand sends them, which go
    // to the transport with the first piece (usb/USBIF.h, _UsbControlsThenRead). False when
    // one of them failed; `wrote` (when given) tells whether every write went.
    bool WritesThenBulkRead(const UsbWrite* writes, uint32_t count, uint8_t* buffer,
                            uint32_t length, bool* wrote = nullptr);
    // Bulk-out in pieces of at most 61440 bytes, each announced with `block` (bytes 0 to 3
    // filled by the caller, 4 to 7 set here); each piece is sent padded with zeros to whole
    // packets.
    bool BulkWrite(const uint8_t* buffer, uint32_t length, uint8_t block[kBulkSetupSize]);
    bool CancelBulkRead();
    // Reads the link type from the interface status: 1 USB 1.1, 2 USB 2.0, stored in
    // USB_Version and `out`. False (and nothing stored) when the read fails.
    bool GetConnectionType(uint8_t* out);
    // Learns the link type and the packet size that goes with it; always true.
    bool GetDeviceFeatures();
    // Leaves the descriptor as it is.
    bool GetDeviceID(void* descriptor);

    // Bytes of `length` rounded up to whole packets.
    uint32_t RoundedToPackets(uint32_t length) const;

    void* m_Device = nullptr;    // the bound device; not used by the transfers
    uint8_t m_BulkSelector = 0;  // byte 2 of every bulk set-up block (0x82 once initialised)
    uint8_t m_Connection = 0;    // 1 USB 1.1, 2 USB 2.0, 0 not yet queried
    uint32_t m_PacketSize = 512; // bulk packet size: 64 on USB 1.1, 512 on USB 2.0
    uint32_t m_Pending = 0;      // bytes still expected from the current bulk read
};
