// The descriptor of one scan-setting item and its stored forms.
//
// An item id (32 bits) says what kind of item it is and which one: bits 0-23 the item number
// (one bit set for the built-in items; children are matched to their parents' masks by it),
// bits 24-27 flags of the category, bit 28 image source, 29 purpose, 30 output size, and bit 31
// on a purpose the entry for a new user-defined size at the end of its output-size menu.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstddef>
#include <cstdint>

namespace simitem {

constexpr uint32_t kNumberMask = 0x00FFFFFF;
constexpr uint32_t kImageSourceCategory = 0x10000000;
constexpr uint32_t kPurposeCategory = 0x20000000;
constexpr uint32_t kOutputSizeCategory = 0x40000000;
constexpr uint32_t kCustomMenuFlag = 0x80000000;
// Bits 24 and 25: on a source flatbed (01) or film (10); on purposes and output sizes the
// layout variant: 11 every layout, 01 the Japanese layout only, 10 the others only.
constexpr uint32_t kVariantMask = 0x03000000;
constexpr uint32_t kJapaneseVariant = 0x01000000;
constexpr uint32_t kFlatbedSource = 0x01000000;
constexpr uint32_t kFilmSource = 0x02000000;
constexpr uint32_t kPositiveFilm = 0x0A000000;
constexpr uint32_t kCustomSizeFlag = 0x04000000;
constexpr uint32_t kFreeCropFlag = 0x08000000;

// Purpose classes of output sizes, and the ids of the default items.
constexpr uint32_t kPrintPurpose = 0xA0000001;
constexpr uint32_t kScreenPurpose = 0xA3000002;
constexpr uint32_t kDefaultPurposeID = 0xA0000001;
constexpr uint32_t kDefaultOutputSizeID = 0x4B000001;

// Units of output sizes (and of lengths): pixels are stored as they are, the others in
// 1/1200 inch.
constexpr uint32_t kUnitsInches = 0;
constexpr uint32_t kUnitsCentimetres = 1;
constexpr uint32_t kUnitsPixels = 5;

constexpr bool IsFlatbedSource(uint32_t id) {
    return (id & kVariantMask) == kFlatbedSource;
}
constexpr bool IsFilmSource(uint32_t id) {
    return (id & kVariantMask) == kFilmSource;
}
constexpr bool IsPositiveFilmSource(uint32_t id) {
    return ((id & 0x0C000000) | kFilmSource) == kPositiveFilm;
}

} // namespace simitem

// Eight bytes holding either a double or an unsigned 32-bit number in the first four bytes
// (the other four zero). Which one it is follows from the item the descriptor belongs to.
class UDataType {
public:
    constexpr UDataType() = default;
    constexpr UDataType(double value) : mIsDouble(true), mDouble(value) {}
    constexpr UDataType(uint32_t value) : mUInt(value) {}

    constexpr double AsDouble() const { return mIsDouble ? mDouble : 0.0; }
    constexpr uint32_t AsUInt() const { return mIsDouble ? 0 : mUInt; }

private:
    bool mIsDouble = false;
    double mDouble = 0.0;
    uint32_t mUInt = 0;
};

// One item: id, index of its default name in its category's name list, its own name (a
// length-prefixed string of at most 63 characters; empty: the name comes from the list), three
// values and the mask of its children's item numbers. Image source: option flags (u32);
// purpose: default output resolution (u32); output size: width, height (doubles) and units.
struct SSimItemDesc {
    static constexpr size_t kNameSize = 64;
    static constexpr size_t kStoredSize = 100;

    constexpr SSimItemDesc() = default;
    SSimItemDesc(uint32_t itemID, int32_t nameIndex, const char* name, UDataType value1,
                 UDataType value2, UDataType value3, uint32_t mask);

    uint32_t id = 0;
    int32_t nameIndex = 0;
    unsigned char name[kNameSize] = {};
    UDataType value1;
    UDataType value2;
    UDataType value3;
    uint32_t mask = 0;
};

// The stored record of an output size: its descriptor and the purpose class it belongs to.
struct SAdvItemDesc {
    static constexpr size_t kStoredSize = 104;

    SSimItemDesc desc;
    uint32_t pourType = 0;
};

// Copies a length-prefixed name into a descriptor's name field, cut to 63 characters.
void SetDescName(SSimItemDesc& desc, const unsigned char* name);

// The stored forms, every number big-endian. Values are written and read as the descriptor's
// category has them: doubles for width and height of an output size, 32-bit numbers in the
// first four bytes otherwise. A stored name longer than 63 characters is cut to 63.
void SimSwapHostToBig(const SSimItemDesc& desc, uint8_t out[SSimItemDesc::kStoredSize]);
void SimSwapBigToHost(const uint8_t in[SSimItemDesc::kStoredSize], SSimItemDesc& desc);
void AdvSwapHostToBig(const SAdvItemDesc& desc, uint8_t out[SAdvItemDesc::kStoredSize]);
void AdvSwapBigToHost(const uint8_t in[SAdvItemDesc::kStoredSize], SAdvItemDesc& desc);
