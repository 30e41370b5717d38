/*
 * Sets up what the chip delivers per line and how it corrects it: pixel format, scan window,
 * shading and tone tables. Register changes start from the shadow values, so the bits that belong
 * to other settings survive. Shading draws on the m_Dark and m_Gain calibration arrays:
 * SetDefaultShadding fills the gains with unity, and WriteAreaShadding averages both arrays for
 * the scan window and loads the result. m_OpticalResolution must be set before the line distance
 * or the default shading is computed.
 */
#include "driver/asic/IImage.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/DriverMemory.h"

#include <algorithm>
#include <cmath>

using namespace fv::driver;

namespace {

// Unity shading per 600 dots per inch of optical resolution.
constexpr uint32_t kDefaultShadingPixels = 5400;
constexpr size_t kWordsPerPixel = 6;
// 69 blocks of 512 words, which is room for 69 x 85 = 5865 pixels.
constexpr size_t kAreaShadingWords = 35328;

uint8_t TimingBits(uint16_t selector) {
    switch (selector) {
    case 15:
        return 0xA0;
    case 18:
        return 0xC0;
    default:
        return 0x00;
    }
}

void StoreLE16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// The channel selection bits of one-channel formats: channel 0, 1 or 2.
uint8_t ChannelBits(uint8_t channel) {
    // Channels 0, 1 and 2 give 0x04, 0x08 and 0x0C; a higher number selects none.
    return channel < 3 ? uint8_t(0x04 * (channel + 1)) : 0;
}

} // namespace

uint32_t IImage::GetLineDifference(uint32_t yres) const {
    if ((m_BitsPerPixel != 24 && m_BitsPerPixel != 48) || m_LineDifference == 0)
        return 0;
    if (yres == 0 || m_OpticalResolution == 0)
        return 0;
    // The stored distance counts lines at optical resolution. With 8 lines at 1200, a scan at 600
    // gives 8 / 2 = 4, and one at 500 gives 8 / 2.4 = 3.33, cut to 3.
    return uint32_t(std::trunc(m_LineDifference / (double(m_OpticalResolution) / yres)));
}

// Each known depth replaces the format and timing bits outside the kept masks. Depths 9 and 11 are
// the 8-bit and 16-bit formats with fixed channel and timing bits, so `channel` and
// m_TimingSelector do not affect them. An unknown depth leaves m_BitsPerPixel alone and writes the
// shadow values back unchanged. m_BitsPerPixel changes before the writes and stays changed if they
// fail.
bool IImage::SetColorDepth(uint8_t depth, uint8_t channel) {
    const uint8_t a = ShadowOf(*this, kRegFormat) & kRegFormatKept;
    const uint8_t b = ShadowOf(*this, kRegTiming) & kRegTimingKept;
    const uint8_t t = TimingBits(m_TimingSelector);
    uint8_t format = ShadowOf(*this, kRegFormat);
    uint8_t timing = ShadowOf(*this, kRegTiming);
    switch (depth) {
    case 1:
        m_BitsPerPixel = 1;
        format = a + 0x88;
        timing = b + 0x80;
        break;
    case 8:
        m_BitsPerPixel = 8;
        format = a + ChannelBits(channel);
        timing = b + t;
        break;
    case 9:
        m_BitsPerPixel = 8;
        format = a + 0x08;
        timing = b + 0x80;
        break;
    case 11:
        m_BitsPerPixel = 16;
        format = a + 0x48;
        timing = b + 0x80;
        break;
    case 16:
        m_BitsPerPixel = 16;
        format = uint8_t(a + (channel < 3 ? 0x40 + ChannelBits(channel) : 0));
        timing = b + t;
        break;
    case 24:
        m_BitsPerPixel = 24;
        format = a;
        timing = b + t;
        break;
    case 48:
        m_BitsPerPixel = 48;
        format = a + 0x40;
        timing = b + t;
        break;
    default:
        break;
    }
    return WriteRegister(kRegTiming, timing, 1) && WriteRegister(kRegFormat, format, 1);
}

