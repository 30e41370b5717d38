// The controller chip as one object: the register model ScanObj combines the chip's six areas
// (device, image, motor, lamps, analog front end, sensor) over one shared register shadow, and
// adds the chip-wide operations, the raw data buffer and the colour line realignment.
//
// A colour sensor sees the three colours on scan lines a fixed number of lines apart, and a
// staggered sensor sees even and odd pixels on lines a further distance apart. The scan keeps
// the last lines in a ring and builds each delivered line from the right earlier lines.
#pragma once

#include "driver/asic/DriverMemory.h"
#include "driver/asic/IAFE.h"
#include "driver/asic/IDevice.h"
#include "driver/asic/IImage.h"
#include "driver/asic/ILamp.h"
#include "driver/asic/IMotor.h"
#include "driver/asic/ISensor.h"
#include "driver/asic/SettingRecords.h"

#include <cstdint>
#include <vector>

class ScanCtrl : public IDevice,
                 public IImage,
                 public IMotor,
                 public ILamp,
                 public IAFE,
                 public ISensor {
public:
    // The raw buffer of one sample width: its start, the fill and read positions and its last
    // byte (for 16-bit samples: the first byte of its last sample).
    struct RawBuffer {
        uint8_t* start = nullptr;
        uint8_t* fill = nullptr;
        uint8_t* read = nullptr;
        uint8_t* last = nullptr;
    };

    // The line ring of one sample width: `lines` line buffers laid out one after another in
    // one block.
    struct LineRing {
        fv::driver::KBlock<uint8_t> block;
        std::vector<uint8_t*> lines;
        uint32_t lineBytes = 0;
    };

    // Entries of the register configuration given to SetConfig.
    static constexpr uint32_t kConfigRegisters = 0xA0;

    ScanCtrl();
    virtual ~ScanCtrl();
    ScanCtrl(const ScanCtrl&) = delete;
    ScanCtrl& operator=(const ScanCtrl&) = delete;

    // The base register image (at most 160 registers from 0x00) and the chip geometry of the
    // sensor mode it configures.
    bool SetConfig(const RegRec* table, uint32_t count);
    // Allocates the raw buffer and sends every register of the image flagged for restoring.
    bool Initiate();
    void Terminate();
    void SetScanConfig(const RegTable* tables, int32_t count);
    // Stores and sends the register set `index` of the per-mode tables.
    bool WriteConfigTable(int32_t index);
    bool EnableScan(int on);
    bool StopScan();
    bool WaitMotorStop();
    // The clock code of the chip's USB interface register 0x10, from the USB-side and the
    // controller clock in MHz (bit 8 and above of `first` mark an external crystal).
    bool SetScannerClock(uint32_t first, uint32_t second);
    static uint8_t ClockCode(uint32_t first, uint32_t second);
    bool EnableASICWatchDog(int on);
    void SetASICWatchTime(uint32_t seconds);
    bool SetScanForward(int forward);
    void SetBGRLineSequence(int flag) { m_BGRLineSequence = flag; }
    void SetStgCCDParam(int32_t flag, uint32_t distance);
    void SetScanAcceleration(uint8_t speed) { m_Acceleration = speed; }
    bool GPIO_ASIC(int pin, int on);
    bool GetGainLevel(uint8_t code, double* out);
    bool GetGainCode(double level, int32_t* out);
    bool CancelScan();

    // Raw data and line assembly.
    bool FreeDiffBuf();
    // Reads `bytes` raw bytes from the chip into the raw buffer of the current sample width.
    bool FetchRawImage(uint32_t bytes);
    bool GetRawImageB(uint8_t* out, uint32_t bytes);
    bool GetRawImageW(uint16_t* out, uint32_t bytes);
    bool GetImageDataB(uint8_t* out, uint32_t bytes);
    bool GetImageDataW(uint16_t* out, uint32_t bytes);
    bool GetStgImageDataB(uint8_t* out, uint32_t bytes);
    bool GetStgImageDataW(uint16_t* out, uint32_t bytes);

    // For the scan set-up: the raw buffer of the current size, the line ring of `lines` lines
    // of `lineBytes` bytes for the current sample width, and the start of raw data.
    bool AllocateRawBuffer();
    // A zero-filled buffer of `bytes` for one line read that writes no more than its first
    // `written` bytes; null when no memory can be had. It is allocated once and, for each line,
    // only what the last line's read could have written is cleared again: a fresh block a line
    // cost a mapping and its page faults, and clearing it whole cost as much again, for a line
    // a small part of the buffer at low resolutions.
    uint8_t* ReadLineBuffer(size_t bytes, size_t written);
    bool AllocDiffBuf(uint32_t lines, uint32_t lineBytes);
    LineRing& CurrentRing() { return m_Ring[m_16Bit ? 1 : 0]; }
    RawBuffer& CurrentRawBuffer() { return m_RawData[m_16Bit ? 1 : 0]; }
    // The scan becomes active with an empty raw buffer of the current sample width.
    void StartRawData();

    const RegTable* m_ConfigTables = nullptr;
    int32_t m_ConfigTableCount = 0;
    int32_t m_BGRLineSequence = 0;
    RawBuffer m_RawData[2];
    LineRing m_Ring[2];
    fv::driver::KBlock<uint8_t> m_RawBuffer;
    // The line buffer of single-line reads, kept from one line to the next (see ReadLineBuffer).
    fv::driver::KBlock<uint8_t> m_ReadLineBuffer;
    // How much of it the last line's read may have written; the rest is still zero.
    size_t m_ReadLineWritten = 0;
    uint32_t m_ScanMode = 0; // 1: single-line reads
    uint8_t m_Acceleration = 1;
    uint8_t m_16Bit = 0;
    uint16_t m_XBaseResolution = 1200;
    uint16_t m_MaxResolution = 1200; // the Y gear: motor steps per inch
    uint32_t m_LineDiff = 0;
    uint32_t m_RingSize = 0;
    uint32_t m_StgDistance = 0;
    uint32_t m_RingIndex = 0;
    int32_t m_ScanActive = 0;
    uint32_t m_BytesFetched = 0;
    uint32_t m_BytesRemaining = 0;
    int32_t m_StopFlag = 1;
    uint32_t m_RawBufferSize = 0;
    uint32_t m_LineBufferSize = 0;

    // Settings taken from the setting tables at driver initialisation.
    int32_t m_BulkSetupTime = 0;
    int32_t m_ShadingEnable = 0;
    int32_t m_GammaEnable = 0;
    int32_t m_AverageLimit = 0;
    uint16_t m_LampPWM = 0;
    uint32_t m_ScanBufferThreshold = 0;
    int32_t m_ThreadPriority = 0;
    int32_t m_BackHomeOffset = 0;
    uint8_t m_ConnectionType = 0;

    // Kept by the scan set-up: the line-step count K (one delivered line per K line periods),
    // whether the feed to the first line runs with the fast-move table, and the bytes per raw
    // line and lines of the scan last set up (a start-only call reuses them).
    uint32_t m_LineSteps = 1;
    int32_t m_FastFeed = 0;
    uint32_t m_LineBytes = 0;
    uint32_t m_ScanLines = 0;
    // The settings key path recorded with a bound device.
    char m_KeyPath[32] = {};

private:
    template <class Sample>
    bool CopyRaw(uint8_t* out, uint32_t bytes);
    template <class Sample>
    bool AssembleLine(uint8_t* out, uint32_t bytes, bool stagger);
};

// The register model of the plug-in.
extern ScanCtrl ScanObj;
