// Handlers that keep the colour settings consistent: the host's bit depth and pixel type with
// the colour mode, the colour-matching choice and the profile name with the colour setting,
// dust removal and the film type.
#include "core/twain/CapHandlers.h"

#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/types/EColorMode.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScannerTables.h"

#include <cstring>

namespace {

EColorMode ColorMode() {
    return EColorMode(CCapMgr::GetCapValue(kCapColorMode, TWTY_UINT32));
}

bool Transmissive() {
    return CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE;
}

[[noreturn]] void RefuseValue() {
    CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
}

void SetWithFlag(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, TWTY_UINT32);
    CCapMgr::SetAppSettingFlag(id, 1);
}

uint32_t BitDepthOf(EColorMode mode) {
    switch (mode) {
    case kBlackWhiteMode:
        return 1;
    case kGray16Mode:
    case kColor16Mode:
        return 16;
    default:
        return 8;
    }
}

uint32_t PixelTypeOf(EColorMode mode) {
    switch (mode) {
    case kBlackWhiteMode:
        return TWPT_BW;
    case kGray8Mode:
    case kGray16Mode:
        return TWPT_GRAY;
    default:
        return TWPT_RGB;
    }
}

// The colour mode of a pixel type and bit depth; a pair the model cannot scan is refused.
EColorMode ColorModeOf(uint32_t pixelType, uint32_t depth) {
    const bool highBitDepth = CScannerTables::GetDeviceType(kDeviceTypeHighBitDepth) != 0;
    switch (pixelType) {
    case TWPT_BW:
        if (depth == 1)
            return kBlackWhiteMode;
        break;
    case TWPT_GRAY:
        if (depth == 8)
            return kGray8Mode;
        if (depth == 16 && highBitDepth)
            return kGray16Mode;
        break;
    case TWPT_RGB:
        if (depth == 8)
            return kColor8Mode;
        if (depth == 16 && highBitDepth)
            return kColor16Mode;
        break;
    default:
        break;
    }
    RefuseValue();
}

// The colour setting follows a change of colour mode: a colour setting is kept aside while the
// mode is not a colour one and comes back with colour; gray takes its own saved setting (none
// on film) and black and white none.
void FollowColorMode(EColorMode oldMode, EColorMode newMode) {
    const bool wasColor = IsColorMode(oldMode);
    const bool isColor = IsColorMode(newMode);
    const uint32_t savedGray = CCapMgr::GetCapValue(kCapSavedGrayColorSetting, TWTY_UINT16);
    if (wasColor && !isColor) {
        CCapMgr::SetCapValue(kCapSavedColorSetting,
                             CCapMgr::GetCapValue(kCapColorSetting, TWTY_UINT16), TWTY_UINT16);
        if (IsGrayMode(newMode))
            CCapMgr::SetCapValue(kCapColorSetting, Transmissive() ? 0 : savedGray, TWTY_UINT16);
        if (newMode == kBlackWhiteMode)
            CCapMgr::SetCapValue(kCapColorSetting, 0, TWTY_UINT16);
    } else if (!wasColor && isColor) {
        CCapMgr::SetCapValue(kCapColorSetting,
                             CCapMgr::GetCapValue(kCapSavedColorSetting, TWTY_UINT16),
                             TWTY_UINT16);
    } else if (!wasColor && !isColor) {
        const bool toGray = IsGrayMode(newMode) && !IsGrayMode(oldMode);
        CCapMgr::SetCapValue(kCapColorSetting, toGray ? savedGray : 0, TWTY_UINT16);
    }
}

// Dust removal is offered as its inverse, 3 - the setting.
bool HandleDera(EMsg msg, CCapability* object, bool available) {
    switch (msg) {
    case kMsgBeforeGet:
        object->SetCurrentValue(available ? 3 - CCapMgr::GetCapValue(kCapDustRemoval, TWTY_UINT16)
                                          : 0);
        break;
    case kMsgAfterSet:
        // Where the removal is not offered the setting reads 0, and 0 is all a host may set.
        if (available)
            SetWithFlag(kCapDustRemoval, 3 - object->GetCurrentValue());
        else if (object->GetCurrentValue() != 0)
            RefuseValue();
        break;
    default:
        break;
    }
    return false;
}

void CopyProfileName(CCapability* object, uint32_t recordId) {
    const auto* record = static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(recordId));
    if (record)
        CCapMgr::SetCapPtr(object->GetCapID(), record->fileName);
}

} // namespace

bool HandleXferCount(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg != kMsgAfterSet)
        return false;
    // Any number of images (-1) or a positive count; no images at all is no scan to enable.
    const auto count = int32_t(object->GetCurrentValue());
    ThrowIfTwNot_(count == -1 || count > 0, TWRC_FAILURE, TWCC_BADVALUE);
    CCapMgr::SetCapValue(kCapSingleScan, (object->GetCurrentValue() & 0xFFFF) == 1 ? 1 : 0,
                             TWTY_UINT32);
    return false;
}

