/*
 * Holds the start-up data that describes the data source's capabilities: each row gives an ID,
 * container type, item type, first value, read-only mark and handler. The first value's shape
 * follows the container: a word or bytes for a one-value, a counted list for an array, a list with
 * two indexes for an enumeration, five words for a range. Once the table stands, start-up code
 * works out which IDs to report and fills the record that row 0x1005 points at, so the order of
 * the definitions matters. SupportedCapsList hands the same list to callers.
 */
#include "core/twain/CapDescTable.h"

#include "core/twain/CapHandlers.h"
#include "core/twain/UTwHelper.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// One-value capabilities.
const uint32_t sDeviceOnLine = 1;
// A flatbed scans one side: no duplex, no feeder, nothing loaded in one.
const uint32_t sDuplex = TWDX_NONE;
// These stay 32-bit words even where the row says TWTY_BOOL or TWTY_UINT16, since CCapability
// keeps values as words and writes only the low bytes that the item type needs.
const uint32_t sFeederAlignment = 0;
const uint32_t sFeederEnables = 0;
const uint32_t sFeederLoaded = 0;
const uint32_t sFeederOrder = 0;
const uint32_t sIndicator = 1;
const uint32_t sPaperDetectable = 0;
// The row's type is TWTY_INT16, so a container carries the low half of 0xFFFFFFFF, which is 0xFFFF
// and again reads as -1.
const uint32_t sXferCount = static_cast<uint32_t>(-1); // any number of images
const uint32_t sUiControllable = 1;
// The source scans without its window (MSG_ENABLEDSUIONLY shows the window alone).
const uint32_t sEnableDSUIOnly = 1;
// The row's type is TWTY_FIX32. A zero word is 0.0 in fixed point too, so no conversion is needed
// here; another starting value would have to go through FloatToWord, as sGamma does.
const uint32_t sExposureTime = 0;
const uint32_t sFlushUsed = 0;
const uint32_t sBitOder = 0;
const uint32_t sCompression = 0;
const uint32_t sLampState = 1;
const uint32_t sAutoBright = 1;
const uint32_t sMaxFrames = 1;
// Fixed-point in its row, as are the height and the two physical sizes below; the plain 0 serves
// because it is the same word in both forms.
const uint32_t sMinimumWidth = 0;
const uint32_t sMinimumHeight = 0;
const uint32_t sPhysicalHeight = 0;
const uint32_t sPhysicalWidth = 0;
const uint32_t sPixelFlavor = 0;
const uint32_t sPlanarChunky = 0;
const uint32_t sFilterDescreen = 0;
const uint32_t sFilterUnsharp = 1;
const uint32_t sMultiScanMode = 0;
const uint32_t sDoCalibration = 0;
const uint32_t sHighSpeedIf = 0;
const uint32_t sUseCustomGamma = 0;
const uint32_t sCalibrationLess = 0;
const uint32_t sMirror = 0;
const uint32_t sUIOffMode = 0;
const uint32_t sColorDocument = 0;
const uint32_t sAutoToneAdjustment = 1;
const uint32_t sAutoQuit = 0;
const uint32_t sNegaPosi = 0;
const uint32_t sSingleScanMode = 0;
const uint32_t sStadProcessing = 0;
const uint32_t sCalibEveryScan = 0;
const uint32_t sWhiteFrame = 1;
// A plain whole number, because its row says TWTY_UINT32. The ranges sXResolution and sYResolution
// are fixed-point instead, so the same 300 is a different word there and the two must not be
// copied across unconverted.
const uint32_t sMultiResolution = 300;
const uint32_t sMultiDescreen = 0;
const uint32_t sMoniter = 1;
const uint32_t sApllyhighBit = 0;
const uint32_t sTelltoFinishSound = 0;
const uint32_t sSilentMode = 0;
const uint32_t sInputResolution = 0;
const uint32_t sThumbnail = 1;
// This and the print, screen and film resolutions below are whole numbers for TWTY_UINT32 rows,
// not fixed-point words.
const uint32_t sFreeResolution = 300;
const uint32_t sPrintResolution = 300;
const uint32_t sScreenResolution = 150;
const uint32_t sMECount = 100;
const uint32_t sAutoGain = 1;
const uint32_t sSavedAutoGain = 0;
const uint32_t sLampOffCount = 12;
const uint32_t sMultiFilmResolution = 300;
const uint32_t sFAUFreeResolution = 1200;
// The row's type is TWTY_FIX32, so the word must hold a whole part of 1 and a fraction of about
// 0.8 × 65536 = 52429. A bare 1.8 would be cut to the integer 1.
const uint32_t sGamma = UTwHelper::FloatToWord(1.8f);