int64_t IImage::CalcImageRawDataLen(uint32_t pixels, uint8_t depth) {
    switch (depth) {
    case 1:
        // Eight pixels share a byte and a partial byte is dropped: 12 pixels give 1.
        return int64_t(pixels * 0.125);
    case 8:
    case 9:
    case 10:
        return pixels;
    case 11:
    case 16:
        // Widened before multiplying, so a large pixel count cannot overflow 32 bits.
        return int64_t(pixels) * 2;
    case 24:
        return int64_t(pixels) * 3;
    case 48:
        return int64_t(pixels) * 6;
    default:
        return 0;
    }
}

bool IImage::SetWordPerLine(uint32_t words) {
    return WriteTriRegister(kRegWordsPerLine, words);
}

bool IImage::SetScanMargin(uint16_t unused, uint16_t start, uint16_t end) {
    (void)unused;
    // The window starts on an even pixel and keeps its width: offset 3 with start 100 and end 300
    // gives 102 to 302.
    uint16_t first = uint16_t((m_PixelOffset + start) & ~1u);
    return WriteTwiRegister(kRegWindowStart, first) &&
           WriteTwiRegister(kRegWindowEnd, uint16_t(first + (end - start)));
}

bool IImage::SetScanLength(uint32_t lines) {
    return WriteTriRegister(kRegScanLength, lines);
}

bool IImage::SetScanResolution(uint16_t dpi) {
    return WriteTwiRegister(kRegResolution, dpi);
}

bool IImage::SetDefaultShadding() {
    const size_t pixels = size_t(m_OpticalResolution / 600) * kDefaultShadingPixels;
    KBlock<uint8_t> block(pixels * kWordsPerPixel * 2);
    if (!block)
        return false;
    for (size_t p = 0; p < pixels; ++p) {
        uint8_t* words = &block[p * kWordsPerPixel * 2];
        for (int c = 0; c < 3; ++c) {
            StoreLE16(words + 4 * c, 0);
            StoreLE16(words + 4 * c + 2, kUnityGain);
            // The sensor can have more pixels than the array: an optical resolution of 4800 gives
            // 8 x 5400 = 43200 against 22000 entries.
            if (p < kCalibrationPixels)
                m_Gain[c][p] = kUnityGain;
        }
    }
    return WriteBuffer(0, block.get(), uint32_t(block.size()));
}

bool IImage::SetDefaultGamma() {
    uint8_t table[kChipGammaEntries * 2];
    // Entry v is the first 16-bit input that yields v, so the identity curve has 256 at entry 1
    // and 65280 at entry 255.
    for (size_t i = 0; i < kChipGammaEntries; ++i)
        StoreLE16(table + 2 * i, uint16_t(i * 256));
    if (!WriteSRAM(0, table, sizeof table))
        return false;
    WriteSRAM(256, table, sizeof table);
    WriteSRAM(512, table, sizeof table);
    return true;
}

bool IImage::SetGammaReg(int mode, uint8_t channel, int enable, int select) {
    uint8_t value = ShadowOf(*this, kRegGammaMode);
    // Every mode other than 1 counts as falling. A channel outside 1 to 3 changes this direction
    // bit alone.
    value = mode == 1 ? uint8_t(value & ~kGammaFalling) : uint8_t(value | kGammaFalling);
    if (channel >= 1 && channel <= 3) {
        // Channel 1 uses bits 0x20 and 0x04, channel 2 uses 0x10 and 0x02, channel 3 uses 0x08 and
        // 0x01.
        const uint8_t enableBit = uint8_t(0x20 >> (channel - 1));
        const uint8_t selectBit = uint8_t(0x04 >> (channel - 1));
        value = enable ? uint8_t(value | enableBit) : uint8_t(value & ~enableBit);
        value = select ? uint8_t(value | selectBit) : uint8_t(value & ~selectBit);
    }
    return WriteRegister(kRegGammaMode, value, 1);
}

