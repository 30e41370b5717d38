// The run-time records built from the setting tables: the register image, the per-mode register
// sets, the motor curves and slope rows, and the lamp-timing sections.
#pragma once

#include <cstdint>

// One register of the base image.
struct RegRec {
    uint8_t value;
    uint8_t flag; // bit 0: restored after the chip lost its registers
};

// A register set: `count` {register, value} byte pairs.
struct RegTable {
    uint16_t count;
    uint8_t* pairs;
};

// One motor acceleration curve: `count` ascending speeds in pulses per second.
struct SlopeCurveRec {
    int32_t count;
    double* curve;
};

// One slope row: which curve a motor table is built from, and how.
struct SlopeRec {
    double pps;          // the speed at which a short-move table ends (short-move rows only)
    int32_t reserved[2]; // never set
    int32_t stepLimit;   // the largest number of table entries, or the short-move limit
    int32_t curve;       // 1-based index into api_SlopeCurve
    int32_t vref;        // the motor driver's reference-voltage selection, 0 to 3
    int32_t unit;        // motor steps per table entry: 1, 2, 4 or 8
};

// Lamp timing of one section for one sample width and link.
struct FLETiming {
    uint16_t SM;
    uint16_t DM;
    uint32_t TGw;
    uint32_t TGr; // TGw - TGr of the table
    uint32_t TGg; // TGw - TGg
    uint32_t TGb; // TGw - TGb
    uint8_t Tp;   // the period multiplier
};

// Lamp timing of one resolution: `count` sections of scan width, bounded in inches by
// boundary[k] and boundary[k + 1], each with a timing for 16-bit and 8-bit samples on a USB 1.1
// link and 16-bit and 8-bit samples on a USB 2.0 link, in that order.
struct FLEItem {
    static constexpr int kMaxSections = 5;
    static constexpr int kTimings = 4;

    uint8_t count;
    double boundary[kMaxSections + 1];
    FLETiming timing[kMaxSections + 1][kTimings];
};