// Items wider than a word, all zero at first except the film adapter's scan frame.
const TW_FRAME sFrame = {ff_(0), ff_(0), ff_(0), ff_(0)};
// TWTY_STR255 is a 256-byte item, 255 characters and the terminator; the zero bytes make it an
// empty string.
const uint8_t sCMProfileFileName[256] = {};
// Each of the four edges is one 8-byte double for a kTwTyDouble row, and eight zero bytes read as
// 0.0. They are byte arrays because a double does not fit the single word that other one-values
// start from.
const uint8_t sFrameTop[8] = {};
const uint8_t sFrameLeft[8] = {};
const uint8_t sFrameRight[8] = {};
const uint8_t sFrameBottom[8] = {};
const uint8_t sCMMInputBook[640] = {};
const uint8_t sCMMOutput[640] = {};
const uint8_t sCMMInputNega[640] = {};
const uint8_t sCMMInputPosi[640] = {};
const uint8_t sSoundFileSpec[70] = {};
const uint8_t sTempSpec[70] = {};
// Four 32-bit words that make up one item of type kTwTyFourLongs, so the row stays a one-value and
// not an array.
const uint32_t sUnt32FAUScanFrame[4] = {8536, 2160, 11688, 24920};

// Arrays.
const uint32_t sCustHalftoneList[] = {0, 32, 64, 128, 192, 224, 255};
// The row's items are TWTY_UINT8, so a value added to the list must not exceed 255. The count
// comes from the list itself and follows when the list changes.
const SCapArrayInit sCustHalftone = {std::size(sCustHalftoneList), sCustHalftoneList};
// The count is defined further down, but as a literal constant it is set before any start-up code
// runs, so 0 is read here. A count of 0 goes with the null list; a larger count would need a real
// one.
const SCapArrayInit sExtendedCaps = {sNumOfExtendedCaps, nullptr};
// The data argument types the source answers, each as its data group in the high half and the
// type in the low half.
const uint32_t sSupportedDatsList[] = {
    DG_CONTROL << 16 | DAT_CAPABILITY,      DG_CONTROL << 16 | DAT_EVENT,
    DG_CONTROL << 16 | DAT_IDENTITY,        DG_CONTROL << 16 | DAT_PENDINGXFERS,
    DG_CONTROL << 16 | DAT_SETUPMEMXFER,    DG_CONTROL << 16 | DAT_SETUPFILEXFER,
    DG_CONTROL << 16 | DAT_STATUS,          DG_CONTROL << 16 | DAT_USERINTERFACE,
    DG_CONTROL << 16 | DAT_XFERGROUP,       DG_IMAGE << 16 | DAT_IMAGEINFO,
    DG_IMAGE << 16 | DAT_IMAGELAYOUT,       DG_IMAGE << 16 | DAT_IMAGEMEMXFER,
    DG_IMAGE << 16 | DAT_IMAGENATIVEXFER,   DG_IMAGE << 16 | DAT_IMAGEFILEXFER,
};
// With DG_IMAGE as 2 and DAT_IMAGEINFO as 0x0101, an entry is 0x00020101. The pair fills both
// halves of a word, which is why the row's item type is TWTY_UINT32 and not TWTY_UINT16.
const SCapArrayInit sSupportedDats = {std::size(sSupportedDatsList), sSupportedDatsList};
// Filled once the descriptor table below exists: the capabilities the store answers.
SCapArrayInit sSuppotedCaps = {0, nullptr};

// Enumerations.
template <size_t N>
constexpr SCapEnumInit Enum(const uint32_t (&values)[N], uint32_t defaultIndex,
                            uint32_t currentIndex) {
    // The length is deduced from the array, so it cannot drift from the list. The two numbers are
    // positions in the list, not values, and are not checked: they have to be below N.
    return {N, defaultIndex, currentIndex, values};
}

const uint32_t sBitDepthList[] = {1, 8, 16};
const uint32_t sZeroList[] = {0};
// The formats the file transfer writes; a TIFF file unless the host asks for a picture.
const uint32_t sFileFormatList[] = {TWFF_TIFF, TWFF_PICT};
// Position 0, the reflective path, is the one sFAUMode starts with; moving the entries would
// change that default without touching sFAUMode.
const uint32_t sLightPathList[] = {TWLP_REFLECTIVE, TWLP_TRANSMISSIVE};
const uint32_t sOrientationList[] = {TWOR_ROT0, TWOR_ROT90, TWOR_ROT180, TWOR_ROT270};
const uint32_t sPixelTypeList[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
// The order matters only for positions: TWSS_NONE, the 0, stands at index 14 of the 18 entries,
// and NoSizeIndex looks it up so that entries can be moved or added before it.
const uint32_t sSupportedSizeList[] = {53, 7,  5, 16, 14, 16, 14, 13, 22,
                                       24, 25, 2, 1,  3,  0,  4,  6,  11};
const uint32_t sUnitsList[] = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS};
const uint32_t sXferMechList[] = {TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE};
// The rows that use this list are TWTY_FIX32, so the entries are fixed-point words. Both axes
// start at index 4, which is 1200.
const uint32_t sNativeResolutionList[] = {
    UTwHelper::FloatToWord(75),  UTwHelper::FloatToWord(150),  UTwHelper::FloatToWord(300),
    UTwHelper::FloatToWord(600), UTwHelper::FloatToWord(1200), UTwHelper::FloatToWord(2400)};
