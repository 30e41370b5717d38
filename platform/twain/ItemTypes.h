// The bytes one item of each TWAIN item type takes in a container, for the data source and
// its hosts alike, and the data source's private item types.
#pragma once

#include "twain/TWAIN.h"

#include <cstdint>

// The data source's private item types.
enum : TW_UINT16 {
    kTwTyFileSpec = 0xFF01,   // a file specification, 70 bytes
    kTwTyDouble = 0xFF02,     // a double, 8 bytes
    kTwTyFourLongs = 0xFF03,  // four 32-bit values, 16 bytes
    kTwTyProfileInfo = 0xFF04 // a colour-matching profile record, 640 bytes
};

namespace fv::twain {

// The size of one item; 0 for a type that is neither TWAIN's nor the data source's.
constexpr uint32_t ItemSize(TW_UINT16 type) {
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
        return 4;
    case TWTY_FRAME:
        return sizeof(TW_FRAME);
    case TWTY_STR32:
        return 34;
    case TWTY_STR64:
        return 66;
    case TWTY_STR128:
        return 130;
    case TWTY_STR255:
        return 256;
    case kTwTyFileSpec:
        return 70;
    case kTwTyDouble:
        return 8;
    case kTwTyFourLongs:
        return 16;
    case kTwTyProfileInfo:
        return 640;
    default:
        return 0;
    }
}

} // namespace fv::twain
