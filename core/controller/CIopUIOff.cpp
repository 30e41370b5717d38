/*
 * Prepares a scan that runs without the user interface. The capabilities come first: what the host
 * did not set gets a default, and what it set is kept, converted or dropped when it does not fit
 * the mode. The gamma step then reads those capabilities, builds the user's tone curve, selects a
 * scan flow row, gathers the tables in a GammaInfo and passes them to the scanner. That row is
 * shared through CScanFlow, so it must be selected before the download tables are made. Device
 * requests made outside a scan are served at the end.
 */
#include "core/controller/CIop.h"

#include "classlib/LException.h"
#include "core/controller/GammaInfo.h"
#include "core/controller/StBMInit.h"
#include "core/messages/ShowMessage.h"
#include "core/params/CParamDB.h"
#include "core/params/ToneDataFiles.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/ScanArea.h"
#include "core/twain/UTwHelper.h"
#include "core/twain/tpm.h"
#include "core/types/GammaTable.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "twain/DSMEntryPoints.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>

namespace {

constexpr uint32_t kLargeImageMegabytes = 100;

uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

int32_t SignedCap(uint32_t id) {
    return int32_t(CCapMgr::GetCapValue(id, TWTY_INT32));
}

void SetCap(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, TWTY_UINT32);
}

// Stores a signed whole number in a fixed-point capability.
void SetFixedCap(uint32_t id, int32_t value) {
    // A TW_FIX32 is a 16-bit whole part and a 16-bit fraction in a struct, so its bytes are copied
    // as they lie into the 32-bit word the capability takes. A numeric cast would not keep that
    // layout.
    const TW_FIX32 fixed = UTwHelper::FloatToFix32(float(value));
    uint32_t word = 0;
    std::memcpy(&word, &fixed, sizeof word);
    CCapMgr::SetCapValue(id, word, TWTY_FIX32);
}

bool SetByHost(uint32_t id) {
    return CCapMgr::GetAppSettingFlag(id) != 0;
}

// A resolution the host did not negotiate is the capability's default, not the one the window
// last scanned at (the settings file keeps the window's choices and brings them to every
// opening). The frame follows: the whole glass when the host set none, else the host's frame
// measured again at the resolutions it is now in.
void DefaultResolutions() {
    // The old resolutions must be read before the loop, which may overwrite them; the frame is
    // scaled by new over old.
    const uint32_t oldX = CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32);
    const uint32_t oldY = CCapMgr::GetCapValue(ICAP_YRESOLUTION, TWTY_UINT32);
    for (const uint32_t id : {uint32_t(ICAP_XRESOLUTION), uint32_t(ICAP_YRESOLUTION)})
        if (!SetByHost(id))
            SetFixedCap(id, int32_t(CCapMgr::GetCapDefaultValue(id, TWTY_UINT32)));
    const uint32_t newX = CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32);
    const uint32_t newY = CCapMgr::GetCapValue(ICAP_YRESOLUTION, TWTY_UINT32);
    if (!SetByHost(ICAP_FRAMES)) {
        SetDefaultScanArea();
    } else if ((newX != oldX || newY != oldY) && oldX != 0 && oldY != 0) {
        TRect<double> area;
        GetOutputArea(area);
        // With X going from 300 to 150 the factor is 0.5, so a left edge of 100 becomes 50 and a
        // right edge of 700 becomes 350. The axes are scaled apart, since the host may have set
        // only one of them. The test above keeps a zero out of the division.
        const double x = double(newX) / oldX, y = double(newY) / oldY;
        area.SetRect(area.left * x, area.top * y, area.right * x, area.bottom * y);
        SetOutputArea(area);
    }
}

void Default(uint32_t id, uint32_t value) {
    if (!SetByHost(id))
        SetCap(id, value);
}

// Colour modes: 0 black and white, 1 gray 8, 2 gray 16, 3 and 4 colour 24, 5 colour 48.
bool IsColorMode(uint32_t mode) {
    return mode >= 3 && mode <= 5;
}

bool Is16bitMode(uint32_t mode) {
    return mode == 2 || mode == 5;
}