const uint32_t sZeroToTwoList[] = {0, 1, 2};
const uint32_t sZeroToThreeList[] = {0, 1, 2, 3};
const uint32_t sZeroToSixList[] = {0, 1, 2, 3, 4, 5, 6};
// The list runs downwards, so index and value are opposites: index 3 selects 0 and index 0 selects
// 3.
const uint32_t sThreeToZeroList[] = {3, 2, 1, 0};
// There is no 4, so index and value part at the end: index 3 selects 3, but index 4 selects 5.
const uint32_t sColorModeList[] = {0, 1, 2, 3, 5};
// On comes first, so index 1 selects 0, which is off.
const uint32_t sOnOffList[] = {1, 0};
const uint32_t sFilmSizeList[] = {0, 1};

// The default and current size is the one of TWSS_NONE (the whole flatbed): the index of the
// first 0 among the first 20 items, or the list's length when there is none.
uint32_t NoSizeIndex() {
    // The list has 18 entries, so its own length ends the search before the limit of 20 does. The
    // 0 is found at index 14. The length returned when nothing is found lies one past the last
    // entry and is no usable position.
    const uint32_t count = std::size(sSupportedSizeList);
    for (uint32_t i = 0; i < count && i < 20; ++i) {
        if (sSupportedSizeList[i] == TWSS_NONE)
            return i;
    }
    return count;
}

// Index 1 selects a depth of 8 from {1, 8, 16}.
const SCapEnumInit sBitDepth = Enum(sBitDepthList, 1, 1);
// A list of one value leaves a single choice, 0, as both default and current.
const SCapEnumInit sBitDepthReduction = Enum(sZeroList, 0, 0);
const SCapEnumInit sImageFileFormat = Enum(sFileFormatList, 0, 0);
const SCapEnumInit sFAUMode = Enum(sLightPathList, 0, 0);
const SCapEnumInit sOrientation = Enum(sOrientationList, 0, 0);
// Index 2 selects TWPT_RGB, so the source starts in colour.
const SCapEnumInit sPixelType = Enum(sPixelTypeList, 2, 2);
// Default and current are both looked up rather than written as 14, so they stay on the same entry
// when the list is edited.
const SCapEnumInit sSupportedSize = Enum(sSupportedSizeList, NoSizeIndex(), NoSizeIndex());
const SCapEnumInit sUnits = Enum(sUnitsList, 0, 0);
// Index 1 selects TWSX_MEMORY, so transfers start in memory mode and not in native mode.
const SCapEnumInit sXferMech = Enum(sXferMechList, 1, 1);
const SCapEnumInit sXNativeResolution = Enum(sNativeResolutionList, 4, 4);
const SCapEnumInit sYNativeResolution = Enum(sNativeResolutionList, 4, 4);
const SCapEnumInit sColorMatching = Enum(sZeroToTwoList, 0, 0);
// sDera1 and sDera2 share one list but have a record each, so their default and current positions
// can be set apart. Editing the shared list changes both, and also sRemoveDust and sFilmType.
const SCapEnumInit sDera1 = Enum(sZeroToThreeList, 0, 0);
const SCapEnumInit sDera2 = Enum(sZeroToThreeList, 0, 0);
const SCapEnumInit sAutoMode = Enum(sZeroToTwoList, 0, 0);
const SCapEnumInit sFilmMode = Enum(sZeroToSixList, 0, 0);
// Index 3 of the downward list is the value 0, so this starts at 0, as do sGercG and sBackLight.
const SCapEnumInit sGercC = Enum(sThreeToZeroList, 3, 3);
const SCapEnumInit sGercG = Enum(sThreeToZeroList, 3, 3);
// Index 3 is the value 3 here; to start at 5 the index would have to be 4.
const SCapEnumInit sColorMode = Enum(sColorModeList, 3, 3);
const SCapEnumInit sPreviewType = Enum(sZeroToTwoList, 1, 1);
const SCapEnumInit sRemoveDust = Enum(sZeroToThreeList, 3, 3);
const SCapEnumInit sColorSetting = Enum(sZeroToTwoList, 0, 0);
// Index 1 of {1, 0} is 0, so the mode starts switched off although the index is not zero.
const SCapEnumInit sHighQualityMode = Enum(sOnOffList, 1, 1);
const SCapEnumInit sTempColorSetting = Enum(sZeroToTwoList, 0, 0);
// Uses the same list as sUnits but is a capability of its own; both start at index 0, TWUN_INCHES.
const SCapEnumInit sCustomUnits = Enum(sUnitsList, 0, 0);
const SCapEnumInit sTempGBW_ColorSetting = Enum(sZeroToTwoList, 0, 0);
const SCapEnumInit sPreviewCropType = Enum(sZeroToTwoList, 0, 0);
const SCapEnumInit sThumbnailSizeType = Enum(sZeroToTwoList, 1, 1);
const SCapEnumInit sBackLight = Enum(sThreeToZeroList, 3, 3);
const SCapEnumInit sFilmType = Enum(sZeroToThreeList, 0, 0);
const SCapEnumInit sFilmSize = Enum(sFilmSizeList, 0, 0);
const SCapEnumInit sColorRefMode = Enum(sColorModeList, 3, 3);
const SCapEnumInit sColorColorMode = Enum(sColorModeList, 3, 3);
// Starts at index 1, the value 1, unlike the other two records just above, which start at 3.
const SCapEnumInit sColorMonoMode = Enum(sColorModeList, 1, 1);

