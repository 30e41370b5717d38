/*
 * Converts resolutions between dots per inch and dots per the unit in ICAP_UNITS. ToHost rewrites
 * a reply container in place, while StInchContainer builds a converted copy of a host's container
 * and leaves the original alone. Both pass their values through ForEachValue as 32-bit fixed-point
 * words. The factor is read from the capability on each call, so a change of units takes effect
 * with the next conversion.
 */
#include "core/twain/ResolutionUnits.h"

#include "core/twain/CCapability.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/UTwHelper.h"
#include "twain/DSMEntryPoints.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace fv::twain::resolutionunits {

namespace {

// How many of the unit make an inch; 1 for inches and for pixels, where a resolution has no
// other meaning.
double UnitsPerInch() {
    // A resolution is divided by this factor on the way out and multiplied on the way in: 300 dpi
    // is about 118.11 dots per centimetre.
    switch (CCapMgr::GetCapValue(ICAP_UNITS, TWTY_UINT16) & 0xFFFF) {
    case TWUN_CENTIMETERS:
        return 2.54;
    case TWUN_MILLIMETERS:
        return 25.4;
    case TWUN_PICAS:
        return 6;
    case TWUN_POINTS:
        return 72;
    case TWUN_TWIPS:
        return 1440;
    default:
        return 1;
    }
}

// The offsets of a container's fixed-point values.
void ForEachValue(uint8_t* data, TW_UINT16 conType, uint32_t numItems,
                  const auto& convert) {
    // Copied out and back, since a word in the packed container may not be aligned.
    auto at = [&](size_t offset) {
        uint32_t word;
        std::memcpy(&word, data + offset, sizeof word);
        word = convert(word);
        std::memcpy(data + offset, &word, sizeof word);
    };
    switch (conType) {
    case TWON_ONEVALUE:
        at(offsetof(TW_ONEVALUE, Item));
        break;
    case TWON_RANGE:
        // The step is converted like the bounds, which works because the conversion is a pure
        // factor without an offset.
        for (size_t offset : {offsetof(TW_RANGE, MinValue), offsetof(TW_RANGE, MaxValue),
                              offsetof(TW_RANGE, StepSize), offsetof(TW_RANGE, DefaultValue),
                              offsetof(TW_RANGE, CurrentValue)})
            at(offset);
        break;
    case TWON_ENUMERATION:
        // The caller must already have checked that numItems items lie within the container.
        for (uint32_t i = 0; i < numItems; ++i)
            at(offsetof(TW_ENUMERATION, ItemList) + size_t(i) * sizeof(uint32_t));
        break;
    default:
        break;
    }
}

// A number of the host's item type, read from its 32-bit slot.
double HostNumber(const uint8_t* slot, TW_UINT16 type) {
    uint32_t value = 0;
    CCapability::CopyItem(slot, value, type, true);
    switch (type) {
    case TWTY_FIX32:
        return UTwHelper::WordToFloat(value);
    case TWTY_INT8:
    case TWTY_INT16:
    case TWTY_INT32:
        // Signed items go through int32_t so that a negative number stays negative; the unsigned
        // cases below mask to their width instead.
        return int32_t(CCapability::GetItemValue(value, type));
    case TWTY_UINT8:
        return value & 0xFFu;
    case TWTY_UINT16:
        return value & 0xFFFFu;
    case TWTY_UINT32:
        return value;
    default:
        CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
    }
    return 0;
}

} // namespace

float ToUnit(float dotsPerInch) {
    return float(dotsPerInch / UnitsPerInch());
}

float FromUnit(float perUnit) {
    return float(perUnit * UnitsPerInch());
}

bool Converts(TW_UINT16 capID) {
    const bool resolution = capID == ICAP_XRESOLUTION || capID == ICAP_YRESOLUTION ||
                            capID == ICAP_XNATIVERESOLUTION || capID == ICAP_YNATIVERESOLUTION;
    // The exact comparison is sound because the default case returns a literal 1.
    return resolution && UnitsPerInch() != 1;
}

