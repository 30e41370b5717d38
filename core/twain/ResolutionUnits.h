// Resolutions as TWAIN hosts count them: pixels per ICAP_UNITS unit. The store and the rest
// of the data source keep dots per inch; the host's containers of ICAP_XRESOLUTION,
// ICAP_YRESOLUTION and the native resolutions are converted on their way in and out. With
// inches or pixels as the unit nothing changes.
#pragma once

#include "twain/TWAIN.h"

#include <cstdint>

namespace fv::twain::resolutionunits {

// True for the resolutions while ICAP_UNITS asks for a conversion.
bool Converts(TW_UINT16 capID);
// The fixed-point values of a container the source made for the host, from dots per inch to
// pixels per unit, in place.
void ToHost(TW_CAPABILITY* cap);

// A copy of the container a host sent, its values from pixels per unit to dots per inch as
// fixed-point numbers, in a handle of the source's own that lives as long as this object. A
// one-value or a range only; a value that is no number is refused (TWRC_FAILURE,
// TWCC_BADVALUE).
class StInchContainer {
public:
    explicit StInchContainer(const TW_CAPABILITY* hostCap);
    ~StInchContainer();
    StInchContainer(const StInchContainer&) = delete;
    StInchContainer& operator=(const StInchContainer&) = delete;

    TW_CAPABILITY* Capability() { return &mCap; }

private:
    TW_CAPABILITY mCap{};
};

// Dots per inch as pixels per unit of ICAP_UNITS, and back.
float ToUnit(float dotsPerInch);
float FromUnit(float perUnit);

} // namespace fv::twain::resolutionunits