// Ranges: maximum, minimum, step, default, current.
SCapRangeInit FixRange(float maxValue, float minValue, float step, float defaultValue,
                       float currentValue) {
    // Each number becomes a fixed-point word, since the rows made with it are TWTY_FIX32. A
    // minimum of 0.25 is a whole part of 0 and a fraction of 0.25 × 65536 = 16384. The maximum
    // comes before the minimum, and five plain floats give no warning when they are swapped.
    return {UTwHelper::FloatToWord(maxValue), UTwHelper::FloatToWord(minValue),
            UTwHelper::FloatToWord(step), UTwHelper::FloatToWord(defaultValue),
            UTwHelper::FloatToWord(currentValue)};
}

// The minimum is negative, which fixed point can hold because its whole part is a signed 16-bit
// number, from -32768 to 32767.
const SCapRangeInit sBrightness = FixRange(1000, -1000, 1, 0, 0);
const SCapRangeInit sContrast = FixRange(1000, -1000, 1, 0, 0);
const SCapRangeInit sHighLight = FixRange(255, 0, 1, 255, 255);
const SCapRangeInit sShadow = FixRange(255, 0, 1, 0, 0);
const SCapRangeInit sThreshold = FixRange(255, 0, 1, 72, 72);
// Runs from 25 to 9600 in steps of 1 and starts at 75. Both axes have their own record and share
// HandleResolution in their rows.
const SCapRangeInit sXResolution = FixRange(9600, 25, 1, 75, 75);
const SCapRangeInit sYResolution = FixRange(9600, 25, 1, 75, 75);
// The limits are factors, from a quarter to four times, with 1 as the unscaled size; sScale below
// states the same limits as 25 to 400.
const SCapRangeInit sXScaling = FixRange(4, 0.25f, 1, 1, 1);
const SCapRangeInit sYScaling = FixRange(4, 0.25f, 1, 1, 1);
// Written out without FixRange because the row's type is TWTY_UINT32: the words are the whole
// numbers themselves, and fixed-point words would be read as quite different numbers.
const SCapRangeInit sScale = {400, 25, 1, 100, 100};

} // namespace

// Sets the order in which IDs are reported, not the final content: AnsweredCaps drops an ID that
// has no row in sCapDesc. An ID at or above CAP_CUSTOMBASE is reported only if it is listed here,
// so a new custom capability needs an entry as well as a row.
const uint32_t sSuppotedCapsList[] = {
    0x1007, 0x100F, 0x1008, 0x1013, 0x1012, 0x102D, 0x1002, 0x1003, 0x102E, 0x1009, 0x100A, 0x100B,
    0x100D, 0x1006, 0x1005, 0x0001, 0x100E, 0x112B, 0x112C, 0x1104, 0x1105, 0x1107, 0x111C, 0x0100,
    0x1114, 0x1101, 0x1103, 0x1108, 0x110A, 0x1113, 0x1123, 0x110C, 0x110D, 0x1100, 0x111A, 0x1131,
    0x1130, 0x1110, 0x1112, 0x1111, 0x111F, 0x0101, 0x1120, 0x1122, 0x0102, 0x0103, 0x1116, 0x1117,
    0x1118, 0x1119, 0x1124, 0x1125, 0x83ED, 0x8417, 0x8418, 0x8414, 0x8415, 0x8416, 0x8423, 0x841C,
    0x841A, 0x841D, 0x841E, 0x841B, 0x8421, 0x8420, 0x8422,
};
const uint32_t sNumOfSuppotedCaps = std::size(sSuppotedCapsList);
// Must match the list in sExtendedCaps, which is null while this is 0.
const uint32_t sNumOfExtendedCaps = 0;

