/*
 * Keeps the chip's register shadow and carries image data from the chip to finished lines.
 * SetConfig fills the shadow and derives the sensor geometry, Initiate allocates the raw buffer
 * and sends the flagged registers, and StartRawData sets the read positions. FetchRawImage then
 * fills the raw buffer, CopyRaw takes bytes from it, and AssembleLine builds realigned lines from
 * a ring that it refills with raw lines. Both sample widths share one raw block but have their own
 * positions and ring, chosen by m_16Bit, so that flag must be set before the buffers are prepared.
 */
#include "driver/asic/ScanCtrl.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/LineRealignment.h"
#include "driver/usb/USBIF.h"

#include <algorithm>
#include <cstring>

using namespace fv::driver;

ScanCtrl ScanObj;

namespace {

// Sensor modes of reg 0x05 bits 6 and 7: optical resolution, first motor table address and
// chip memory for lines.
struct SensorMode {
    uint32_t resolution;
    uint16_t tableBase;
    uint32_t lineBuffer;
};
constexpr SensorMode kSensorModes[3] = {
    {600, 0x0800, 112640},
    {1200, 0x1000, 96256},
    {2400, 0x2000, 63488},
};
constexpr uint16_t kTableSpacing = 0x20;
constexpr uint32_t kUsableBlockWords = 510;
constexpr uint32_t kBlockWords = 512;

// The raw data wait polls at this interval.
constexpr uint64_t kRawDataWaitMicros = 10'000;
constexpr double kGainScale = 208.0;
constexpr double kGainBase = 283.0;

} // namespace

ScanCtrl::ScanCtrl() = default;
ScanCtrl::~ScanCtrl() = default;

bool ScanCtrl::SetConfig(const RegRec* table, uint32_t count) {
    // Registers beyond the given table stay zero and unflagged; a null table leaves the whole
    // shadow that way.
    m_Shadow.fill({});
    const uint32_t n = table ? std::min(count, kConfigRegisters) : 0;
    for (uint32_t reg = 0; reg < n; ++reg)
        m_Shadow[reg] = {table[reg].value, table[reg].flag};

    const uint8_t mode = ShadowOf(*this, kRegMode) >> 6;
    if (mode < 3) {
        const SensorMode& sensor = kSensorModes[mode];
        m_OpticalResolution = sensor.resolution;
        // For resolution 600 the tables start at 0x0800, 0x0820 and so on up to 0x0880.
        for (int t = 0; t < kTables; ++t)
            m_TableAddress[t] = uint16_t(sensor.tableBase + t * kTableSpacing);
        m_LineBufferSize = sensor.lineBuffer;
    } else {
        m_OpticalResolution = 600;
    }
    // The chip keeps two words of every 512 for itself.
    m_LineBufferSize = m_LineBufferSize * kUsableBlockWords / kBlockWords;
    m_XBaseResolution = uint16_t(m_OpticalResolution);
    m_Acceleration = uint8_t((ShadowOf(*this, kRegSpeed) & 0x03) + 1);
    return true;
}

bool ScanCtrl::AllocateRawBuffer() {
    // The positions point into the old block, so they are cleared before it is replaced.
    // StartRawData must follow before the next fetch, because FetchRawImage fails on a null start.
    m_RawData[0] = {};
    m_RawData[1] = {};
    m_RawBuffer = KBlock<uint8_t>(m_RawBufferSize);
    return bool(m_RawBuffer);
}

bool ScanCtrl::Initiate() {
    m_RingIndex = 0;
    // Drops the per-mode tables, so SetScanConfig has to come after this call for WriteConfigTable
    // to succeed.
    m_ConfigTables = nullptr;
    m_ConfigTableCount = 0;
    if (!AllocateRawBuffer())
        return false;
    std::vector<uint8_t> pairs;
    for (uint32_t reg = 0; reg < kShadowRegisters; ++reg) {
        if (m_Shadow[reg].flags & kShadowRestore) {
            pairs.push_back(uint8_t(reg));
            pairs.push_back(m_Shadow[reg].value);
        }
    }
    return WriteMultiRegister(pairs.data(), uint32_t(pairs.size()));
}

void ScanCtrl::Terminate() {
    m_RawData[0] = {};
    m_RawData[1] = {};
    m_RawBuffer.reset();
}

void ScanCtrl::SetScanConfig(const RegTable* tables, int32_t count) {
    // Only the pointer is kept; the caller's tables must outlive every later WriteConfigTable.
    m_ConfigTables = tables;
    m_ConfigTableCount = count;
}

