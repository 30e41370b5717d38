// The engines' internal scan request, handed whole to the chip layer. Values in host order.
#pragma once

#include <cstdint>

struct sUniScanParam {
    uint16_t wXStart = 0; // 1/2400 inch from the left end of the sensor
    uint16_t wPixels = 0; // pixels per line at wXRes
    uint16_t wYStart = 0; // 1/2400 inch from the carriage position where the scan starts
    uint16_t wLines = 0;
    uint16_t wXRes = 0; // dots per inch
    uint16_t wYRes = 0;
    uint8_t bOneChannel = 0;    // 1: one channel (gray)
    uint8_t bChannel = 0;       // with bOneChannel: 3 = gray mixed from R, G and B
    uint8_t bBitsPerSample = 0; // 8 or 16
    uint8_t bReserved = 0;
    double dLineTime = 0; // line exposure time, milliseconds
    double dReserved[3] = {};
    double dChannelTime[3] = {}; // R, G and B exposure times, milliseconds
    uint16_t wReserved = 0;
    uint8_t bSpeed = 0;      // sensor speed code: 4, 2 or 1
    uint8_t bDummyLines = 0; // idle line periods between two delivered lines, 0 to 15
    // Flags byte 1, bit 0 first.
    uint8_t fKeepSetup : 1 = 0; // repeat the previous chip set-up and only start again
    uint8_t fUnused1 : 1 = 0;
    uint8_t fStationary : 1 = 0; // the carriage does not move
    uint8_t fUnused3 : 1 = 0;
    uint8_t fAutoGoHome : 1 = 0;     // the chip returns the carriage home after the scan
    uint8_t fStartStop : 1 = 0;      // start/stop motor mode
    uint8_t fLineCorrection : 1 = 0; // compensate the distance between the colour lines
    uint8_t fUnused7 : 1 = 0;
    // Flags byte 2, bit 0 first.
    uint8_t fUnused0 : 1 = 0;
    uint8_t fShading : 1 = 0; // the chip applies shading correction
    uint8_t fGamma : 1 = 0;   // the chip maps samples through the 8-bit gamma tables
    uint8_t fUnusedHigh : 5 = 0;
};

static_assert(sizeof(sUniScanParam) == 80);
