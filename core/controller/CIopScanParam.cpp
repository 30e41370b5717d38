// Scan parameters and image information: every scan, preview or final, is described to the
// device by one SScanParam built from the capability store, and the same capabilities tell
// the host what image it will receive.
#include "core/controller/CIop.h"

#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/UTwHelper.h"
#include "core/twain/tpm.h"
#include "core/types/EColorMode.h"
#include "core/types/EdgeConversion.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/SScanParam.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Attachment messages of this duty.
constexpr MessageT kMsgImageInfoSetup = 10000;
constexpr MessageT kMsgPreviewParam = 10006;
constexpr MessageT kMsgFinalParam = 10007;
constexpr MessageT kMsgWidthAlignment = 10016;


constexpr int16_t kAsInteger = TWTY_INT32;

uint32_t Cap(uint32_t id, int16_t type = kAsStored) {
    return CCapMgr::GetCapValue(id, type);
}

double CapDouble(uint32_t id) {
    double value = 0;
    if (const void* bytes = CCapMgr::GetCapPtr(id))
        std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The scale the final image is made at: the host's own scaling, in percent, overrides the
// output scale whenever it asks for something else.
struct SScale {
    uint32_t host;
    uint32_t output;
    bool hostScaling;

    uint32_t InUse() const { return hostScaling ? host : output; }
};

SScale ScaleOfImage() {
    SScale s{};
    const double host = double(UTwHelper::WordToFloat(Cap(ICAP_XSCALING, TWTY_FIX32)));
    s.host = fv::geometry::ClampToUInt32(host * 100);
    s.output = Cap(kCapFixedResolution) != 0 ? 100 : Cap(kCapScale);
    s.hostScaling = s.host != 100 && s.host != s.output;
    return s;
}

// The output area in pixels of the output image, scaled by the host's scaling when it is in
// force.
TRect<double> AreaOfImage(const SScale& scale) {
    TRect<double> area;
    area.top = CapDouble(kCapOutputTop);
    area.left = CapDouble(kCapOutputLeft);
    area.bottom = CapDouble(kCapOutputBottom);
    area.right = CapDouble(kCapOutputRight);
    // An output scale of 0 has no meaning; the area then stays as set.
    if (scale.hostScaling && scale.output != 0) {
        const double factor = double(scale.host);
        const double divisor = double(scale.output);
        area.top = area.top * factor / divisor;
        area.left = area.left * factor / divisor;
        area.bottom = area.bottom * factor / divisor;
        area.right = area.right * factor / divisor;
    }
    return area;
}

bool IsQuarterTurn(uint32_t rotation) {
    return rotation == 1 || rotation == 3;
}

// Widths some hosts need: line art whole bytes in an even count (one byte stays one byte),
// 8-bit gray an even number of pixels.
uint32_t AlignedWidth(uint32_t colorMode, uint32_t width) {
    if (colorMode == kBlackWhiteMode) {
        const uint32_t bytes = uint32_t((uint64_t(width) + 7) / 8);
        if (bytes != 1 && bytes % 2 == 1)
            return (bytes - 1) * 8;
        return width;
    }
    if (colorMode == kGray8Mode)
        return width & ~1u;
    return width;
}

// What the device delivers, by the current scan-flow row's device format.
constexpr std::pair<uint8_t, uint8_t> kScanFormat[] = {{2, 24}, {2, 48}, {1, 8}, {1, 16}, {0, 1}};
// What the host receives, by colour mode.
constexpr std::pair<uint8_t, uint8_t> kOutputFormat[] = {{0, 1},  {1, 8},  {1, 16},
                                                         {2, 24}, {2, 24}, {2, 48}};

uint8_t DeviceOption() {
    if (CScannerTables::GetDeviceType(kDeviceTypeScanOption) == 0)
        return 0;
    return Cap(kCapSilentMode) != 0 ? 1 : 0;
}

} // namespace

bool CIop::IsWidthAlignmentWanted() {
    return tpm::IsPermitted(eAsk_Microsoft, nullptr) &&
           ExecuteAttachments(kMsgWidthAlignment, nullptr);
}

void CIop::GetMaxScanSize(uint32_t* width, uint32_t* length) {
    const TRect<double> area = AreaOfImage(ScaleOfImage());
    uint32_t w = fv::geometry::ClampToUInt32(area.Width());
    uint32_t l = fv::geometry::ClampToUInt32(area.Height());
    if (IsQuarterTurn(Cap(ICAP_ORIENTATION)))
        std::swap(w, l);
    if (IsWidthAlignmentWanted())
        w = AlignedWidth(Cap(kCapColorMode), w);
    if (width)
        *width = w;
    if (length)
        *length = l;
}

