#include "driver/usb/UsbScan.h"

#include "driver/asic/GL841Registers.h"
#include "driver/usb/USBIF.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace fv::driver;

namespace {

// What goes before the data of a port is read: the port's selection and the announcement of
// the read, sent as WriteCommand sends them.
class PortAnnouncement {
public:
    PortAnnouncement(const UsbCmd& usb, uint8_t port, uint32_t length) : port_(port) {
        usb.FillBulkSetup(block_, length);
    }
    PortAnnouncement(const PortAnnouncement&) = delete;
    PortAnnouncement& operator=(const PortAnnouncement&) = delete;
    static constexpr uint32_t kCount = 2;
    const UsbWrite* writes() const { return writes_; }

private:
    uint8_t port_;
    uint8_t block_[UsbCmd::kBulkSetupSize];
    const UsbWrite writes_[kCount] = {{kUsbCmdRegister, 0, 1, &port_},
                                      {kUsbCmdBulkSetup, 0, UsbCmd::kBulkSetupSize, block_}};
};

} // namespace

void UsbScan::Remember(uint8_t reg, uint8_t value) {
    if (reg < kShadowRegisters)
        m_Shadow[reg].value = value;
}

bool UsbScan::SetRegisterAddress(uint8_t reg) {
    return WriteCommand(kUsbCmdRegister, 1, &reg);
}

bool UsbScan::PowerCheckedBeforeWrite() {
    if (!m_CheckPowerBeforeWrites)
        return true;
    // A chip found without its registers has them written again by the read itself.
    uint8_t status = 0;
    return ReadRegister(kRegStatus, &status);
}

bool UsbScan::WriteRegister(uint8_t reg, uint8_t value, int now) {
    Remember(reg, value);
    if (now) {
        if (!PowerCheckedBeforeWrite())
            return false;
        uint8_t pair[2] = {reg, value};
        return WriteCommand(kUsbCmdRegister, 2, pair);
    }
    // Only shadowed registers can be sent later, from the shadow.
    if (reg >= kShadowRegisters || m_DeferredCount >= m_Deferred.size())
        return false;
    m_Deferred[m_DeferredCount++] = reg;
    return true;
}

bool UsbScan::ReadRegister(uint8_t reg, uint8_t* out) {
    if (!out)
        return false;
    // The interface keeps the selected register until the next request that names one: when
    // nothing was sent since this register's last read (a poll of the same register), it is
    // still selected and the read is one request instead of three (the selection and its
    // confirmation).
    const bool selected = m_LastReadRegister == reg && m_LastReadRequest == USBIF_RequestCount();
    m_LastReadRegister = -1;
    uint8_t select = reg;
    const UsbWrite selection{kUsbCmdRegister, 0, 1, &select};
    if (!(selected ? ReadCommand(kUsbCmdReadRegister, 0, 1, out)
                   : WritesThenReadCommand(&selection, 1, kUsbCmdReadRegister, 1, out)))
        return false;
    m_LastReadRegister = reg;
    m_LastReadRequest = USBIF_RequestCount();
    if (reg != kRegStatus || (*out & kStatusConfigured))
        return true;
    m_Restored = 1;
    ++m_PowerLosses;
    return ReWriteReg();
}

bool UsbScan::CheckConfigurationLost() {
    // The registers the driver writes again after a loss hold the configuration; a chip that
    // lost its power reads them as 0, except those written since. A third of them or more at 0
    // where the driver set them is not something a working chip shows.
    uint32_t set = 0;
    uint32_t cleared = 0;
    for (size_t reg = 0; reg < kShadowRegisters; ++reg) {
        if (!(m_Shadow[reg].flags & kShadowRestore) || m_Shadow[reg].value == 0 ||
            reg == kRegStatus)
            continue;
        uint8_t value = 0;
        if (!ReadRegister(uint8_t(reg), &value))
            return false;
        ++set;
        cleared += value == 0;
    }
    if (set < 4 || cleared * 3 < set)
        return false;
    m_Restored = 1;
    ++m_PowerLosses;
    return ReWriteReg();
}

bool UsbScan::ReadRegisterEx(uint8_t reg, uint8_t* out) {
    return ReadRegister(reg, out);
}

bool UsbScan::ReadTwiRegister(uint8_t reg, uint16_t* out) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!out || !ReadRegister(reg, &high) || !ReadRegister(uint8_t(reg + 1), &low))
        return false;
    *out = uint16_t((high << 8) | low);
    return true;
}

