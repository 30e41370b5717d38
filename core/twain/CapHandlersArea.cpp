// Handlers of the scan area: the host's frame, the physical size and the resolutions, all
// measured on the output area (ScanArea.h).
#include "core/twain/CapHandlers.h"

#include "core/twain/CCapMgr.h"
#include "core/twain/CCapRange.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapExtendedOneValue.h"
#include "core/twain/ScanArea.h"
#include "core/twain/UTwHelper.h"
#include "core/types/EColorMode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kMaxWidth = 21000;
constexpr int32_t kMaxWidth16Bit = 10000;
constexpr int32_t kMaxHeight = 30000;

uint32_t Units() {
    return CCapMgr::GetCapValue(ICAP_UNITS, TWTY_UINT16) & 0xFFFF;
}

uint32_t XResolution() {
    return CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32);
}

uint32_t YResolution() {
    return CCapMgr::GetCapValue(ICAP_YRESOLUTION, TWTY_UINT32);
}

float FixedValue(uint32_t id) {
    return UTwHelper::WordToFloat(CCapMgr::GetCapValue(id, TWTY_FIX32));
}

int32_t WidthLimit() {
    const auto mode = EColorMode(CCapMgr::GetCapValue(kCapColorMode, TWTY_UINT32));
    return Is16bitMode(mode) ? kMaxWidth16Bit : kMaxWidth;
}

// An edge as the frame's 16-bit rectangle holds it. Edges beyond the 16-bit range hold at its
// ends rather than wrap into a frame on the other side of the glass.
int16_t FrameEdge(double edge) {
    return int16_t(std::clamp<int64_t>(fv::geometry::TruncToInt64(edge), INT16_MIN, INT16_MAX));
}

uint32_t Unsigned(int32_t v) {
    return uint32_t(std::max(v, 0));
}

// The output area as a frame rectangle, cut to the largest width and height a scan may have.
Rect OutputFrameRect() {
    TRect<double> area;
    GetOutputArea(area);
    Rect r{FrameEdge(area.top), FrameEdge(area.left), FrameEdge(area.bottom),
           FrameEdge(area.right)};
    if (r.right - r.left > WidthLimit())
        r.right = int16_t(r.left + WidthLimit());
    if (r.bottom - r.top > kMaxHeight)
        r.bottom = int16_t(r.top + kMaxHeight);
    return r;
}

// The frame of the output area in the host's units; false for units without a conversion.
bool OutputFrame(TW_FRAME& frame) {
    const Rect r = OutputFrameRect();
    const uint32_t xRes = XResolution();
    const uint32_t yRes = YResolution();
    const uint32_t left = Unsigned(r.left);
    const uint32_t top = Unsigned(r.top);
    const uint32_t right = Unsigned(r.left + (r.right - r.left));
    const uint32_t bottom = Unsigned(r.top + (r.bottom - r.top));
    switch (Units()) {
    case TWUN_INCHES:
        frame = {UTwHelper::PixelToInch(left, xRes), UTwHelper::PixelToInch(top, yRes),
                 UTwHelper::PixelToInch(right, xRes), UTwHelper::PixelToInch(bottom, yRes)};
        return true;
    case TWUN_CENTIMETERS:
        frame = {UTwHelper::PixelToCm(left, xRes), UTwHelper::PixelToCm(top, yRes),
                 UTwHelper::PixelToCm(right, xRes), UTwHelper::PixelToCm(bottom, yRes)};
        return true;
    case TWUN_PIXELS:
        UTwHelper::RectToTwFrame(r, frame);
        return true;
    default:
        return false;
    }
}