// A brightness or contrast of -1000 .. 1000 as a level of 0 .. 255 (0 gives 128).
uint32_t ToneLevel(int32_t value) {
    // For example 500 gives (128000 + 256000) / 2000 = 192. The top value 1000 gives 256, one too
    // many for a byte, which is why the result is clamped to 255.
    return uint32_t(std::clamp((256 * value + 256000) / 2000, 0, 255));
}

// A host of ask mode 2 sends brightness and contrast as 0 .. 255, reversed.
int32_t FromHostLevel(int32_t value) {
    // The division cuts the fraction: 255 gives -1000, 127 gives 128 * 2000 / 256 - 1000 = 0, and
    // 0 gives 1992 - 1000 = 992. The neutral host level is therefore 127, and the upper end stays
    // just short of 1000.
    return ((255 - value) * 2000) / 256 - 1000;
}

// The edge is kept as the bytes of a double, which are copied out rather than read through a cast
// pointer. An edge that has no data counts as 0.
double FrameEdge(uint32_t id) {
    const void* bytes = CCapMgr::GetCapPtr(id);
    double value = 0;
    if (bytes)
        std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Runs the capability's handler as after the host's set of its current value, so that the
// settings that follow it agree.
void RunHandlerAfterSet(uint32_t id) {
    // An id without a capability object is passed over in silence, so no handler runs.
    CCapability* cap = CCapMgr::GetCapability(id, false);
    if (!cap)
        return;
    // The guard owns the container and frees it on every way out, also when the handler throws.
    // The TW_CAPABILITY below only borrows the handle.
    struct StContainer {
        TW_HANDLE handle = fv::twain::DSM_MemAllocate(sizeof(TW_ONEVALUE));
        ~StContainer() { fv::twain::DSM_MemFree(handle); }
    } container;
    if (!container.handle)
        Throw_(memFullErr);
    if (auto* one = static_cast<TW_ONEVALUE*>(fv::twain::DSM_MemLock(container.handle))) {
        one->ItemType = TWTY_UINT16;
        one->Item = CCapMgr::GetCapValue(id, TWTY_UINT16);
        fv::twain::DSM_MemUnlock(container.handle);
    }
    TW_CAPABILITY twCap{TW_UINT16(id), TWON_ONEVALUE, container.handle};
    cap->CallHandler(kMsgAfterSet, &twCap);
}

} // namespace

bool CIop::IsUIOffAskMode(int32_t mode) {
    return tpm::IsPermitted(ETwainAskMode(mode), nullptr);
}

long CIop::AskUIOffLargeImage() {
    // Without a display there is nobody to decline the image: the host asked for it, and a
    // question no one can answer must not cancel every large scan.
    if (!fv::messages::AreAlertsDisplayed())
        return 1;
    // The caller takes 2 as the refusal and anything else as consent, so the 1 returned above lets
    // the scan go on.
    return DialogAlert(16004, 301, nullptr);
}

void CIop::GetUIOffMonitorGamma(double values[4]) {
    // The default tone record's monitor gamma, until the main window's tone record serves it.
    std::fill(values, values + 4, 1.8);
}