bool ScanCtrl::WriteConfigTable(int32_t index) {
    if (!m_ConfigTables || index < 0 || index >= m_ConfigTableCount)
        return false;
    const RegTable& table = m_ConfigTables[index];
    if (table.count > 0 && !table.pairs)
        return false;
    // The shadow takes the values before they are sent, so it holds them even when the write
    // fails. Registers outside the shadow are sent without being stored.
    for (uint16_t i = 0; i < table.count; ++i) {
        uint8_t reg = table.pairs[2 * i];
        if (reg < kShadowRegisters)
            m_Shadow[reg].value = table.pairs[2 * i + 1];
    }
    return WriteMultiRegister(table.pairs, uint32_t(table.count) * 2);
}

bool ScanCtrl::EnableScan(int on) {
    return WriteRegisterBits(*this, kRegEnable, kScanEnable, on);
}

bool ScanCtrl::StopScan() {
    FreeDiffBuf();
    // Outstanding bulk data is cancelled before the registers change; with none left there is
    // nothing to cancel.
    if (m_BytesRemaining > 0 && !CancelBulkRead())
        return false;
    // Taken before 0xFF replaces it, and written back once the status register no longer shows
    // busy.
    const uint8_t threshold = ShadowOf(*this, kRegBufferThreshold);
    if (!WriteTriRegister(kRegScanLength, 0) || !WriteRegister(kRegBufferThreshold, 0xFF, 1))
        return false;
    if (!WaitForRegisterBitsClear(*this, kRegStatus, kStatusBusy))
        return false;
    if (!WriteRegister(kRegBufferThreshold, threshold, 1) || !EnableScan(0))
        return false;
    FreeDiffBuf();
    return EnableScan(0);
}

bool ScanCtrl::WaitMotorStop() {
    return WaitForRegisterBitsClear(*this, kRegMotorStatus, kMotorStatusBusy);
}

// The first clock fills the low four bits, the second bits 4 to 6 and the marker bit 7, so the
// additions cannot carry into each other. (48, 60) gives 0x06 + 0x40 = 0x46; with 0x130 as the
// first value, whose low byte is also 48, it is 0xC6. Unlisted clocks get 0x04 and 0x20.
uint8_t ScanCtrl::ClockCode(uint32_t first, uint32_t second) {
    uint8_t code = 0;
    switch (first & 0xFF) {
    case 12:
        code = 0x00;
        break;
    case 24:
        code = 0x02;
        break;
    case 48:
        code = 0x06;
        break;
    case 60:
        code = 0x08;
        break;
    default:
        code = 0x04;
        break;
    }
    switch (second & 0xFF) {
    case 12:
        break;
    case 24:
        code += 0x10;
        break;
    case 40:
        code += 0x50;
        break;
    case 48:
        code += 0x30;
        break;
    case 60:
        code += 0x40;
        break;
    default:
        code += 0x20;
        break;
    }
    if (first & 0xFF00)
        code += 0x80;
    return code;
}

bool ScanCtrl::SetScannerClock(uint32_t first, uint32_t second) {
    return WriteUsbRegister(kUsbRegClock, ClockCode(first, second));
}

bool ScanCtrl::EnableASICWatchDog(int on) {
    return WriteRegisterBits(*this, kRegEnable, kWatchDogEnable, on);
}

void ScanCtrl::SetASICWatchTime(uint32_t seconds) {
    // Steps of 30 seconds, rounded down: 100 seconds give 3, placed in the upper half as 0x30,
    // while 600 seconds give 20 and are limited to 15.
    const uint8_t units = std::min<uint8_t>(uint8_t(seconds / 30), 15);
    WriteRegisterField(*this, kRegWatchTime, 0xF0, uint8_t(units << 4));
}

bool ScanCtrl::SetScanForward(int forward) {
    // The register bit means reverse, hence the negation.
    return WriteRegisterBits(*this, kRegScanDirection, kScanReverse, !forward);
}

void ScanCtrl::SetStgCCDParam(int32_t flag, uint32_t distance) {
    m_StaggerFlag = flag;
    m_StgDistance = distance;
}

bool ScanCtrl::GPIO_ASIC(int pin, int on) {
    // Sets or clears the pin's bit in the first register, then clears the same bit in the second;
    // the second is left alone when the first write fails.
    auto drive = [&](uint8_t level, uint8_t other, int bit) {
        const uint8_t mask = uint8_t(1u << bit);
        return WriteRegisterBits(*this, level, mask, on) &&
               WriteRegisterBits(*this, other, mask, false);
    };
    if (pin >= 1 && pin <= 8)
        return drive(0x6F, 0x6D, pin - 1);
    // Pin 11 is bit 2 of 0x6E, with its partner bit in 0x6C.
    if (pin >= 9 && pin <= 16)
        return drive(0x6E, 0x6C, pin - 9);
    // These two pins have no second register to clear.
    if (pin == 17 || pin == 18)
        return WriteRegisterBits(*this, 0x6B, uint8_t(1u << (pin - 17)), on);
    return false;
}