// Rows 93 and 114 both carry the scan-end sound file; lookups find the first.
const SMakeCapParam sCapDesc[] = {
    {0x100F, TWON_ONEVALUE, TWTY_BOOL, &sDeviceOnLine, 1, nullptr},
    {0x1012, TWON_ONEVALUE, TWTY_UINT16, &sDuplex, 1, nullptr},
    {0x102D, TWON_ONEVALUE, TWTY_UINT16, &sFeederAlignment, 1, nullptr},
    {0x1002, TWON_ONEVALUE, TWTY_BOOL, &sFeederEnables, 0, HandleDoseNotSupport},
    {0x1003, TWON_ONEVALUE, TWTY_BOOL, &sFeederLoaded, 1, nullptr},
    {0x102E, TWON_ONEVALUE, TWTY_UINT16, &sFeederOrder, 1, nullptr},
    {0x100B, TWON_ONEVALUE, TWTY_BOOL, &sIndicator, 0, nullptr},
    {0x100D, TWON_ONEVALUE, TWTY_BOOL, &sPaperDetectable, 1, nullptr},
    {0x1006, TWON_ARRAY, TWTY_UINT16, &sExtendedCaps, 0, nullptr},
    // The list of what the source supports is the source's to say: read-only.
    {0x1005, TWON_ARRAY, TWTY_UINT16, &sSuppotedCaps, 1, nullptr},
    {0x0001, TWON_ONEVALUE, TWTY_INT16, &sXferCount, 0, HandleXferCount},
    // What the device is and can do is the source's to say: read-only.
    {0x100E, TWON_ONEVALUE, TWTY_BOOL, &sUiControllable, 1, nullptr},
    {0x112B, TWON_ENUMERATION, TWTY_UINT16, &sBitDepth, 0, HandleBitDepth},
    {0x112C, TWON_ENUMERATION, TWTY_UINT16, &sBitDepthReduction, 0, nullptr},
    {0x1104, TWON_ARRAY, TWTY_UINT8, &sCustHalftone, 0, nullptr},
    {0x1105, TWON_ONEVALUE, TWTY_FIX32, &sExposureTime, 0, nullptr},
    {0x1107, TWON_ONEVALUE, TWTY_BOOL, &sFlushUsed, 0, nullptr},
    {0x111C, TWON_ONEVALUE, TWTY_UINT16, &sBitOder, 0, nullptr},
    {0x0100, TWON_ONEVALUE, TWTY_UINT16, &sCompression, 0, nullptr},
    {0x1114, TWON_ONEVALUE, TWTY_FRAME, &sFrame, 0, HandleFrames},
    {0x1101, TWON_RANGE, TWTY_FIX32, &sBrightness, 0, nullptr},
    {0x1103, TWON_RANGE, TWTY_FIX32, &sContrast, 0, nullptr},
    {0x1108, TWON_ONEVALUE, TWTY_FIX32, &sGamma, 0, nullptr},
    {0x110A, TWON_RANGE, TWTY_FIX32, &sHighLight, 0, nullptr},
    {0x1113, TWON_RANGE, TWTY_FIX32, &sShadow, 0, nullptr},
    {0x1123, TWON_RANGE, TWTY_FIX32, &sThreshold, 0, nullptr},
    {0x110C, TWON_ENUMERATION, TWTY_UINT16, &sImageFileFormat, 0, nullptr},
    {0x110D, TWON_ONEVALUE, TWTY_BOOL, &sLampState, 0, nullptr},
    {0x111E, TWON_ENUMERATION, TWTY_UINT16, &sFAUMode, 0, HandleLightPath},
    {0x1100, TWON_ONEVALUE, TWTY_BOOL, &sAutoBright, 0, nullptr},
    {0x111A, TWON_ONEVALUE, TWTY_UINT16, &sMaxFrames, 0, nullptr},
    {0x1131, TWON_ONEVALUE, TWTY_FIX32, &sMinimumWidth, 1, nullptr},
    {0x1130, TWON_ONEVALUE, TWTY_FIX32, &sMinimumHeight, 1, nullptr},
    {0x1110, TWON_ENUMERATION, TWTY_UINT16, &sOrientation, 0, nullptr},
    {0x1112, TWON_ONEVALUE, TWTY_FIX32, &sPhysicalHeight, 1, HandlePhysicalHeight},
    {0x1111, TWON_ONEVALUE, TWTY_FIX32, &sPhysicalWidth, 1, HandlePhysicalWidth},
    {0x111F, TWON_ONEVALUE, TWTY_UINT16, &sPixelFlavor, 0, nullptr},
    {0x0101, TWON_ENUMERATION, TWTY_UINT16, &sPixelType, 0, HandlePixelType},
    {0x1120, TWON_ONEVALUE, TWTY_UINT16, &sPlanarChunky, 0, nullptr},
    {0x1122, TWON_ENUMERATION, TWTY_UINT16, &sSupportedSize, 0, nullptr},
    {0x0102, TWON_ENUMERATION, TWTY_UINT16, &sUnits, 0, nullptr},
    {0x0103, TWON_ENUMERATION, TWTY_UINT16, &sXferMech, 0, nullptr},
    {0x1116, TWON_ENUMERATION, TWTY_FIX32, &sXNativeResolution, 1, nullptr},
    {0x1117, TWON_ENUMERATION, TWTY_FIX32, &sYNativeResolution, 1, nullptr},
    {0x1118, TWON_RANGE, TWTY_FIX32, &sXResolution, 0, HandleResolution},
    {0x1119, TWON_RANGE, TWTY_FIX32, &sYResolution, 0, HandleResolution},
    {0x1124, TWON_RANGE, TWTY_FIX32, &sXScaling, 0, nullptr},
    {0x1125, TWON_RANGE, TWTY_FIX32, &sYScaling, 0, nullptr},
    {kCapColorMatching, TWON_ENUMERATION, TWTY_UINT16, &sColorMatching, 0, HandleColorMatching},
    {kCapDescreen, TWON_ONEVALUE, TWTY_BOOL, &sFilterDescreen, 0, nullptr},
    {kCapUnsharp, TWON_ONEVALUE, TWTY_BOOL, &sFilterUnsharp, 0, nullptr},
    {kCapMultiPhotoMode, TWON_ONEVALUE, TWTY_BOOL, &sMultiScanMode, 0, nullptr},
    {kCapDera1, TWON_ENUMERATION, TWTY_UINT16, &sDera1, 0, HandleDera1},
    {kCapDera2, TWON_ENUMERATION, TWTY_UINT16, &sDera2, 0, HandleDera2},
    {kCapCMProfileFileName, TWON_ONEVALUE, TWTY_STR255, &sCMProfileFileName, 1,
     HandleCMProfileFileName},
    {kCapAutoDetect, TWON_ENUMERATION, TWTY_UINT32, &sAutoMode, 0, nullptr},
    {kCapFilmMode, TWON_ENUMERATION, TWTY_UINT16, &sFilmMode, 0, HandleFilmMode},
    {kCapFading, TWON_ENUMERATION, TWTY_UINT16, &sGercC, 0, nullptr},
    {kCapGrain, TWON_ENUMERATION, TWTY_UINT16, &sGercG, 0, nullptr},
    {kCapDoCalibration, TWON_ONEVALUE, TWTY_BOOL, &sDoCalibration, 0, HandleDoCalibration},
    {kCapHighSpeedIf, TWON_ONEVALUE, TWTY_UINT16, &sHighSpeedIf, 0, HandleHighSpeedIf},
    {kCapUseCustomGamma, TWON_ONEVALUE, TWTY_BOOL, &sUseCustomGamma, 0, nullptr},
    {kCapCalibrationLess, TWON_ONEVALUE, TWTY_BOOL, &sCalibrationLess, 0, HandleCalibrationLess},
    {kCapMirror, TWON_ONEVALUE, TWTY_BOOL, &sMirror, 1, nullptr},
    {kCapOutputTop, TWON_ONEVALUE, kTwTyDouble, &sFrameTop, 1, nullptr},
    {kCapOutputLeft, TWON_ONEVALUE, kTwTyDouble, &sFrameLeft, 1, nullptr},
    {kCapOutputRight, TWON_ONEVALUE, kTwTyDouble, &sFrameRight, 1, nullptr},
    {kCapOutputBottom, TWON_ONEVALUE, kTwTyDouble, &sFrameBottom, 1, nullptr},
    {kCapColorMode, TWON_ENUMERATION, TWTY_UINT32, &sColorMode, 1, nullptr},
    {kCapUIOffMode, TWON_ONEVALUE, TWTY_BOOL, &sUIOffMode, 1, nullptr},
    {kCapColorDocument, TWON_ONEVALUE, TWTY_BOOL, &sColorDocument, 1, nullptr},
    {kCapPreviewAtStart, TWON_ENUMERATION, TWTY_UINT16, &sPreviewType, 1, nullptr},
    {kCapAutoTone, TWON_ONEVALUE, TWTY_BOOL, &sAutoToneAdjustment, 1, nullptr},
    {kCapAutoQuit, TWON_ONEVALUE, TWTY_BOOL, &sAutoQuit, 1, nullptr},
    {kCapDustRemoval, TWON_ENUMERATION, TWTY_UINT16, &sRemoveDust, 1, nullptr},
    {kCapColorSetting, TWON_ENUMERATION, TWTY_UINT16, &sColorSetting, 1, nullptr},
    {kCapNegaPosi, TWON_ONEVALUE, TWTY_BOOL, &sNegaPosi, 1, nullptr},
    {kCapSingleScan, TWON_ONEVALUE, TWTY_BOOL, &sSingleScanMode, 1, nullptr},
    {kCapAutoToneApplied, TWON_ONEVALUE, TWTY_BOOL, &sStadProcessing, 1, nullptr},
    {kCapScale, TWON_RANGE, TWTY_UINT32, &sScale, 1, nullptr},
    {kCapCalibrateEveryScan, TWON_ONEVALUE, TWTY_BOOL, &sCalibEveryScan, 1, nullptr},
    {kCapWhiteFrame, TWON_ONEVALUE, TWTY_BOOL, &sWhiteFrame, 1, nullptr},
    {kCapHighQuality, TWON_ENUMERATION, TWTY_BOOL, &sHighQualityMode, 1, nullptr},
    {kCapSavedColorSetting, TWON_ENUMERATION, TWTY_UINT16, &sTempColorSetting, 1, nullptr},
    {kCapMultiPhotoResolution, TWON_ONEVALUE, TWTY_UINT32, &sMultiResolution, 1, nullptr},
    {kCapMultiPhotoDescreen, TWON_ONEVALUE, TWTY_BOOL, &sMultiDescreen, 1, nullptr},
    {kCapUnits, TWON_ENUMERATION, TWTY_UINT16, &sCustomUnits, 1, nullptr},
    {kCapMatchToMonitor, TWON_ONEVALUE, TWTY_BOOL, &sMoniter, 1, nullptr},
    {kCapInputProfileFlatbed, TWON_ONEVALUE, kTwTyProfileInfo, &sCMMInputBook, 1, nullptr},
    {kCapOutputProfile, TWON_ONEVALUE, kTwTyProfileInfo, &sCMMOutput, 1, nullptr},
    {kCapSavedGrayColorSetting, TWON_ENUMERATION, TWTY_UINT16, &sTempGBW_ColorSetting, 1, nullptr},
    {kCapApplyHighBits, TWON_ONEVALUE, TWTY_BOOL, &sApllyhighBit, 1, nullptr},
    {kCapSoundFile, TWON_ONEVALUE, kTwTyFileSpec, &sSoundFileSpec, 1, nullptr},
    {kCapSoundOn, TWON_ONEVALUE, TWTY_BOOL, &sTelltoFinishSound, 1, nullptr},
    {kCapTempFolder, TWON_ONEVALUE, kTwTyFileSpec, &sTempSpec, 1, nullptr},
    {kCapCropPreference, TWON_ENUMERATION, TWTY_UINT16, &sPreviewCropType, 1, nullptr},
    {kCapSilentMode, TWON_ONEVALUE, TWTY_BOOL, &sSilentMode, 1, nullptr},
    {kCapFixedResolution, TWON_ONEVALUE, TWTY_UINT32, &sInputResolution, 1, nullptr},
    {kCapThumbnailView, TWON_ONEVALUE, TWTY_BOOL, &sThumbnail, 1, nullptr},
    {kCapThumbnailSize, TWON_ENUMERATION, TWTY_UINT16, &sThumbnailSizeType, 1, nullptr},
    {kCapFreeResolution, TWON_ONEVALUE, TWTY_UINT32, &sFreeResolution, 1, nullptr},
    {kCapPrintResolution, TWON_ONEVALUE, TWTY_UINT32, &sPrintResolution, 1, nullptr},
    {kCapScreenResolution, TWON_ONEVALUE, TWTY_UINT32, &sScreenResolution, 1, nullptr},
    {kCapBacklight, TWON_ENUMERATION, TWTY_UINT16, &sBackLight, 0, nullptr},
    {kCapFilmType, TWON_ENUMERATION, TWTY_UINT16, &sFilmType, 1, nullptr},
    {kCapFilmSize, TWON_ENUMERATION, TWTY_UINT16, &sFilmSize, 1, nullptr},
    {kCapExposureRatio, TWON_ONEVALUE, TWTY_UINT32, &sMECount, 1, nullptr},
    {kCapExposureMode, TWON_ONEVALUE, TWTY_UINT32, &sAutoGain, 1, nullptr},
    {kCapFixedExposure, TWON_ONEVALUE, TWTY_BOOL, &sSavedAutoGain, 1, nullptr},
    {kCapLampOffCount, TWON_ONEVALUE, TWTY_UINT32, &sLampOffCount, 1, nullptr},
    {kCapFlatbedColorMode, TWON_ENUMERATION, TWTY_UINT32, &sColorRefMode, 1, nullptr},
    {kCapColorFilmColorMode, TWON_ENUMERATION, TWTY_UINT32, &sColorColorMode, 1, nullptr},
    {kCapMonoFilmColorMode, TWON_ENUMERATION, TWTY_UINT32, &sColorMonoMode, 1, nullptr},
    {kCapSoundFile, TWON_ONEVALUE, kTwTyFileSpec, &sSoundFileSpec, 1, nullptr},
    {kCapFilmScanArea, TWON_ONEVALUE, kTwTyFourLongs, &sUnt32FAUScanFrame, 1, nullptr},
    {kCapFilmMultiResolution, TWON_ONEVALUE, TWTY_UINT32, &sMultiFilmResolution, 1, nullptr},
    {kCapInputProfileNegative, TWON_ONEVALUE, kTwTyProfileInfo, &sCMMInputNega, 1, nullptr},
    {kCapInputProfilePositive, TWON_ONEVALUE, kTwTyProfileInfo, &sCMMInputPosi, 1, nullptr},
    {kCapFilmFreeResolution, TWON_ONEVALUE, TWTY_UINT32, &sFAUFreeResolution, 1, nullptr},
    {CAP_SUPPORTEDDATS, TWON_ARRAY, TWTY_UINT32, &sSupportedDats, 1, nullptr},
    {CAP_ENABLEDSUIONLY, TWON_ONEVALUE, TWTY_BOOL, &sEnableDSUIOnly, 1, nullptr},
};
// Counts rows, not different capabilities, since kCapSoundFile has two.
const uint32_t sNumOfCapDesc = std::size(sCapDesc);