// The order matters: the light path and pixel type are settled first because the resolutions, the
// film mode, the size estimate and the checks on the image settings read what follows from them.
// An exception from a handler run is not caught here and reaches the caller.
short CIop::SetUIOffCapabilities() {
    Default(ICAP_LIGHTPATH, 0);
    Default(ICAP_PIXELTYPE, TWPT_RGB);
    // The pixel type's handler puts the bit depth back to 8; a depth the host negotiated after
    // its pixel type (16-bit gray or colour) is applied again, so that it is what it scans.
    const bool hostDepth = SetByHost(ICAP_BITDEPTH);
    // The depth is read before the pixel type's handler runs, since afterwards the host's value
    // would be gone.
    const uint32_t depth = Cap(ICAP_BITDEPTH);
    RunHandlerAfterSet(ICAP_PIXELTYPE);
    if (hostDepth && depth != Cap(ICAP_BITDEPTH)) {
        SetCap(ICAP_BITDEPTH, depth);
        RunHandlerAfterSet(ICAP_BITDEPTH);
    }
    SetCap(kCapFixedResolution, 0);
    // The film scans keep their own resolutions (the reduced film window's).
    if (Cap(ICAP_LIGHTPATH) == 0)
        DefaultResolutions();
    // A film scan accepts film modes 4 to 6 as they are. Any other value becomes 5, and only then
    // is the multi-photo mode switched to 1.
    if (Cap(ICAP_LIGHTPATH) == 1) {
        const uint32_t filmMode = Cap(kCapFilmMode);
        if (filmMode < 4 || filmMode > 6) {
            SetCap(kCapFilmMode, 5);
            SetCap(kCapMultiPhotoMode, 1);
        }
    }
    // The scale is put back to 100 whoever set it, so the host's own scaling is the one that
    // changes the size worked out below.
    SetCap(kCapScale, 100);
    if (!SetByHost(ICAP_XSCALING))
        SetFixedCap(ICAP_XSCALING, 1);
    if (!SetByHost(ICAP_YSCALING))
        SetFixedCap(ICAP_YSCALING, 1);

    // A very large image may take long and fill the disk: the user may decline it.
    const uint32_t mode = Cap(kCapColorMode);
    const uint64_t samples = IsColorMode(mode) ? 3 : 1;
    const uint64_t sampleBytes = Is16bitMode(mode) ? 2 : 1;
    double top = FrameEdge(kCapOutputTop), left = FrameEdge(kCapOutputLeft);
    double bottom = FrameEdge(kCapOutputBottom), right = FrameEdge(kCapOutputRight);
    const uint32_t scale = Cap(kCapScale);
    TW_FIX32 xScaling;
    // The scaling is fetched as the raw fixed-point word to keep its fraction: 1.5 becomes a
    // hostScale of 150.
    const uint32_t xScalingWord = CCapMgr::GetCapValue(ICAP_XSCALING, TWTY_FIX32);
    std::memcpy(&xScaling, &xScalingWord, sizeof xScaling);
    // A TW_FIX32 times 100 always fits 32 bits.
    const int32_t hostScale = int32_t(double(UTwHelper::Fix32ToFloat(xScaling)) * 100);
    if (hostScale != 100 && uint32_t(hostScale) != scale && scale != 0) {
        // The edges were measured at the capability's scale, so a hostScale of 150 against 100
        // multiplies each by 1.5. The size then grows by 2.25.
        const double factor = double(hostScale) / double(scale);
        top *= factor, left *= factor, bottom *= factor, right *= factor;
    }
    // The edges and the scale come from the host: sizes are clamped to 32 bits before they
    // are truncated.
    auto size = [](double extent) -> uint64_t {
        return extent > 0 ? uint64_t(std::min(extent, 4294967295.0)) : 0;
    };
    const uint64_t w = size(right - left);
    const uint64_t h = size(bottom - top);
    // Black and white packs eight pixels in a byte, with each row rounded up. A frame of 5100 by
    // 6600 takes 638 * 6600 bytes, about 4 MB, in mode 0; it takes 96 MB in 24-bit colour, just
    // under the limit, and 192 MB in 48-bit colour, which raises the question.
    const uint64_t bytes = mode == 0 ? (w + 7) / 8 * h : w * samples * sampleBytes * h;
    // The question comes last in the test, so it is put only for a large image in a permitted ask
    // mode. A refusal returns at once and leaves the settings below as they were.
    if (bytes / 1024 / 1024 >= kLargeImageMegabytes && IsUIOffAskMode(eAsk_NotTWAINBridge) &&
        AskUIOffLargeImage() == 2)
        return userCanceledErr;

    Default(kCapCalibrateEveryScan, 0);
    if (!SetByHost(kCapDescreen) || !IsValidDescreen((unsigned char)Cap(kCapDescreen), false))
        SetCap(kCapDescreen, 0);
    // Read again after the check above, because the unsharp and dust removal choices must see the
    // value that is really in force.
    const uint32_t descreen = Cap(kCapDescreen);
    if (!SetByHost(kCapUnsharp)) {
        // Sharpening is on by default, except in black and white, or when a multi-photo scan also
        // descreens.
        uint32_t unsharp = 1;
        if (mode == 0)
            unsharp = 0;
        else if (Cap(kCapMultiPhotoMode) != 0)
            unsharp = descreen == 0 ? 1 : 0;
        SetCap(kCapUnsharp, unsharp);
    }
    // Here 3 stands for no dust removal: it is passed to the check as a setting of 0, which the
    // check refuses, and it is also the value written when the host's choice does not fit.
    if (!SetByHost(kCapDustRemoval) ||
        !IsValidRemoveDust(Cap(kCapDustRemoval) != 3, (unsigned char)descreen, false, false))
        SetCap(kCapDustRemoval, 3);
    // Fading needs a colour mode, while grain and backlight below only need something other than
    // black and white. A host value that does not fit is replaced by 0 without an error.
    if (!SetByHost(kCapFading) || !IsColorMode(mode))
        SetCap(kCapFading, 0);
    if (!SetByHost(kCapGrain) || mode == 0)
        SetCap(kCapGrain, 0);
    if (!SetByHost(kCapBacklight) || mode == 0)
        SetCap(kCapBacklight, 0);
    Default(kCapUseCustomGamma, 0);

    if (!SetByHost(ICAP_THRESHOLD))
        SetFixedCap(ICAP_THRESHOLD, int32_t(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32)));
    else if (IsUIOffAskMode(eAsk_Never11))
        SetFixedCap(ICAP_THRESHOLD, 255 - SignedCap(ICAP_THRESHOLD));
    // Hosts of this ask mode count in reversed levels, so their value is converted in place to the
    // -1000 to 1000 range that ToneLevel expects later. Without a host value both settings are
    // neutral.
    for (const uint32_t id : {uint32_t(ICAP_BRIGHTNESS), uint32_t(ICAP_CONTRAST)}) {
        if (!SetByHost(id))
            SetFixedCap(id, 0);
        else if (IsUIOffAskMode(eAsk_Toolbox))
            SetFixedCap(id, FromHostLevel(SignedCap(id)));
    }
    SetCap(kCapNegaPosi, 0);
    if (mScanner && mScanner->SetLampOffCount(long(Cap(kCapLampOffCount))) != 0)
        SetExitDriverFlag(false);
    return 0;
}

