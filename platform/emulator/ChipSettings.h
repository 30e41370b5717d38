// The scan and motor set-up the emulated chip runs with, decoded from its registers and motor
// tables as the host left them when it wrote the go register.
#pragma once

#include <cstdint>
#include <vector>

namespace fv::emulator {

class Chip;

// Horizontal geometry and sample format.
struct ImageSettings {
    uint32_t opticalDpi = 2400; // H: reg 0x05 bits 6 and 7
    uint32_t speed = 1;         // S: reg 0x18 bits 0 and 1, plus 1
    uint32_t dpiset = 0;        // regs 0x2C and 0x2D
    uint32_t startPixel = 0;    // regs 0x30 and 0x31
    uint32_t endPixel = 0;      // regs 0x32 and 0x33
    uint32_t pixelOffset = 0;   // reg 0x34
    uint32_t pixels = 0;        // output pixels per line
    int32_t firstX = 0;         // physical x of output pixel 0, 1/2400 inch
    int32_t pitchX = 1;         // physical distance of neighbouring output pixels
    // Channels: 3, or 1 with `channel` the colour delivered.
    uint32_t channels = 3;
    int channel = 1;
    uint32_t sampleBytes = 1; // 1 or 2 (16-bit little-endian samples)
    bool lineArt = false;     // one bit per pixel
    uint8_t lineArtThreshold = 0x80; // reg 0x2E: an 8-bit value below it is a black dot
    bool shading = false;      // reg 0x01 bit 5
    bool areaShading = false;  // reg 0x01 bit 1: one shading slot per output pixel
    bool gamma = false;        // reg 0x05 bit 3
    bool fallingGamma = false; // reg 0x08 bit 6
    // Reg 0x03 bit 6: an output pixel coarser than the sensor's cells is the mean of the cells
    // it spans; off, it is the one cell at its middle.
    bool average = false;
    // The sensor's even and odd pixels sit on rows apart. The host realigns them only at the
    // optical resolution, so the chip shows the offset only when it delivers every sensor
    // pixel; at coarser sampling it reads one row of the pair.
    bool staggered = false;

    uint32_t BytesPerLine() const;
};

ImageSettings DecodeImageSettings(const Chip& chip);

// The motor programme: timing on the shared clock and the carriage's travel.
struct MotorSettings {
    double timeUnitMicros = 0.0;     // u x P: the controller time unit times the period multiplier
    uint32_t feedSteps = 0;          // FEEDL, regs 0x3D to 0x3F
    uint32_t table1Steps = 1;        // U1: reg 0x67 bits 6 and 7
    uint32_t table2Steps = 1;        // U2: reg 0x68 bits 6 and 7
    uint32_t stepsPerLine = 1;       // K: reg 0x1E bits 0 to 3, plus 1
    uint32_t linePeriod = 0;         // regs 0x38 and 0x39
    uint32_t lineCount = 0;          // LINCNT, regs 0x25 to 0x27
    uint32_t scan3Entries = 0;       // entries of scan table 3 (twice reg 0x69)
    std::vector<uint16_t> scanTable; // scan table 1
    std::vector<uint16_t> fastTable; // the fast-move table (twice reg 0x5F entries)
    bool scanEnabled = false;        // reg 0x01 bit 0
    bool backward = false;           // reg 0x02 bit 2 exclusive-or reg 0x09 bit 3
    bool fastSlope = false;          // reg 0x02 bit 3
    bool power = false;              // reg 0x02 bit 4: the carriage moves
    bool autoGoHome = false;         // reg 0x02 bit 5
    bool wide16 = false;             // 48-bit colour (16-bit samples, three channels)

    // A move: its distance in 1/2400 inch and its duration.
    double MoveDistance() const;
    double MoveMicros(double distance) const;
    // A scan: the distance between delivered lines (0 for a carriage that stays), the travel
    // from the start to the first line, the travel after the last line, and the times.
    double LinePitch() const;
    double ScanTop() const;
    double ScanTail() const;
    double FeedMicros() const;
    double LineMicros() const;
    // The time the carriage takes to travel home from `distance` at the fast-move speed.
    double ReturnMicros(double distance) const;
};

MotorSettings DecodeMotorSettings(const Chip& chip);

} // namespace fv::emulator
