// The automatic-exposure record of a film image: the words the scanner device exchanges with
// the driver plug-in and the film exposure file stores.
#pragma once

#include <cstdint>

constexpr uint32_t kAGDataWords = 11;