// Errors thrown further down, in MakeUIOffGammaInfo and SetDownloadGammaAndMasking as well, are
// caught here, shown to the user and returned as a code.
short CIop::SetUIOffScanGamma() {
    try {
        const uint32_t mode = Cap(kCapColorMode);
        const uint32_t colorSetting = Cap(kCapColorSetting);
        const uint32_t brightness = ToneLevel(SignedCap(ICAP_BRIGHTNESS));
        const uint32_t contrast = ToneLevel(SignedCap(ICAP_CONTRAST));
        // The last scan's curve is dropped first. Colour with setting 1 then goes on with a null
        // user curve, which the table code takes as passing values through.
        mUIOffUserGammaStore.reset();
        mUIOffUserGamma = nullptr;
        if (!(IsColorMode(mode) && colorSetting == 1)) {
            // The non-throwing new turns a lack of memory into a null, which is reported as an
            // LException like the other failures; a std::bad_alloc would slip past the catch
            // below.
            mUIOffUserGammaStore.reset(new (std::nothrow) uint16_t[kGammaEntries]);
            if (!mUIOffUserGammaStore)
                Throw_(MemError() != noErr ? MemError() : OSErr(memFullErr));
            uint16_t* table = mUIOffUserGammaStore.get();
            mUIOffUserGamma = table;
            SToneParam tone{};
            UImage::GetDefaultParam(tone);
            tone.brightness[0] = brightness;
            tone.contrast[0] = contrast;
            // Every curve of the tone record and all three outputs share the one table, so the
            // same user curve serves each channel. It must hold a straight line before the tone
            // curve is made from it.
            for (const void*& curve : tone.curve)
                curve = table;
            MakeLinearCurve(table, kGammaEntries);
            const SPDBHeader header{0, uint16_t(Cap(ICAP_LIGHTPATH)), 0,
                                    uint8_t(Cap(ICAP_AUTOBRIGHT)), 0x10000};
            // Without a parameter database the block is null and is passed on as such.
            const void* block = CParamDB::GetDB() ? CParamDB::GetDB()->GetData(header) : nullptr;
            UImage::MakeToneCurve(tone, table, table, table, kGammaEntries, block);
        }
        GammaInfo info;
        // This call must come first: it fills the info and selects the scan flow row that the next
        // call reads.
        MakeUIOffGammaInfo(info, false);
        SetDownloadGammaAndMasking(info);
    } catch (const LException& e) {
        const short code = short(e.GetErrorCode());
        ShowMessage(code, nullptr, 0, 1);
        return code;
    }
    return 0;
}