void ToHost(TW_CAPABILITY* cap) {
    if (!cap || !cap->hContainer)
        return;
    StHandleLock lock(cap->hContainer);
    uint8_t* data = lock.Data();
    if (!data || !lock.Covers(0, sizeof(TW_UINT16)))
        return;
    TW_UINT16 type = 0;
    std::memcpy(&type, data, sizeof type);
    // Containers of another item type are left as they are, because the words are read as
    // fixed-point below.
    if (type != TWTY_FIX32)
        return;
    uint32_t numItems = 0;
    if (cap->ConType == TWON_ENUMERATION) {
        // The header has to fit before NumItems can be read, and the list is then checked by that
        // count. The product is taken in 64 bits, as 0x40000000 items of four bytes would wrap to
        // 0 in 32.
        if (!lock.Covers(0, offsetof(TW_ENUMERATION, ItemList)))
            return;
        std::memcpy(&numItems, data + offsetof(TW_ENUMERATION, NumItems), sizeof numItems);
        if (!lock.Covers(offsetof(TW_ENUMERATION, ItemList), uint64_t(numItems) * 4))
            return;
    } else if (!lock.Covers(0, cap->ConType == TWON_RANGE ? sizeof(TW_RANGE)
                                                          : sizeof(TW_ONEVALUE))) {
        return;
    }
    const double factor = UnitsPerInch();
    ForEachValue(data, cap->ConType, numItems, [factor](uint32_t word) {
        return UTwHelper::FloatToWord(float(UTwHelper::WordToFloat(word) / factor));
    });
}

StInchContainer::StInchContainer(const TW_CAPABILITY* hostCap) {
    // Enumerations are refused here, which is why ForEachValue can be given 0 items below.
    ThrowIfTwNot_(hostCap->ConType == TWON_ONEVALUE || hostCap->ConType == TWON_RANGE,
                  TWRC_FAILURE, TWCC_CAPBADOPERATION);
    const CCapability::StHostContainer host(hostCap);
    const TW_UINT16 type = host.ItemType();
    const size_t size = hostCap->ConType == TWON_ONEVALUE ? sizeof(TW_ONEVALUE) : sizeof(TW_RANGE);
    // Converted aside, so that a refused value leaves nothing allocated.
    uint8_t buffer[sizeof(TW_RANGE)] = {};
    std::memcpy(buffer, host.Bytes(0, size), size);
    const TW_UINT16 fixed = TWTY_FIX32;
    // The copy is marked as fixed-point at once; the host's own item type stays in "type" for
    // reading the words.
    std::memcpy(buffer, &fixed, sizeof fixed);
    const double factor = UnitsPerInch();
    ForEachValue(buffer, hostCap->ConType, 0, [&](uint32_t word) {
        uint8_t slot[4];
        std::memcpy(slot, &word, sizeof slot);
        // A host's 118 per centimetre becomes 299.72 dpi.
        const double inch = HostNumber(slot, type) * factor;
        // A fixed-point value has a signed 16-bit whole part, so the limit applies after
        // conversion: 1300 per millimetre would be 33020 dpi and is refused.
        ThrowIfTwNot_(std::fabs(inch) <= 32767, TWRC_FAILURE, TWCC_BADVALUE);
        return UTwHelper::FloatToWord(float(inch));
    });
    mCap.Cap = hostCap->Cap;
    mCap.ConType = hostCap->ConType;
    TW_HANDLE handle = DSM_MemAllocate(TW_UINT32(size));
    ThrowIfTwNil_(handle);
    void* data = DSM_MemLock(handle);
    // The destructor does not run when the constructor throws, so the handle is freed here.
    if (!data) {
        DSM_MemFree(handle);
        ThrowIfTwNil_(data);
    }
    std::memcpy(data, buffer, size);
    DSM_MemUnlock(handle);
    mCap.hContainer = handle;
}

StInchContainer::~StInchContainer() {
    // The converted container belongs to this object, so its handle must not be used after the
    // object is gone.
    if (mCap.hContainer)
        DSM_MemFree(mCap.hContainer);
}

} // namespace fv::twain::resolutionunits
