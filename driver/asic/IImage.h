// The register model's image side: pixel format, scan window, the per-pixel shading memory and
// the tone tables of the chip.
//
// The chip's shading memory (buffer memory from address 0) holds per pixel six 16-bit words,
// {dark, gain} for colours 0, 1 and 2, in blocks of 512 words of which the first 510 hold 85
// pixels. The tone memory (static RAM) holds three tables of 256 16-bit entries at addresses 0,
// 256 and 512.
#pragma once

#include "driver/usb/UsbScan.h"

#include <cstddef>
#include <cstdint>

class IImage : public virtual UsbScan {
public:
    // Entries of each calibration array, in 600-dots-per-inch pixels.
    static constexpr size_t kCalibrationPixels = 22000;
    // The white gain of 1.0.
    static constexpr uint16_t kUnityGain = 8192;
    static constexpr size_t kShadingBlockWords = 512;
    static constexpr size_t kShadingBlockUsedWords = 510;
    static constexpr size_t kChipGammaEntries = 256;

    void SetLineDifference(uint8_t lines) { m_LineDifference = lines; }
    // The colour line distance at vertical resolution `yres`; 0 unless colour is scanned.
    uint32_t GetLineDifference(uint32_t yres) const;
    // Pixel format and channel selection in registers 0x06 and 0x04.
    bool SetColorDepth(uint8_t depth, uint8_t channel);
    // Bytes of `pixels` samples of `depth` bits per pixel; 0 for a depth the chip does not know.
    static int64_t CalcImageRawDataLen(uint32_t pixels, uint8_t depth);
    bool SetWordPerLine(uint32_t words);
    // The scan window in pixels; the first argument is not used.
    bool SetScanMargin(uint16_t unused, uint16_t start, uint16_t end);
    bool SetScanLength(uint32_t lines);
    bool SetScanResolution(uint16_t dpi);
    // Unity shading (dark 0, gain 1.0) for every pixel of the sensor.
    bool SetDefaultShadding();
    // Identity tone tables.
    bool SetDefaultGamma();
    // The tone mapping mode of reg 0x08: `mode` 1 for a rising curve; for channels 1 to 3 also
    // the channel's clip-enable and clip-select bits.
    bool SetGammaReg(int mode, uint8_t channel, int enable, int select);
    bool EnableGamma(int on);
    bool EnableShading(int on);
    bool EnableAverage(int on);
    bool ClrScanCount();
    bool EnablePattern(int on);
    // The white gain of a pixel whose white reading `white` over its dark level `dark` should
    // come out as `target` x 256: target x 2^21 / (white - dark). A white reading of 0 gives
    // unity; a gain beyond 16 bits, or no difference at all, gives the largest gain; a white
    // below the dark level gives 0.
    static uint16_t ShadingGain(uint16_t white, uint16_t dark, uint16_t target);
    // Shading for the scan window only: the calibration arrays averaged down to `dpi` (75 to
    // 600) from `start` (2400-dots-per-inch pixels) for `width` pixels. Nothing with `enable` 0.
    bool WriteAreaShadding(int enable, uint16_t dpi, uint32_t start, uint32_t width);

    int32_t m_StaggerOrder = 0; // 1: even pixels come from the delayed line
    int32_t m_StaggerFlag = 0;
    uint8_t m_LineDifference = 0;
    uint8_t m_BitsPerPixel = 0;
    uint8_t m_PixelOffset = 0;
    uint16_t m_Gain[3][kCalibrationPixels] = {};
    uint16_t m_Dark[3][kCalibrationPixels] = {};
    uint16_t m_TimingSelector = 15;
    uint16_t m_LampLevel = 255;
    // The sensor's optical resolution, by the configured sensor mode.
    uint32_t m_OpticalResolution = 0;
};