bool UsbScan::ReadTriRegister(uint8_t reg, uint32_t* out) {
    uint8_t low = 0;
    uint8_t middle = 0;
    uint8_t high = 0;
    if (!out || !ReadRegister(uint8_t(reg + 2), &low) || !ReadRegister(uint8_t(reg + 1), &middle) ||
        !ReadRegister(reg, &high))
        return false;
    *out = (uint32_t(high) << 16) | (uint32_t(middle) << 8) | low;
    return true;
}

bool UsbScan::WriteTwiRegister(uint8_t reg, uint16_t value) {
    uint8_t pairs[4] = {reg, uint8_t(value >> 8), uint8_t(reg + 1), uint8_t(value)};
    Remember(pairs[0], pairs[1]);
    Remember(pairs[2], pairs[3]);
    return WriteMultiRegister(pairs, sizeof pairs);
}

bool UsbScan::WriteTriRegister(uint8_t reg, uint32_t value) {
    uint8_t pairs[6] = {reg,
                        uint8_t(value >> 16),
                        uint8_t(reg + 1),
                        uint8_t(value >> 8),
                        uint8_t(reg + 2),
                        uint8_t(value)};
    for (size_t i = 0; i < sizeof pairs; i += 2)
        Remember(pairs[i], pairs[i + 1]);
    return WriteMultiRegister(pairs, sizeof pairs);
}

bool UsbScan::WriteMultiRegister(const uint8_t* pairs, uint32_t length) {
    if (length % 2 != 0 || (length > 0 && !pairs))
        return false;
    if (length > 0 && !PowerCheckedBeforeWrite())
        return false;
    uint8_t request[kMaxPairBytes];
    for (uint32_t sent = 0; sent < length;) {
        uint16_t n = uint16_t(std::min<uint32_t>(length - sent, kMaxPairBytes));
        std::memcpy(request, pairs + sent, n);
        if (!WriteCommand(kUsbCmdRegister, n, request))
            return false;
        sent += n;
    }
    return true;
}

bool UsbScan::ReWriteReg() {
    for (size_t reg = 0; reg < kShadowRegisters; ++reg) {
        if (!(m_Shadow[reg].flags & kShadowRestore))
            continue;
        uint8_t pair[2] = {uint8_t(reg), m_Shadow[reg].value};
        if (!WriteCommand(kUsbCmdRegister, 2, pair))
            return false;
    }
    return true;
}

bool UsbScan::SetBufferAddress(uint16_t address) {
    return WriteRegister(kRegBufferAddress, uint8_t(address >> 8), 1) &&
           WriteRegister(kRegBufferAddress + 1, uint8_t(address), 1);
}

bool UsbScan::SetSRAMAddress(uint16_t address) {
    return WriteRegister(kRegSRAMAddress, uint8_t(address >> 8), 1) &&
           WriteRegister(kRegSRAMAddress + 1, uint8_t(address), 1);
}

bool UsbScan::ReadDataPort(uint8_t port, uint8_t* buffer, uint32_t length) {
    const PortAnnouncement announcement(*this, port, length);
    const uint32_t pending = m_Pending;
    m_Pending = length;
    bool wrote = false;
    if (WritesThenBulkRead(announcement.writes(), announcement.kCount, buffer, length, &wrote))
        return true;
    if (!wrote)
        m_Pending = pending; // nothing was announced
    return false;
}

bool UsbScan::WriteDataPort(uint8_t port, const uint8_t* buffer, uint32_t length) {
    if (!SetRegisterAddress(port))
        return false;
    uint8_t block[kBulkSetupSize] = {1, 0, m_BulkSelector, 0};
    return BulkWrite(buffer, length, block);
}

bool UsbScan::ReadBuffer(uint16_t address, uint8_t* buffer, uint32_t length) {
    return buffer && SetBufferAddress(address) && ReadDataPort(kRegDataReadPort, buffer, length);
}

bool UsbScan::ReadSRAM(uint16_t address, uint8_t* buffer, uint32_t length) {
    return buffer && SetSRAMAddress(address) && ReadDataPort(kRegSRAMReadPort, buffer, length);
}

bool UsbScan::WriteBuffer(uint16_t address, const uint8_t* buffer, uint32_t length) {
    return buffer && SetBufferAddress(address) &&
           WriteDataPort(kRegBufferWritePort, buffer, length);
}

bool UsbScan::WriteSRAM(uint16_t address, const uint8_t* buffer, uint32_t length) {
    return buffer && SetSRAMAddress(address) && WriteDataPort(kRegSRAMWritePort, buffer, length);
}

