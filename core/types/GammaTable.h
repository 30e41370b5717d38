// The size of the 16-bit gamma tables the system passes around: the image's tables, the ones the
// data source sends to the driver plug-in and the ones the parameter files hold.
#pragma once

#include <cstdint>

// Entries of one gamma table, indexed by a 16-bit sample.
constexpr uint32_t kGammaEntries = 65536;