// Code 75 gives 208 / 208 = 1.0 and code 255 about 7.4. The divisor cannot reach zero, since an
// 8-bit code leaves at least 28.
bool ScanCtrl::GetGainLevel(uint8_t code, double* out) {
    if (!out)
        return false;
    *out = kGainScale / (kGainBase - code);
    return true;
}

// The inverse of GetGainLevel, truncated: level 2.0 gives 283 - 104 = 179. The result is not
// limited to 8 bits; level 0.5 gives -133.
bool ScanCtrl::GetGainCode(double level, int32_t* out) {
    if (!out || !(level > 0.0))
        return false;
    *out = int32_t(kGainBase - kGainScale / level);
    return true;
}

bool ScanCtrl::CancelScan() {
    return false;
}

bool ScanCtrl::FreeDiffBuf() {
    // Only the ring of the current sample width is released; one allocated under the other setting
    // of m_16Bit stays.
    LineRing& ring = CurrentRing();
    ring.block.reset();
    ring.lines.clear();
    ring.lineBytes = 0;
    return true;
}

bool ScanCtrl::AllocDiffBuf(uint32_t lines, uint32_t lineBytes) {
    LineRing& ring = CurrentRing();
    FreeDiffBuf();
    if (lines == 0)
        return false;
    // An even stride keeps every 16-bit line aligned. A length of 101 gives a stride of 100, which
    // is enough because CopyRaw stores whole samples only.
    const uint64_t stride = m_16Bit ? (lineBytes & ~1u) : lineBytes;
    ring.lines.resize(lines);
    ring.block = KBlock<uint8_t>(size_t(uint64_t(lines) * lineBytes + 512));
    if (!ring.block) {
        ring.lines.clear();
        return false;
    }
    for (uint32_t i = 0; i < lines; ++i)
        ring.lines[i] = ring.block.get() + i * stride;
    ring.lineBytes = lineBytes;
    return true;
}

void ScanCtrl::StartRawData() {
    m_ScanActive = 1;
    m_BytesFetched = 0;
    RawBuffer& raw = CurrentRawBuffer();
    uint8_t* base = m_RawBuffer.get();
    const size_t size = m_RawBuffer.size();
    raw.start = raw.fill = raw.read = base;
    // last plus one sample is the end at which CopyRaw wraps. A size of 101 with 16-bit samples
    // puts last at offset 98 and the end at 100; a buffer under two bytes gets last at its start.
    if (!base || size < 2)
        raw.last = base;
    else
        raw.last = m_16Bit ? base + (size / 2) * 2 - 2 : base + size - 1;
}

uint8_t* ScanCtrl::ReadLineBuffer(size_t bytes, size_t written) {
    if (m_ReadLineBuffer.size() != bytes)
        m_ReadLineBuffer = fv::driver::KBlock<uint8_t>(bytes);
    else if (m_ReadLineBuffer)
        std::memset(m_ReadLineBuffer.get(), 0, std::min(m_ReadLineWritten, bytes));
    if (!m_ReadLineBuffer) {
        m_ReadLineWritten = 0;
        return nullptr;
    }
    // Decides how much the next call clears, so a caller that writes beyond `written` would leave
    // old bytes in later lines.
    m_ReadLineWritten = std::min(written, bytes);
    return m_ReadLineBuffer.get();
}

bool ScanCtrl::FetchRawImage(uint32_t bytes) {
    m_BytesFetched = bytes;
    // Limited to what is left, so the unsigned count stops at 0 instead of wrapping.
    m_BytesRemaining -= std::min(m_BytesRemaining, bytes);
    RawBuffer& raw = CurrentRawBuffer();
    // Every fetch starts at the front again, so data not yet read from the last one is
    // overwritten.
    raw.fill = raw.read = raw.start;
    if (!raw.start || bytes > m_RawBuffer.size())
        return false;
    return ReadRawData(raw.start, bytes);
}