bool UsbScan::ReadRounded(uint8_t* buffer, uint32_t length, const UsbWrite* writes,
                          uint32_t count, bool* wrote) {
    uint32_t rounded = RoundedToPackets(length);
    if (rounded == length)
        return WritesThenBulkRead(writes, count, buffer, length, wrote);
    // The transport may fill whole packets: they land in a scratch buffer, and only the bytes
    // asked for reach the caller.
    std::vector<uint8_t> scratch(rounded);
    if (!WritesThenBulkRead(writes, count, scratch.data(), rounded, wrote))
        return false;
    std::memcpy(buffer, scratch.data(), length);
    return true;
}

bool UsbScan::ReadRawData_Orn(uint8_t* buffer, uint32_t length) {
    using fv::driver::ScannerFault;
    if (!buffer)
        return false;
    const uint32_t losses = m_PowerLosses;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // The port's selection and the announcement go with the read.
        const PortAnnouncement announcement(*this, kRegDataReadPort, length);
        const uint32_t pending = m_Pending;
        m_Pending = length;
        bool wrote = false;
        if (ReadRounded(buffer, length, announcement.writes(), announcement.kCount, &wrote))
            return true;
        if (!wrote) {
            m_Pending = pending; // nothing was announced
            NoteFault(ScannerFault::LinkLost);
            return false;
        }
        // The chip's status tells a chip that lost its power, and its scan with it, from a read
        // to repeat; read before the next announcement, which would configure the chip again.
        uint8_t status = 0;
        if (!ReadRegister(kRegStatus, &status)) {
            NoteFault(ScannerFault::LinkLost);
            return false;
        }
        if (m_PowerLosses != losses) {
            NoteFault(ScannerFault::PowerLost);
            return false;
        }
    }
    NoteFault(ScannerFault::ReadFailed);
    return false;
}

void UsbScan::NoteFault(fv::driver::ScannerFault fault) {
    if (m_Fault == fv::driver::ScannerFault::None)
        m_Fault = fault;
}

bool UsbScan::EndWait(fv::driver::WaitEnd end, fv::driver::ScannerFault timeout,
                      uint32_t lossesBefore) {
    using fv::driver::ScannerFault;
    using fv::driver::WaitEnd;
    if (end == WaitEnd::Done)
        return true;
    if (end == WaitEnd::TimedOut && m_PowerLosses != lossesBefore)
        NoteFault(ScannerFault::PowerLost);
    else
        NoteFault(fv::driver::FaultOf(end, timeout));
    return false;
}

bool UsbScan::ReadRawData(uint8_t* buffer, uint32_t length) {
    while (length > 0) {
        // Each piece waits for the scanner to deliver it: a cancel ends the read between
        // pieces, as it ends any other wait.
        if (fv::driver::TakeWaitCancel()) {
            NoteFault(fv::driver::ScannerFault::Canceled);
            return false;
        }
        uint32_t n = std::min(length, kRawDataPiece);
        if (!ReadRawData_Orn(buffer, n))
            return false;
        buffer += n;
        length -= n;
    }
    return true;
}

bool UsbScan::ReadDevice(uint8_t* buffer, uint32_t length) {
    if (!buffer)
        return false;
    m_Pending = length;
    return ReadRounded(buffer, length);
}

bool UsbScan::SetScanDataLength(uint32_t length) {
    return SetupBulkRead(length);
}

bool UsbScan::WriteUsbRegister(uint8_t reg, uint8_t value) {
    return WriteCommand(kUsbCmdUsbRegister, reg, 1, &value);
}

bool UsbScan::ReadStatus(uint8_t* out) {
    return out && ReadCommand(kUsbCmdChipStatus, 0, 1, out);
}

bool UsbScan::CancelIO() {
    return CancelBulkRead();
}

bool UsbScan::DumpRegister(int flush) {
    uint16_t count = m_DeferredCount;
    m_DeferredCount = 0;
    if (!flush || count == 0)
        return true;
    std::vector<uint8_t> pairs;
    pairs.reserve(size_t(count) * 2);
    for (uint16_t i = 0; i < count; ++i) {
        pairs.push_back(m_Deferred[i]);
        pairs.push_back(m_Shadow[m_Deferred[i]].value);
    }
    return WriteMultiRegister(pairs.data(), uint32_t(pairs.size()));
}

void UsbScan::WaitMilliSeconds(uint32_t n) {
    if (n > 100)
        delay_mini_second(100 * (n % 100));
    WaitTicksFrom(TickCount(), n);
}