namespace {

// Compares the ID alone, so a read-only row counts as well, and the first match ends the search.
bool HasRow(uint32_t id) {
    return std::any_of(sCapDesc, sCapDesc + sNumOfCapDesc,
                       [id](const SMakeCapParam& row) { return row.capID == id; });
}

// What CAP_SUPPORTEDCAPS reports is what a host can use: the listed capabilities the store
// has a row for, then the standard capabilities it has that the list leaves out. A host that
// trusts the list never meets a capability that is not there.
std::vector<uint32_t> AnsweredCaps() {
    // The first loop keeps the list's order, the second adds to the end. 0x111E, for example, has
    // a row but is not listed, and being below CAP_CUSTOMBASE it is added by the second loop.
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < sNumOfSuppotedCaps; ++i)
        if (HasRow(sSuppotedCapsList[i]))
            ids.push_back(sSuppotedCapsList[i]);
    for (uint32_t i = 0; i < sNumOfCapDesc; ++i) {
        const uint32_t id = sCapDesc[i].capID;
        // The search through the IDs gathered so far keeps a listed capability, or one with two
        // rows, from being added again.
        if (id < CAP_CUSTOMBASE && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

// Keeps the IDs alive for the whole run, because sSuppotedCaps points into this vector. Being
// const, it cannot grow and move its storage. It has to stand below sCapDesc, which AnsweredCaps
// reads.
const std::vector<uint32_t> sAnsweredCaps = AnsweredCaps();
// The bool exists only so that the assignment runs at start-up, after sAnsweredCaps is built. The
// 0x1005 row holds the address of sSuppotedCaps, so it sees the new count and list without being
// changed itself. Start-up code in another source file may run earlier and would still find the
// count 0.
const bool sSupportedCapsFilled = [] {
    sSuppotedCaps = {uint32_t(sAnsweredCaps.size()), sAnsweredCaps.data()};
    return true;
}();

} // namespace

// The count may be null when the caller does not want it. The list still belongs to this table and
// must not be freed; until start-up has filled the record, the result is null with a count of 0.
const uint32_t* SupportedCapsList(uint32_t* count) {
    if (count)
        *count = sSuppotedCaps.count;
    return sSuppotedCaps.values;
}
