// The gamma record of one scan: the tables and values the controller (and the film and
// multi-photo modes) hand to the device for the scan's gamma and masking download.
#pragma once

#include <cstdint>

struct GammaInfo {
    // The user's tone tables (65536 entries each), red, green, blue.
    uint16_t* userGamma[3] = {};
    // The parameter database's gamma tables (65536 entries each); for gray the one table
    // three times; null when the database has no block.
    uint16_t* tableGamma[3] = {};
    // The monitor-gamma values of a tone record; the first is the one handed to the device.
    double monitorGamma[4] = {};
    // 1 when the database's second kind of gamma block was chosen.
    uint8_t secondKind = 0;
};