SScanFlow* CIop::SetUIOffScanFlow(bool preview) {
    CScanFlow* flow = CScanFlow::GetScanFlow();
    if (!flow)
        return nullptr;
    const uint32_t colorSetting = Cap(kCapColorSetting);
    // The variant is added to a base of 0 for a preview or 6 for a scan, so colour setting 2 asks
    // for row 8 in a scan and row 2 in a preview. Settings other than 1 and 2 use variant 0.
    const uint32_t variant = colorSetting == 1 ? 1 : colorSetting == 2 ? 2 : 0;
    static const uint32_t kModeFlag[] = {kFlowBlackWhite, kFlowGray8,   kFlowGray16,
                                         kFlowColor24,    kFlowColor24, kFlowColor48};
    const uint32_t mode = Cap(kCapColorMode);
    // A mode past the end of the table gives a flag of 0 instead of reading beyond it.
    const SFlowHeader header{(preview ? 0 : 6) + variant, Cap(ICAP_LIGHTPATH) == 1 ? 1u : 0u,
                             mode < 6 ? kModeFlag[mode] : 0u};
    return flow->Change(header);
}

short CIop::MakeUIOffGammaInfo(GammaInfo& info, unsigned char preview) {
    const uint32_t lightPath = Cap(ICAP_LIGHTPATH);
    // The second kind needs a light path of 0, a nonzero UI-off mode and custom gamma switched on.
    // It changes the database key from 8 to 128 and later also picks the masking data.
    const bool secondKind =
        lightPath == 0 && Cap(kCapUIOffMode) != 0 && Cap(kCapUseCustomGamma) != 0;
    info = GammaInfo{};
    SetUIOffScanFlow(preview != 0);
    const bool color = IsColorMode(Cap(kCapColorMode));
    const SPDBHeader header{0, uint16_t(lightPath), color ? 2u : 1u,
                            uint8_t(Cap(ICAP_AUTOBRIGHT)), secondKind ? 128u : 8u};
    const auto* block = static_cast<const uint16_t*>(
        CParamDB::GetDB() ? CParamDB::GetDB()->GetData(header) : nullptr);
    // The device keeps the tables until its scan ends; the store may free their file sooner.
    uint16_t* tables = nullptr;
    if (block) {
        if (!mUIOffTableGammaStore) {
            // Room for three channels is taken even for a gray scan, so that the buffer can be
            // kept and reused by a later colour scan.
            mUIOffTableGammaStore.reset(new (std::nothrow) uint16_t[3 * size_t(kGammaEntries)]);
            if (!mUIOffTableGammaStore)
                Throw_(MemError() != noErr ? MemError() : OSErr(memFullErr));
        }
        tables = mUIOffTableGammaStore.get();
        std::memcpy(tables, block, (color ? 3 : 1) * size_t(kGammaEntries) * sizeof(uint16_t));
    }
    info.secondKind = secondKind ? 1 : 0;
    auto* user = static_cast<uint16_t*>(mUIOffUserGamma);
    // The info holds pointers only; the tables belong to this object's stores. In colour each
    // channel points to its own third of the block, in gray all three point to the same table, and
    // without a block they stay null.
    for (int c = 0; c < 3; ++c) {
        info.userGamma[c] = user;
        info.tableGamma[c] = tables && color ? tables + size_t(c) * kGammaEntries : tables;
    }
    GetUIOffMonitorGamma(info.monitorGamma);
    if (mScanner) {
        if (Cap(kCapFading) == 0)
            mScanner->SetGercC(nullptr);
        mScanner->SetGercG(EGercG(Cap(kCapGrain)));
        mScanner->SetLuFex(EBackLight(Cap(kCapBacklight)));
    }
    return 0;
}

