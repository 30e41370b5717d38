// Register access to the controller chip, with a shadow copy of registers 0x00 to 0x9F, and
// access to its buffer memory, gamma SRAM and image data.
//
// A register pair r is a 16-bit value written high byte to r and low byte to r + 1; a register
// triple r holds 24 bits, the most significant byte in r.
#pragma once

#include "driver/usb/ScannerWait.h"
#include "driver/usb/UsbCmd.h"

#include <array>
#include <cstddef>
#include <cstdint>

class UsbScan : public UsbCmd {
public:
    static constexpr size_t kShadowRegisters = 0xA0;
    // Shadow flag: the register belongs to the configuration and is restored after the chip
    // lost its registers.
    static constexpr uint8_t kShadowRestore = 0x01;
    static constexpr uint16_t kMaxPairBytes = 64;
    static constexpr uint32_t kRawDataPiece = 64512;

    struct ShadowEntry {
        uint8_t value = 0;
        uint8_t flags = 0;
    };

    bool SetRegisterAddress(uint8_t reg);
    // Keeps the value in the shadow; with `now` non-zero sends it at once, otherwise only
    // remembers the register for DumpRegister.
    bool WriteRegister(uint8_t reg, uint8_t value, int now);
    // Reads a register. Reading the status register 0x41 with bit 7 clear means the chip lost
    // its registers: they are restored from the shadow and the read succeeds only if that did.
    bool ReadRegister(uint8_t reg, uint8_t* out);
    bool ReadRegisterEx(uint8_t reg, uint8_t* out);
    bool ReadTwiRegister(uint8_t reg, uint16_t* out);
    bool ReadTriRegister(uint8_t reg, uint32_t* out);
    bool WriteTwiRegister(uint8_t reg, uint16_t value);
    bool WriteTriRegister(uint8_t reg, uint32_t value);
    // Sends {register, value} pairs in requests of at most 64 bytes; an odd length is refused.
    bool WriteMultiRegister(const uint8_t* pairs, uint32_t length);
    // Writes every flagged register from the shadow, in register order.
    bool ReWriteReg();
    bool SetBufferAddress(uint16_t address);
    bool SetSRAMAddress(uint16_t address);
    bool ReadBuffer(uint16_t address, uint8_t* buffer, uint32_t length);
    bool ReadSRAM(uint16_t address, uint8_t* buffer, uint32_t length);
    bool WriteBuffer(uint16_t address, const uint8_t* buffer, uint32_t length);
    bool WriteSRAM(uint16_t address, const uint8_t* buffer, uint32_t length);
    // Image data: the read asks for whole packets and delivers `length` bytes. A failed read is
    // announced and read again, up to kReadAttempts times; then the fault is kept: a power loss
    // when the chip lost its power, a lost link when its status cannot be read, else a failed
    // read.
    static constexpr int kReadAttempts = 10;
    bool ReadRawData_Orn(uint8_t* buffer, uint32_t length);
    bool ReadRawData(uint8_t* buffer, uint32_t length);
    bool ReadDevice(uint8_t* buffer, uint32_t length);
    bool SetScanDataLength(uint32_t length);
    bool WriteUsbRegister(uint8_t reg, uint8_t value);
    bool ReadStatus(uint8_t* out);
    bool CancelIO();
    // With `flush` non-zero sends the remembered registers in one multi-register write; the
    // list is emptied either way.
    bool DumpRegister(int flush);
    // A short wait between front-end register writes: until the tick count has advanced by n.
    void WaitMilliSeconds(uint32_t n);

    std::array<ShadowEntry, kShadowRegisters> m_Shadow{};
    uint8_t m_PeriodMultiplier = 1;
    double m_StepFactor = 0.375;
    std::array<uint8_t, kShadowRegisters> m_Deferred{};
    uint16_t m_DeferredCount = 0;
    uint32_t m_Restored = 0;
    // The register the last successful ReadRegister read, and USBIF_RequestCount just after
    // it; -1: none.
    int m_LastReadRegister = -1;
    uint32_t m_LastReadRequest = 0;
    // Times the chip was found without its registers: its power failed and came back.
    uint32_t m_PowerLosses = 0;
    // While set, the chip's status is read before each register write. A chip that lost its
    // power counts itself configured again at the first write, so a loss in the middle of a
    // run of writes (the bring-up) would otherwise never be seen.
    bool m_CheckPowerBeforeWrites = false;
    // The first fault since the chip layer last found the scanner working.
    fv::driver::ScannerFault m_Fault = fv::driver::ScannerFault::None;

    // Keeps `fault` unless an earlier one is kept.
    void NoteFault(fv::driver::ScannerFault fault);
    // The end of a wait that began when the power-loss count was `lossesBefore`: true when it is
    // done, otherwise false with its fault kept (a time-out names `timeout`, or a power loss
    // when the chip lost its power meanwhile).
    bool EndWait(fv::driver::WaitEnd end, fv::driver::ScannerFault timeout,
                 uint32_t lossesBefore);
    // After a failure of unclear cause: whether the chip lost the configuration the driver gave
    // it, its power having failed just before a register write (which makes the chip count
    // itself configured again, so that its status cannot tell). A loss is counted and the
    // registers are written again.
    bool CheckConfigurationLost();

private:
    void Remember(uint8_t reg, uint8_t value);
    // False when the status read that m_CheckPowerBeforeWrites asks for failed.
    bool PowerCheckedBeforeWrite();
    bool ReadDataPort(uint8_t port, uint8_t* buffer, uint32_t length);
    bool WriteDataPort(uint8_t port, const uint8_t* buffer, uint32_t length);
    // Bulk-in of `length` bytes, asking the transport for whole packets, after `writes`
    // (WritesThenBulkRead).
    bool ReadRounded(uint8_t* buffer, uint32_t length, const UsbWrite* writes = nullptr,
                     uint32_t count = 0, bool* wrote = nullptr);
};