bool HandleBitDepth(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        object->SetCurrentValue(BitDepthOf(ColorMode()));
    } else if (msg == kMsgAfterSet) {
        const uint32_t pixelType = CCapMgr::GetCapValue(ICAP_PIXELTYPE, TWTY_UINT16);
        const EColorMode newMode = ColorModeOf(pixelType, object->GetCurrentValue());
        const EColorMode oldMode = ColorMode();
        CCapMgr::SetCapValue(kCapColorMode, newMode, TWTY_UINT32);
        FollowColorMode(oldMode, newMode);
    }
    return false;
}

bool HandlePixelType(EMsg msg, TW_CAPABILITY* cap, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        object->SetCurrentValue(PixelTypeOf(ColorMode()));
    } else if (msg == kMsgAfterSet) {
        const uint32_t pixelType = object->GetCurrentValue();
        if (pixelType >= 3)
            RefuseValue();
        CCapability* depth = CCapMgr::GetCapability(ICAP_BITDEPTH, true);
        depth->SetCurrentValue(pixelType == TWPT_BW ? 1 : 8);
        HandleBitDepth(kMsgAfterSet, cap, depth);
    }
    return false;
}

bool HandleColorMatching(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        object->SetCurrentValue(CCapMgr::GetCapValue(kCapColorSetting, TWTY_UINT16));
    } else if (msg == kMsgAfterSet) {
        const uint32_t value = object->GetCurrentValue();
        const EColorMode mode = ColorMode();
        if (value == 0 || (value == 1 && IsColorMode(mode)) ||
            (value == 2 && mode != kBlackWhiteMode))
            CCapMgr::SetCapValue(kCapColorSetting, value, TWTY_UINT16);
    }
    return false;
}

bool HandleDera1(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    // Infrared dust removal works on film in gray or colour. A model without it is offered
    // nothing and refuses a set; a value already taken follows the film alone.
    const bool onFilm = Transmissive() && ColorMode() != kBlackWhiteMode;
    const bool offered =
        onFilm && CScannerTables::GetDeviceType(kDeviceTypeNoDustRemoval) == 0;
    if (msg == kMsgAfterSet && !offered && object->GetCurrentValue() != 0)
        RefuseValue();
    return HandleDera(msg, object, msg == kMsgAfterSet ? onFilm : offered);
}

bool HandleDera2(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    return HandleDera(msg, object, !Transmissive() && ColorMode() != kBlackWhiteMode);
}

bool HandleCMProfileFileName(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg != kMsgBeforeGet)
        return false;
    switch (CCapMgr::GetCapValue(kCapColorSetting, TWTY_UINT16)) {
    case 0: {
        SCMMProfInfo system;
        std::memset(&system, 0, sizeof system);
        if (GetProfileNameAndHeader(&system, true) != 0)
            RefuseValue();
        CCapMgr::SetCapPtr(object->GetCapID(), system.fileName);
        break;
    }
    case 1:
        CopyProfileName(object, kCapOutputProfile);
        break;
    case 2:
        if (!Transmissive())
            CopyProfileName(object, kCapInputProfileFlatbed);
        else if (CCapMgr::GetCapValue(ICAP_AUTOBRIGHT, TWTY_BOOL) != 0)
            CopyProfileName(object, kCapInputProfileNegative);
        else
            CopyProfileName(object, kCapInputProfilePositive);
        break;
    default:
        break;
    }
    return false;
}

bool HandleFilmMode(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgBeforeGet) {
        object->SetCurrentValue(CCapMgr::GetCapValue(kCapFilmType, TWTY_UINT16));
    } else if (msg == kMsgAfterSet) {
        const uint32_t mode = object->GetCurrentValue();
        // Off the film adapter the mode reads the film type, which a host may set back as it
        // reads it; nothing changes.
        if (!Transmissive()) {
            if (mode != CCapMgr::GetCapValue(kCapFilmType, TWTY_UINT16))
                RefuseValue();
            return false;
        }
        if (mode <= 3) {
            SetWithFlag(kCapFilmType, mode);
            // Film types 0 and 2 are negatives.
            SetWithFlag(ICAP_AUTOBRIGHT, mode == 0 || mode == 2 ? 1 : 0);
        } else if (mode == 5 || mode == 6) {
            CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_UINT32);
        }
    }
    return false;
}

bool HandleCalibrationLess(EMsg msg, TW_CAPABILITY*, CCapability* object) {
    if (msg == kMsgAfterSet)
        SetWithFlag(kCapCalibrateEveryScan, object->GetCurrentValue() == 0 ? 1 : 0);
    return false;
}