short CIop::SetDownloadGammaAndMasking(GammaInfo& info) {
    const CScanFlow* flow = CScanFlow::GetScanFlow();
    // Without a flow or a current row an empty row is used: it selects no second gamma and no
    // masking.
    const SScanFlow row = flow && flow->GetCurrent() ? *flow->GetCurrent() : SScanFlow{};
    auto* second = static_cast<uint16_t*>(mSecondGamma);
    uint16_t* t[3] = {};
    // The second gamma is one block of three tables laid end to end. Without that block the three
    // pointers stay null, no table is made, and the scanner is handed the nulls.
    if (second)
        for (int c = 0; c < 3; ++c)
            t[c] = second + size_t(c) * kGammaEntries;

    if (second) {
        switch (row.secondGamma) {
        case 1:
            for (uint16_t* table : t)
                MakeLinearCurve(table, kGammaEntries);
            break;
        case 2:
        case 3: {
            // One curve for the three channels, computed once.
            const double gamma = row.secondGamma == 2 ? 1.8 : info.monitorGamma[0];
            // An error is thrown, not returned, so that SetUIOffScanGamma shows it to the user.
            if (short err = Create_GammaTable(t[0], kGammaEntries, kGammaEntries, gamma))
                Throw_(err);
            for (uint16_t* table : {t[1], t[2]})
                std::memcpy(table, t[0], kGammaEntries * sizeof(uint16_t));
            break;
        }
        case 4:
            // The database's table first, then the user's curve; a missing one passes values on.
            for (int c = 0; c < 3; ++c)
                for (uint32_t i = 0; i < kGammaEntries; ++i) {
                    // If the database's table turns 100 into 300 and the user's curve turns 300
                    // into 420, entry 100 becomes 420. Swapping the two lookups would give another
                    // curve.
                    const uint16_t v = info.tableGamma[c] ? info.tableGamma[c][i] : uint16_t(i);
                    t[c][i] = info.userGamma[c] ? info.userGamma[c][v] : v;
                }
            break;
        case 5:
            if (mFirstGamma)
                std::memcpy(second, mFirstGamma, size_t(3) * kGammaEntries * sizeof(uint16_t));
            break;
        default:
            break;
        }
    }

    // Cleared on every call so that nothing of an earlier scan's masking stays in the buffer.
    std::fill(std::begin(mDownloadMasking), std::end(mDownloadMasking), uint16_t(0));
    const uint16_t lightPath = uint16_t(Cap(ICAP_LIGHTPATH));
    const uint8_t autoBright = uint8_t(Cap(ICAP_AUTOBRIGHT));
    const uint32_t dataKind = row.deviceFormat <= 1 ? 2 : 1;
    // Both masking pointers stay null unless the row asks for them, and the scanner is then given
    // the null, which replaces what an earlier scan set.
    uint16_t* masking = nullptr;
    if (row.masking == 1)
        masking = UImage::MakeLinearMasking(mDownloadMasking);
    else if (row.masking == 2)
        masking = UImage::GetDownloadMaskingData(lightPath, autoBright, dataKind,
                                                 info.secondKind != 0, mDownloadMasking);
    const SMasking* soft =
        row.softMasking == 1
            ? UImage::GetSoftMaskingData(lightPath, autoBright, dataKind, info.secondKind != 0)
            : nullptr;

    if (mScanner) {
        mScanner->SetDownloadMasking(masking);
        mScanner->SetSoftMasking(const_cast<SMasking*>(soft));
        mScanner->SetDownload2ndGamma(t[0], t[1], t[2]);
        mScanner->SetMonitorGamma(info.monitorGamma[0]);
        mScanner->SetUserGamma(info.userGamma[0], info.userGamma[1], info.userGamma[2]);
        mScanner->SetSTADGamma(info.tableGamma[0], info.tableGamma[1], info.tableGamma[2]);
    }
    return 0;
}

short CIop::DoUIOffDeviceProcessing(uint16_t capabilityId, void* value) {
    // With the object's own mBMInit the flag starts at 1 and nothing is borrowed. Otherwise it
    // starts at 0 and the temporary StBMInit gets its address; a flag still at 0 ends the call
    // with -1. The optional keeps the borrowed object alive until the function returns, so that it
    // covers the device call.
    unsigned char released = mBMInit ? 1 : 0;
    std::optional<StBMInit> borrowed;
    if (!mBMInit)
        borrowed.emplace(&released);
    if (!mScanner || !released)
        return -1;
    switch (capabilityId) {
    case kCapDoCalibration:
        return mScanner->DoForcedCalibration();
    case kCapHighSpeedIf:
        // The value must point to an EInterfaceMode; a null one gives -1, as does a capability not
        // handled here.
        return value ? mScanner->GetInterfaceMode(*static_cast<EInterfaceMode*>(value)) : -1;
    default:
        return -1;
    }
}