uint32_t CIop::GetMaxScanWidth() {
    uint32_t width = 0;
    GetMaxScanSize(&width, nullptr);
    return width;
}

unsigned long CIop::GetMaxScanLength() {
    uint32_t width = 0;
    uint32_t length = 0;
    GetMaxScanSize(&width, &length);
    // A quarter turn served straight from the line buffer goes through the source lines,
    // which run along the output's width.
    if (IsQuarterTurn(Cap(ICAP_ORIENTATION)) && !mBufferedRotation)
        return width;
    return length;
}

uint32_t CIop::GetInputResolution() {
    if (const uint32_t fixed = Cap(kCapFixedResolution))
        return fixed;
    return uint32_t(uint64_t(Cap(ICAP_XRESOLUTION, kAsInteger)) * Cap(kCapScale) / 100);
}

void CIop::GetCommonScanParam(void* record) {
    auto& p = *static_cast<SScanParam*>(record);
    const CScanFlow* flow = CScanFlow::GetScanFlow();
    const SScanFlow* row = flow ? flow->GetCurrent() : nullptr;
    if (row && row->deviceFormat < std::size(kScanFormat)) {
        p.scanClass = kScanFormat[row->deviceFormat].first;
        p.scanBits = kScanFormat[row->deviceFormat].second;
    }
    const uint32_t mode = Cap(kCapColorMode);
    if (mode < std::size(kOutputFormat)) {
        p.outputClass = kOutputFormat[mode].first;
        p.outputBits = kOutputFormat[mode].second;
    }
}

void CIop::GetPrevParam(void* record, unsigned long resolution, const TRect<double>& area) {
    auto& p = *static_cast<SScanParam*>(record);
    p = SScanParam{};
    p.xResolution = p.yResolution = float(resolution);
    p.area = area;
    p.rotation = uint16_t(Cap(ICAP_ORIENTATION));
    p.mirror = uint16_t(Cap(kCapMirror));
    p.descreen = uint16_t(Cap(kCapDescreen));
    p.unsharp = uint16_t(Cap(kCapUnsharp));
    p.dustRemoval = kNoDustRemoval;
    p.colorSetting = Cap(kCapColorSetting);
    p.threshold = uint16_t(Cap(ICAP_THRESHOLD, kAsInteger));
    p.colorVariant = 0;
    p.negative = Cap(kCapNegaPosi) != 0;
    p.calibrateEveryScan = Cap(kCapCalibrateEveryScan) != 0;
    p.spare = 0;
    GetCommonScanParam(record);
    // A preview is delivered as scanned.
    p.outputClass = p.scanClass;
    p.outputBits = p.scanBits;
    p.deviceOption = DeviceOption();
}

void CIop::GetScanParam(void* record) {
    // Runs a pending image-information step first; its resolution is the one scanned.
    TW_IMAGEINFO info{};
    GetImageInfo(&info);
    // The scanner's resolutions run along the glass's axes, whatever turn the image takes.
    info.XResolution = UTwHelper::WordToFix32(Cap(ICAP_XRESOLUTION));
    info.YResolution = UTwHelper::WordToFix32(Cap(ICAP_YRESOLUTION));

    auto& p = *static_cast<SScanParam*>(record);
    p = SScanParam{};
    const SScale scale = ScaleOfImage();
    if (const uint32_t fixed = Cap(kCapFixedResolution)) {
        p.xResolution = p.yResolution = float(fixed);
    } else {
        p.xResolution =
            float(double(UTwHelper::Fix32ToFloat(info.XResolution)) * scale.InUse() / 100.0);
        p.yResolution =
            float(double(UTwHelper::Fix32ToFloat(info.YResolution)) * scale.InUse() / 100.0);
    }
    p.area = AreaOfImage(scale);
    p.rotation = uint16_t(Cap(ICAP_ORIENTATION));
    p.mirror = uint16_t(Cap(kCapMirror));

    const uint32_t descreen = Cap(kCapDescreen);
    p.descreen = IsValidDescreen(uint8_t(descreen), false) ? uint16_t(descreen) : 0;
    const uint32_t dust = Cap(kCapDustRemoval);
    p.dustRemoval = IsValidRemoveDust(dust != kNoDustRemoval, uint8_t(p.descreen), false, false)
                        ? dust
                        : kNoDustRemoval;
    p.unsharp = info.PixelType != TWPT_BW ? uint16_t(Cap(kCapUnsharp)) : 0;
    p.colorSetting = Cap(kCapColorSetting);
    p.threshold = uint16_t(Cap(ICAP_THRESHOLD, kAsInteger));
    p.colorVariant = Cap(kCapUIOffMode) == 0 ? Cap(kCapColorMode) == kColor8AltMode
                                             : Cap(kCapColorDocument) != 0;
    p.negative = Cap(kCapNegaPosi) != 0;
    p.spare = 0;
    p.calibrateEveryScan = Cap(kCapCalibrateEveryScan) != 0;
    GetCommonScanParam(record);

    if (IsWidthAlignmentWanted()) {
        const bool quarter = IsQuarterTurn(p.rotation);
        uint32_t width = fv::geometry::ClampToUInt32(p.area.Width());
        uint32_t length = fv::geometry::ClampToUInt32(p.area.Height());
        if (quarter)
            std::swap(width, length);
        const uint32_t aligned = AlignedWidth(Cap(kCapColorMode), width);
        if (aligned != width) {
            // The image's width runs along the area's height under a quarter turn.
            if (quarter)
                p.area.bottom = p.area.top + aligned;
            else
                p.area.right = p.area.left + aligned;
        }
    }
    p.deviceOption = DeviceOption();
}