// The frame a host sent: a one-value's item or an enumeration's current item.
TW_FRAME HostFrame(const TW_CAPABILITY* cap) {
    ThrowIfTwNot_(cap->ConType == TWON_ONEVALUE || cap->ConType == TWON_ENUMERATION,
                  TWRC_CHECKSTATUS, TWCC_CAPBADOPERATION);
    CCapability::StHostContainer host(cap);
    uint64_t offset = offsetof(TW_ONEVALUE, Item);
    if (cap->ConType == TWON_ENUMERATION) {
        const uint32_t count = host.U32At(offsetof(TW_ENUMERATION, NumItems));
        const uint32_t index = host.U32At(offsetof(TW_ENUMERATION, CurrentIndex));
        ThrowIfTwNot_(index < count, TWRC_FAILURE, TWCC_BADVALUE);
        offset = offsetof(TW_ENUMERATION, ItemList) + uint64_t(index) * sizeof(TW_FRAME);
    }
    TW_FRAME frame;
    std::memcpy(&frame, host.Bytes(offset, sizeof frame), sizeof frame);
    return frame;
}

// A frame's edge as the pixel it names. A fixed-point number holds a length only to the
// nearest 1/65536 of the unit, so an edge the host meant on a whole pixel may arrive a hair
// below it (4.12 inches is 4.1199951...): truncating that lands on the pixel before, and a
// 0.6-inch frame would come out one pixel too wide or too narrow depending on where it starts.
// The edge is taken one fixed-point step up before it is truncated.
TW_FIX32 UpOneStep(const TW_FIX32& edge) {
    const int32_t steps = int32_t(edge.Whole) * 65536 + int32_t(edge.Frac);
    if (steps == INT32_MAX)
        return edge;
    const int32_t up = steps + 1;
    TW_FIX32 result;
    result.Whole = TW_INT16(up >> 16);
    result.Frac = TW_UINT16(uint32_t(up) & 0xFFFF);
    return result;
}

// The host's frame in pixels at the current resolutions; false for units without a
// conversion.
bool FrameToArea(const TW_FRAME& frame, TRect<double>& area) {
    const uint32_t xRes = XResolution();
    const uint32_t yRes = YResolution();
    switch (Units()) {
    case TWUN_INCHES:
        area.SetRect(UTwHelper::InchToPixel(UpOneStep(frame.Left), xRes),
                     UTwHelper::InchToPixel(UpOneStep(frame.Top), yRes),
                     UTwHelper::InchToPixel(UpOneStep(frame.Right), xRes),
                     UTwHelper::InchToPixel(UpOneStep(frame.Bottom), yRes));
        return true;
    case TWUN_CENTIMETERS:
        area.SetRect(UTwHelper::CmToPixel(UpOneStep(frame.Left), xRes),
                     UTwHelper::CmToPixel(UpOneStep(frame.Top), yRes),
                     UTwHelper::CmToPixel(UpOneStep(frame.Right), xRes),
                     UTwHelper::CmToPixel(UpOneStep(frame.Bottom), yRes));
        return true;
    case TWUN_PIXELS: {
        Rect r;
        UTwHelper::TwFrameToRect(frame, r);
        area.SetRect(r);
        return true;
    }
    default:
        return false;
    }
}

// Whether an area fits what the scanner can take: scaled and, for a turned image, turned, it
// is no wider or higher than a scan may be, and it starts inside the largest area.
bool AreaFits(const TRect<double>& area) {
    float w = float(area.right - area.left) * FixedValue(ICAP_XSCALING);
    float h = float(area.bottom - area.top) * FixedValue(ICAP_YSCALING);
    const uint32_t orientation = CCapMgr::GetCapValue(ICAP_ORIENTATION, TWTY_UINT16) & 0xFFFF;
    if (orientation == TWOR_ROT90 || orientation == TWOR_ROT270)
        std::swap(w, h);
    TRect<double> max;
    GetMaxScanArea(max);
    return !(w > float(WidthLimit()) || h > float(kMaxHeight) || area.top < max.top ||
             area.left < max.left);
}