// Takes the next bytes from the raw buffer, continuing at its start when the end is reached. A
// failed call leaves the read position where it was.
template <class Sample>
bool ScanCtrl::CopyRaw(uint8_t* out, uint32_t bytes) {
    if (!m_ScanActive)
        return false;
    // With nothing fetched and nothing outstanding the line is delivered as zeros and counts as a
    // success.
    if (m_BytesFetched == 0 && m_BytesRemaining == 0) {
        std::memset(out, 0, bytes);
        return true;
    }
    // m_BytesFetched is the size of the last fetch and is not reduced by reading, so the caller
    // has to count how many lines a fetch holds.
    if (m_BytesFetched < bytes) {
        // Data that does not arrive in the time it can take ends the wait.
        const uint32_t losses = m_PowerLosses;
        const fv::driver::WaitEnd end = fv::driver::PollScanner(
            [&](bool& done) {
                done = m_BytesFetched >= bytes;
                return true;
            },
            fv::driver::kFirstDataWaitMicros, kRawDataWaitMicros);
        if (!EndWait(end, fv::driver::ScannerFault::DataNeverCame, losses))
            return false;
    }

    RawBuffer& raw = CurrentRawBuffer();
    if (!raw.start || raw.read < raw.start || raw.read > raw.last + sizeof(Sample))
        return false;
    // Rounds down to whole samples: 101 bytes become 100 for 16-bit samples, and the odd output
    // byte stays untouched.
    const size_t count = bytes & ~(sizeof(Sample) - 1);
    uint8_t* end = raw.last + sizeof(Sample);
    const size_t toEnd = size_t(end - raw.read);
    // Equality goes the wrapping way: rest is then 0 and the read position returns to the start.
    // With 30 bytes to the end and 100 wanted, 70 come from the front.
    if (toEnd > count) {
        std::memcpy(out, raw.read, count);
        raw.read += count;
        return true;
    }
    const size_t rest = count - toEnd;
    if (rest > size_t(end - raw.start))
        return false;
    std::memcpy(out, raw.read, toEnd);
    std::memcpy(out + toEnd, raw.start, rest);
    raw.read = raw.start + rest;
    return true;
}

bool ScanCtrl::GetRawImageB(uint8_t* out, uint32_t bytes) {
    return out && CopyRaw<uint8_t>(out, bytes);
}

// The length counts bytes, not samples, although the output is 16 bits wide.
bool ScanCtrl::GetRawImageW(uint16_t* out, uint32_t bytes) {
    return out && CopyRaw<uint16_t>(reinterpret_cast<uint8_t*>(out), bytes);
}

// Delivers one line and takes one raw line in. Without stagger or colour distance the raw line
// goes straight to the output and no ring is needed.
template <class Sample>
bool ScanCtrl::AssembleLine(uint8_t* out, uint32_t bytes, bool stagger) {
    if (!out || !m_ScanActive)
        return false;
    if (!stagger && m_LineDiff == 0)
        return CopyRaw<Sample>(out, bytes);
    LineRing& ring = CurrentRing();
    // The ring must have been allocated for the current sample width with exactly m_RingSize
    // lines; these checks also keep the modulo and subscripts below valid.
    if (m_RingSize == 0 || ring.lines.size() != m_RingSize || m_RingIndex >= m_RingSize ||
        bytes > ring.lineBytes)
        return false;

    const RingLines lines = ColourRingLines(m_RingIndex, m_LineDiff, m_RingSize, m_BGRLineSequence);
    if (!stagger) {
        AssembleColourLine(ring.lines.data(), lines, sizeof(Sample), out, bytes);
    } else {
        // Without line correction a colour scan still keeps the three samples of a pixel
        // together; only a one-channel scan pairs single samples.
        const bool colour = m_LineDiff != 0 || m_BitsPerPixel == 24 || m_BitsPerPixel == 48;
        const RingLines delayed = DelayedRingLines(lines, m_StgDistance, m_RingSize);
        // With order 1 the even pixels, counted from 0, come from the later lines; otherwise the
        // odd ones do.
        const bool delayedFirst = m_StaggerOrder == 1;
        AssembleStaggerLine(ring.lines.data(), delayedFirst ? delayed : lines,
                            delayedFirst ? lines : delayed, colour ? 3 : 1, sizeof(Sample), out,
                            bytes);
    }
    // The slot at m_RingIndex holds the oldest line, which the assembly above still needed, so it
    // is overwritten only now. The first m_RingSize calls therefore draw on slots not yet filled,
    // and their output is no complete image line. If the read fails the index stays, and the next
    // call builds the same line again.
    if (!CopyRaw<Sample>(ring.lines[m_RingIndex], bytes))
        return false;
    m_RingIndex = (m_RingIndex + 1) % m_RingSize;
    return true;
}

bool ScanCtrl::GetImageDataB(uint8_t* out, uint32_t bytes) {
    return AssembleLine<uint8_t>(out, bytes, false);
}

bool ScanCtrl::GetImageDataW(uint16_t* out, uint32_t bytes) {
    return AssembleLine<uint16_t>(reinterpret_cast<uint8_t*>(out), bytes, false);
}

// The stagger variants need the ring even when m_LineDiff is 0.
bool ScanCtrl::GetStgImageDataB(uint8_t* out, uint32_t bytes) {
    return AssembleLine<uint8_t>(out, bytes, true);
}

bool ScanCtrl::GetStgImageDataW(uint16_t* out, uint32_t bytes) {
    return AssembleLine<uint16_t>(reinterpret_cast<uint8_t*>(out), bytes, true);
}