void CIop::SetScanParameter(bool preview, unsigned long resolution, const TRect<double>* area) {
    SScanParam record{};
    if (preview)
        GetPrevParam(&record, resolution, area ? *area : TRect<double>());
    else
        GetScanParam(&record);

    SScanParam offered = record;
    SScanParamAttach attach{&offered, 0, 0, 0};
    uint32_t xActual = 0;
    uint32_t yActual = 0;
    if (!ExecuteAttachments(preview ? kMsgPreviewParam : kMsgFinalParam, &attach)) {
        if (attach.record)
            record = *static_cast<const SScanParam*>(attach.record);
        xActual = attach.xActual;
        yActual = attach.yActual;
    }
    if (mScanner)
        mScanner->SetScanParam(&record, preview, xActual, yActual);
}

TW_UINT16 CIop::GetImageInfo(TW_IMAGEINFO* info) {
    TW_UINT16 result = TWRC_SUCCESS;
    if (mImageInfoFlag) {
        mImageInfoFlag = 0;
        if (!ExecuteAttachments(kMsgImageInfoSetup, nullptr)) {
            result = CheckScanErr();
        } else if (Cap(kCapUIOffMode) != 0 &&
                   (Cap(ICAP_LIGHTPATH) != 0 || Cap(kCapColorMode) != kGray16Mode ||
                    tpm::IsPermitted(eAsk_NotTWAINBridge, nullptr))) {
            if (SetUIOffScanGamma() != 0)
                result = TWRC_FAILURE;
        }
    }
    if (result != TWRC_SUCCESS && result != TWRC_CANCEL)
        return result;
    if (!info)
        return TWRC_FAILURE;

    info->XResolution = UTwHelper::WordToFix32(Cap(ICAP_XRESOLUTION));
    info->YResolution = UTwHelper::WordToFix32(Cap(ICAP_YRESOLUTION));
    // The image's own axes: a quarter turn lays the glass's length along the image's width.
    if (IsQuarterTurn(Cap(ICAP_ORIENTATION)))
        std::swap(info->XResolution, info->YResolution);
    uint32_t width = 0;
    uint32_t length = 0;
    GetMaxScanSize(&width, &length);
    info->ImageWidth = TW_INT32(std::min<uint32_t>(width, INT32_MAX));
    info->ImageLength = TW_INT32(std::min<uint32_t>(length, INT32_MAX));
    const uint32_t pixelType = Cap(ICAP_PIXELTYPE);
    const TW_INT16 samples = pixelType == TWPT_RGB ? 3 : 1;
    const TW_INT16 depth = TW_INT16(Cap(ICAP_BITDEPTH) & 0xFFFF);
    info->SamplesPerPixel = samples;
    std::fill(std::begin(info->BitsPerSample), std::end(info->BitsPerSample), TW_INT16(0));
    for (TW_INT16 i = 0; i < samples; ++i)
        info->BitsPerSample[i] = depth;
    info->BitsPerPixel = TW_INT16(depth * samples);
    info->Planar = TW_BOOL(Cap(ICAP_PLANARCHUNKY));
    info->PixelType = TW_INT16(pixelType);
    info->Compression = TW_UINT16(Cap(ICAP_COMPRESSION));
    return result;
}

CImage* CIop::CreateNewImage(const Rect&, long, long) {
    // The preview image object is not part of the data source yet: no image can be made.
    return nullptr;
}
