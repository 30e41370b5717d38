/*
 * Converts item descriptors to and from fixed big-endian records, byte by byte, so the result does
 * not depend on the host's byte order. The Sim forms handle the 100 bytes of an item; the Adv
 * forms call them and add the purpose class at offset 100, making 104. The item id decides how the
 * first two values are stored, so it is read before them.
 */
#include "ui/simple/items/SSimItemDesc.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t kIDOffset = 0;
constexpr size_t kNameIndexOffset = 4;
constexpr size_t kNameOffset = 8;
constexpr size_t kValue1Offset = 72;
constexpr size_t kValue2Offset = 80;
constexpr size_t kValue3Offset = 88;
constexpr size_t kMaskOffset = 96;
constexpr size_t kPourTypeOffset = 100;
constexpr size_t kMaxNameLength = SSimItemDesc::kNameSize - 1;

void Put32(uint8_t* p, uint32_t v) {
    // The most significant byte goes first: 0x4B000001 is stored as 4B 00 00 01.
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutDouble(uint8_t* p, double v) {
    // The bit pattern goes out as two 32-bit halves, high half first: 640.0 is 0x4084000000000000,
    // so its bytes begin 40 84.
    const auto bits = std::bit_cast<uint64_t>(v);
    Put32(p, uint32_t(bits >> 32));
    Put32(p + 4, uint32_t(bits));
}

double GetDouble(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t(Get32(p)) << 32 | Get32(p + 4));
}

bool HoldsDoubles(uint32_t id) {
    return (id & simitem::kOutputSizeCategory) != 0;
}

void PutValue(uint8_t* p, const UDataType& v, bool asDouble) {
    // The category picks the form; a value built as the other kind reads as 0 through UDataType's
    // accessors and is stored as 0.
    if (asDouble)
        PutDouble(p, v.AsDouble());
    else
        Put32(p, v.AsUInt());
}

UDataType GetValue(const uint8_t* p, bool asDouble) {
    return asDouble ? UDataType(GetDouble(p)) : UDataType(Get32(p));
}

} // namespace

SSimItemDesc::SSimItemDesc(uint32_t itemID, int32_t index, const char* itemName, UDataType v1,
                           UDataType v2, UDataType v3, uint32_t itemMask)
    : id(itemID), nameIndex(index), value1(v1), value2(v2), value3(v3), mask(itemMask) {
    const size_t length = itemName ? std::min(std::strlen(itemName), kMaxNameLength) : 0;
    name[0] = uint8_t(length);
    if (length != 0)
        std::memcpy(name + 1, itemName, length);
}

void SetDescName(SSimItemDesc& desc, const unsigned char* name) {
    std::memset(desc.name, 0, sizeof desc.name);
    const size_t length = name ? std::min<size_t>(name[0], kMaxNameLength) : 0;
    desc.name[0] = uint8_t(length);
    if (length != 0)
        std::memcpy(desc.name + 1, name + 1, length);
}

void SimSwapHostToBig(const SSimItemDesc& desc, uint8_t out[SSimItemDesc::kStoredSize]) {
    // Clearing first leaves zeros after a short name and in the unused four bytes of a 32-bit
    // value, so equal descriptors give equal records.
    std::memset(out, 0, SSimItemDesc::kStoredSize);
    Put32(out + kIDOffset, desc.id);
    Put32(out + kNameIndexOffset, uint32_t(desc.nameIndex));
    const size_t length = std::min<size_t>(desc.name[0], kMaxNameLength);
    out[kNameOffset] = uint8_t(length);
    std::memcpy(out + kNameOffset + 1, desc.name + 1, length);
    const bool doubles = HoldsDoubles(desc.id);
    PutValue(out + kValue1Offset, desc.value1, doubles);
    PutValue(out + kValue2Offset, desc.value2, doubles);
    PutValue(out + kValue3Offset, desc.value3, false);
    Put32(out + kMaskOffset, desc.mask);
}

void SimSwapBigToHost(const uint8_t in[SSimItemDesc::kStoredSize], SSimItemDesc& desc) {
    desc.id = Get32(in + kIDOffset);
    desc.nameIndex = int32_t(Get32(in + kNameIndexOffset));
    std::memset(desc.name, 0, sizeof desc.name);
    // A stored length of 200 becomes 63 here, so a caller that must reject overlong names has to
    // check the raw byte itself.
    const size_t length = std::min<size_t>(in[kNameOffset], kMaxNameLength);
    desc.name[0] = uint8_t(length);
    std::memcpy(desc.name + 1, in + kNameOffset + 1, length);
    const bool doubles = HoldsDoubles(desc.id);
    desc.value1 = GetValue(in + kValue1Offset, doubles);
    desc.value2 = GetValue(in + kValue2Offset, doubles);
    desc.value3 = GetValue(in + kValue3Offset, false);
    desc.mask = Get32(in + kMaskOffset);
}

void AdvSwapHostToBig(const SAdvItemDesc& desc, uint8_t out[SAdvItemDesc::kStoredSize]) {
    SimSwapHostToBig(desc.desc, out);
    Put32(out + kPourTypeOffset, desc.pourType);
}

void AdvSwapBigToHost(const uint8_t in[SAdvItemDesc::kStoredSize], SAdvItemDesc& desc) {
    SimSwapBigToHost(in, desc.desc);
    desc.pourType = Get32(in + kPourTypeOffset);
}