bool IImage::EnableGamma(int on) {
    return WriteRegisterBits(*this, kRegMode, kGammaOn, on);
}

bool IImage::EnableShading(int on) {
    return WriteRegisterBits(*this, kRegEnable, kShadingOn, on);
}

bool IImage::EnableAverage(int on) {
    return WriteRegisterBits(*this, kRegLamp, kAverageOn, on);
}

bool IImage::ClrScanCount() {
    return WriteRegisterBits(*this, kRegClearCount, 0x01, true);
}

bool IImage::EnablePattern(int on) {
    return WriteRegisterField(*this, kRegTiming, 0x07, on ? 0x02 : 0x00);
}

uint16_t IImage::ShadingGain(uint16_t white, uint16_t dark, uint16_t target) {
    constexpr uint64_t kLargest = 0xFFFF;
    // Tested before the dark comparison, so a white of 0 gives unity even when the dark level is
    // above it.
    if (white == 0)
        return kUnityGain;
    if (white < dark)
        return 0;
    const uint64_t difference = uint64_t(white - dark);
    if (difference == 0)
        return uint16_t(kLargest);
    // Target 200 over a difference of 51200 gives 8192, a gain of 1.0; a difference of 100 would
    // give 4194304 and is held at 65535. The shift needs 64 bits once the target reaches 2048.
    return uint16_t(std::min<uint64_t>((uint64_t(target) << 21) / difference, kLargest));
}

bool IImage::WriteAreaShadding(int enable, uint16_t dpi, uint32_t start, uint32_t width) {
    if (!enable)
        return true;
    if (!WaitForRegisterBitsClear(*this, kRegStatus, kStatusBusy))
        return false;
    // Only the resolutions that average whole calibration entries, and only entries that
    // exist, can be downloaded.
    if (dpi == 0 || dpi > 600)
        return false;
    // Calibration entries averaged into one output pixel: 1 at 600, 2 at 300, 8 at 75.
    const uint64_t step = 600 / dpi;
    // Dividing by 4 turns 2400-dpi pixels into 600-dpi entries, and the result is rounded down to
    // even: 2410 becomes 602.
    const uint64_t first = (start / 4) & ~uint64_t(1);
    const uint64_t span = uint64_t(width) * step + 4;
    // The last group can reach past the span. At 75 dpi and width 100 the span is 804, but the
    // group starting at 800 reads up to 807, so the bound is taken from the group's end.
    const uint64_t lastIndex = first + (span - 1) / step * step + step - 1;
    if (lastIndex >= kCalibrationPixels)
        return false;

    KBlock<uint8_t> block(kAreaShadingWords * 2);
    if (!block)
        return false;
    size_t written = 0;
    auto append = [&](uint16_t word) {
        if (written >= kAreaShadingWords)
            return false;
        StoreLE16(&block[written * 2], word);
        ++written;
        // After the 85th pixel of a block `written` is 510 and jumps to 512, which keeps a pixel
        // from straddling two blocks.
        if (written % kShadingBlockWords == kShadingBlockUsedWords)
            written += kShadingBlockWords - kShadingBlockUsedWords;
        return true;
    };
    for (uint64_t i = 0; i < span; i += step) {
        for (int c = 0; c < 3; ++c) {
            uint64_t dark = 0;
            uint64_t gain = 0;
            for (uint64_t k = 0; k < step; ++k) {
                dark += m_Dark[c][first + i + k];
                gain += m_Gain[c][first + i + k];
            }
            // A window too wide for the block ends here, before anything has been sent to the
            // chip.
            if (!append(uint16_t(dark / step)) || !append(uint16_t(gain / step)))
                return false;
        }
    }
    written = std::min(written, kAreaShadingWords);
    // The area bit is set only once the shading data has been transferred.
    return WriteBuffer(0, block.get(), uint32_t(written * 2)) &&
           WriteRegisterBits(*this, kRegEnable, kShadingAreaOnly, true);
}