// The physical size along one axis: the largest area's extent in the host's units.
void AnswerPhysicalSize(CCapability* object, double from, double to, uint32_t resolution) {
    const uint32_t pixels = fv::geometry::ClampToUInt32(to) - fv::geometry::ClampToUInt32(from);
    switch (Units()) {
    case TWUN_INCHES:
        object->SetCurrentValue(UTwHelper::Fix32ToWord(UTwHelper::PixelToInch(pixels, resolution)));
        break;
    case TWUN_CENTIMETERS:
        object->SetCurrentValue(UTwHelper::Fix32ToWord(UTwHelper::PixelToCm(pixels, resolution)));
        break;
    case TWUN_PIXELS:
        object->SetCurrentValue(UTwHelper::Fix32ToWord(UTwHelper::FloatToFix32(float(pixels))));
        break;
    default:
        break;
    }
}

// A word of a capability as a number, read by the capability's item type.
double WordValue(uint32_t word, TW_UINT16 type) {
    if (type == TWTY_FIX32) {
        TW_FIX32 x;
        std::memcpy(&x, &word, sizeof x);
        return x.Whole + x.Frac / 65536.0;
    }
    return double(int32_t(CCapability::GetItemValue(word, type)));
}

} // namespace

// A resolution outside the range the capability answers is refused (and put back), so that a
// host learns at once what the scanner cannot do rather than after the lamp has warmed up.
bool HandleResolution(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg != kMsgAfterSet)
        return false;
    if (const auto* range = dynamic_cast<const CCapRange*>(object)) {
        const TW_UINT16 type = range->GetItemType();
        const double value = WordValue(range->GetCurrentValue(), type);
        ThrowIfTwNot_(value >= WordValue(range->GetMinValue(), type) &&
                          value <= WordValue(range->GetMaxValue(), type),
                      TWRC_FAILURE, TWCC_BADVALUE);
    }
    SetDefaultScanArea();
    return false;
}

// The physical size is the largest area's, measured without touching the output area, so that
// asking for it never undoes the host's frame.
bool HandlePhysicalWidth(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        TRect<double> max;
        GetMaxScanArea(max);
        AnswerPhysicalSize(object, max.left, max.right, XResolution());
    }
    return false;
}

bool HandlePhysicalHeight(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        TRect<double> max;
        GetMaxScanArea(max);
        AnswerPhysicalSize(object, max.top, max.bottom, YResolution());
    }
    return false;
}

bool HandleFrames(EMsg msg, TW_CAPABILITY* cap, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        TW_FRAME frame;
        if (OutputFrame(frame))
            CCapMgr::SetCapPtr(object->GetCapID(), &frame);
        return false;
    }
    if (msg != kMsgBeforeSet)
        return false;
    TRect<double> area;
    const bool converted = FrameToArea(HostFrame(cap), area);
    // A frame with nothing of the glass in it, or none at all, cannot be scanned.
    TRect<double> max;
    GetMaxScanArea(max);
    ThrowIfTwNot_(converted && area.right > area.left && area.bottom > area.top &&
                      area.left < max.right && area.top < max.bottom,
                  TWRC_FAILURE, TWCC_BADVALUE);
    // A frame reaching past the glass's far edges is cut to the glass, and the host is told
    // to read back what it got, as TWAIN hosts expect; scanning the glass stretched to the size
    // asked for would give an image whose size and resolution both lie.
    const bool cut = area.right > max.right || area.bottom > max.bottom;
    area.right = std::min(area.right, max.right);
    area.bottom = std::min(area.bottom, max.bottom);
    // A frame the scanner cannot take is refused before it is stored: the output area stays
    // as it was.
    ThrowIfTwNot_(AreaFits(area), TWRC_FAILURE, TWCC_BADVALUE);
    SetOutputArea(area);
    if (cut) {
        object->SetApplicationSettingFlag(1);
        CTwException::Throw(TWRC_CHECKSTATUS, TWCC_SUCCESS);
    }
    return true;
}
