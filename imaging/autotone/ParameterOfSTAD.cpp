/*
 * Loads a product's automatic-tone sub-block into a parameter record and prepares the tables one
 * call needs. Loading comes first: the selection step then reads the record's criteria rows and
 * common clip depth to set the thresholds for the image's resolution. The gamma algorithm choices
 * and the second base gamma go into the shared workspace returned by AutoTone(), so they hold for
 * later users of that workspace too. Failures are reported as nonzero codes, and fields stored
 * before a failure keep their new values.
 */
#include "imaging/autotone/ParameterOfSTAD.h"

#include "imaging/autotone/AutoToneWorkspace.h"
#include "imaging/autotone/LoadSecondBaseGamma.h"

namespace {

using fv::autotone::ReadIntelDWORD;
using fv::autotone::ReadIntelWORD;

constexpr uint32_t kFormatLoading = 14;
constexpr uint32_t kFormatRefused = 15;
constexpr uint32_t kFormatSmall = 768;
constexpr uint32_t kFormatLarge = 769;
constexpr uint32_t kBlockFormat = 3;

constexpr int kCodeBadBlock = 216;
constexpr int kCodeBadConfig = 240;
constexpr int kCodeNoCriteriaRow = 82;
constexpr int kCodeBadSecondBase = 81;

// Offsets in the sub-block.
constexpr uint32_t kRatios = 8;
constexpr uint32_t kConfigBytes = 72;
constexpr uint32_t kVer10Words = 76;
constexpr uint32_t kSelectors = 140;
constexpr uint32_t kVer11Ratio = 144;
constexpr uint32_t kPhotoVer11Words = 160;
constexpr uint32_t kIllustrationVer11Words = 272;
constexpr uint32_t kThruVer11Words = 432;
constexpr uint32_t kCmmVer11Words = 528;
constexpr uint32_t kCriteriaVersion = 688;
constexpr uint32_t kCriteriaCount = 690;
constexpr uint32_t kFractionBase = 704;
constexpr uint32_t kClipDepthNumerator = 708;
constexpr uint32_t kCriteriaRows = 720;
constexpr uint32_t kCriteriaRowSize = 32;

constexpr int32_t kSmallBlockLowest = 50;
constexpr int32_t kSmallBlockHighest = 9600;

constexpr uint8_t kSwitchRemap = 0x11;
constexpr uint8_t kSwitchBuild = 0x22;
constexpr uint8_t kSwitchOff = 0x33;

constexpr uint32_t kBaseTableEntries = 0x10000;
constexpr uint32_t kBaseTableBytes = 0x20000;

int32_t ReadSigned(const uint8_t* p) {
    return static_cast<int32_t>(ReadIntelDWORD(p));
}

void CopyWords(const uint8_t* from, uint32_t* to, int count) {
    for (int i = 0; i < count; ++i)
        to[i] = ReadIntelDWORD(from + 4 * i);
}

} // namespace

// Takes either a plain switch value or a packed byte whose high half chooses the switch and whose
// low half is a selector from 0 to 3. 0xA2 gives switch 0x22 and selector 2. 0x94 is refused with
// selector 0, although its raw value and switch are already stored.
int ConfigParameterForSecondBaseGamma(unsigned char config, unsigned char* raw,
                                      unsigned char* switchOut, unsigned char* select) {
    *raw = config;
    *select = 0;
    if (config == kSwitchRemap || config == kSwitchBuild || config == kSwitchOff) {
        *switchOut = config;
        return 0;
    }
    switch (config & 0xF0) {
    case 0x90:
        *switchOut = kSwitchRemap;
        break;
    case 0xA0:
        *switchOut = kSwitchBuild;
        break;
    case 0x80:
        *switchOut = kSwitchOff;
        break;
    default:
        *switchOut = kSwitchOff;
        return kCodeBadConfig;
    }
    if ((config & 0x0F) > 3)
        return kCodeBadConfig;
    *select = config & 0x0F;
    return 0;
}

int LoadParameterOfSTAD(const char* productId, const tagSTAD_IMAGE_INFO* image,
                        tagSTAD_PARAMS* params, uint32_t fileSize, const void* file) {
    params->Format = kFormatLoading;
    uint32_t timeStampOffset = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    // If the search fails, Format keeps the loading value 14.
    int code = SeekImageProcessingSubParameterBlock(
        kSTADModuleId, productId, image->DevType, fileSize, file, &timeStampOffset, &size, &offset);
    if (code != 0)
        return code;
    const uint8_t* b = static_cast<const uint8_t*>(file) + offset;

    // The size test comes first so that the four format bytes are read only when the block has
    // them.
    if (size < 4 || ReadIntelDWORD(b) != kBlockFormat) {
        params->Format = kFormatRefused;
        return kCodeBadBlock;
    }
    // The two exact sizes stand in for later bounds checks: the fixed fields end at 616 within 768
    // bytes, and six criteria rows end at 912 within 1024.
    if (size != kSTADSmallBlockSize && size != kSTADLargeBlockSize) {
        params->Format = kFormatRefused;
        return kCodeBadBlock;
    }
    bool large = size == kSTADLargeBlockSize;
    // From here Format tells the block size, not success; a later refusal leaves it set, so
    // callers must go by the return code.
    params->Format = large ? kFormatLarge : kFormatSmall;

    float ratios[8];
    // Eight signed numerator and denominator pairs fill bytes 8 to 71. All are checked before the
    // first is stored, so a zero denominator leaves the earlier ratios in the record.
    for (int k = 0; k < 8; ++k) {
        int32_t numerator = ReadSigned(b + kRatios + 8 * k);
        int32_t denominator = ReadSigned(b + kRatios + 8 * k + 4);
        if (denominator == 0)
            return kCodeBadBlock;
        ratios[k] = static_cast<float>(numerator) / static_cast<float>(denominator);
    }
    params->ClipDepth = ratios[0];
    for (int k = 0; k < 5; ++k)
        params->Criteria[k] = ratios[1 + k];
    params->Ratio7 = ratios[6];
    params->Ratio8 = ratios[7];

    for (int slot = kSlotPhoto; slot <= kSlotThru; ++slot) {
        code = ConfigParameterForSecondBaseGamma(
            b[kConfigBytes + slot], &params->SecondBaseGammaConfig[slot],
            &params->SecondBaseGammaSwitch[slot], &params->SecondBaseGammaSelect[slot]);
        if (code != 0)
            return code;
    }
    // The block holds four configuration bytes, none for this slot, so it is set to off here.
    params->SecondBaseGammaConfig[kSlotCMM] = kSwitchOff;
    params->SecondBaseGammaSwitch[kSlotCMM] = kSwitchOff;
    params->SecondBaseGammaSelect[kSlotCMM] = 0;

    CopyWords(b + kVer10Words, params->Ver10Parameters, 15);
    for (int slot = kSlotPhoto; slot <= kSlotThru; ++slot)
        params->GammaAlgorithm[slot] = b[kSelectors + slot];
    // This slot has no selector byte of its own either and follows the Thru slot.
    params->GammaAlgorithm[kSlotCMM] = b[kSelectors + kSlotThru];
    AutoToneWorkspace& w = AutoTone();
    w.GammaAlgorithmPhoto = params->GammaAlgorithm[kSlotPhoto];
    w.GammaAlgorithmText = params->GammaAlgorithm[kSlotText];
    w.GammaAlgorithmOther = params->GammaAlgorithm[kSlotIllustration];
    w.GammaAlgorithmThru = params->GammaAlgorithm[kSlotThru];
    w.GammaAlgorithmCMM = params->GammaAlgorithm[kSlotCMM];

    int32_t unitDenominator = ReadSigned(b + kVer11Ratio + 4);
    if (unitDenominator == 0)
        return kCodeBadBlock;
    params->Ver11Unit = double(ReadSigned(b + kVer11Ratio)) / double(unitDenominator);

    CopyWords(b + kPhotoVer11Words, params->PhotoVer11Parameters, 28);
    CopyWords(b + kIllustrationVer11Words, params->IllustrationVer11Parameters, 28);
    CopyWords(b + kThruVer11Words, params->ThruVer11Parameters, 22);
    CopyWords(b + kCmmVer11Words, params->CmmVer11Parameters, 22);

    // The small block carries no criteria rows. One row for resolutions 50 to 9600 is made from
    // its ratios, so selection works alike for both sizes. FracBase takes the denominator of the
    // first ratio.
    if (!large) {
        params->NumberOfCriteria = 1;
        params->FracBase = ReadIntelDWORD(b + kRatios + 4);
        params->CommonClipDepth = ratios[0];
        tagSTAD_CRITERIA_ROW& row = params->CriteriaRows[0];
        row.LowestResolution = kSmallBlockLowest;
        row.HighestResolution = kSmallBlockHighest;
        for (int k = 0; k < 5; ++k)
            row.Thresholds[k] = ratios[1 + k];
        return 0;
    }

    uint16_t version = ReadIntelWORD(b + kCriteriaVersion);
    uint16_t count = ReadIntelWORD(b + kCriteriaCount);
    uint32_t fractionBase = ReadIntelDWORD(b + kFractionBase);
    // The upper limit on count keeps the loop below inside CriteriaRows, and fractionBase divides
    // every threshold, so it cannot be 0.
    if (version != 1 || count < 1 || count > kSTADMaxCriteria || fractionBase == 0)
        return kCodeBadBlock;
    params->NumberOfCriteria = count;
    params->FracBase = fractionBase;
    params->CommonClipDepth =
        static_cast<float>(double(ReadSigned(b + kClipDepthNumerator)) / double(fractionBase));
    for (int r = 0; r < count; ++r) {
        // A row is 32 bytes: two resolution limits and five numerators use 28, and the last four
        // are not read. With a fraction base of 1000, a stored 250 becomes 0.25.
        const uint8_t* p = b + kCriteriaRows + kCriteriaRowSize * r;
        tagSTAD_CRITERIA_ROW& row = params->CriteriaRows[r];
        row.LowestResolution = ReadSigned(p);
        row.HighestResolution = ReadSigned(p + 4);
        for (int k = 0; k < 5; ++k)
            row.Thresholds[k] =
                static_cast<float>(ReadSigned(p + 8 + 4 * k)) / static_cast<float>(fractionBase);
    }
    return 0;
}

// Both limits are inclusive and the first matching row wins, so row order matters where ranges
// overlap. If none matches, Criteria keeps its former values, but ClipDepth has already been
// replaced.
int SelectParameterOfSTAD(const tagSTAD_IMAGE_INFO* image, tagSTAD_PARAMS* params) {
    params->ClipDepth = params->CommonClipDepth;
    int32_t resolution = static_cast<int32_t>(image->ResolutionX);
    // Capping the count keeps the loop inside CriteriaRows whatever the record holds.
    int rows =
        params->NumberOfCriteria < kSTADMaxCriteria ? params->NumberOfCriteria : kSTADMaxCriteria;
    for (int r = 0; r < rows; ++r) {
        const tagSTAD_CRITERIA_ROW& row = params->CriteriaRows[r];
        if (row.LowestResolution > resolution || row.HighestResolution < resolution)
            continue;
        for (int k = 0; k < 5; ++k)
            params->Criteria[k] = row.Thresholds[k];
        return 0;
    }
    return kCodeNoCriteriaRow;
}

int LoadSecondBaseGammaForSTAD(const char* productId, const tagSTAD_IMAGE_INFO* image,
                               uint32_t fileSize, const void* file) {
    AutoToneWorkspace& w = AutoTone();
    // Cleared first, so that a failed load leaves a size of 0 rather than that of an earlier
    // table.
    w.BaseGammaSize = 0;
    if (!w.BaseGamma)
        return kCodeBadSecondBase;
    // SecondBaseGammaSelected must be set in the workspace before this call, as it names the
    // document. Condition 8 permits the fall back to the common table.
    tagL2BG_GAMMA_REQUEST request{
        8, image->DevType, w.SecondBaseGammaSelected, image->Colors, image->ColorOrder, 16, 16};
    tagL2BG_GAMMA_INFO info{};
    uint32_t bytes = 0;
    int code = LoadSecondBaseGamma(productId, &request, &info, &bytes, w.BaseGamma, fileSize, file);
    uint32_t colors = image->Colors;
    // The table is judged by what was reported, not by the code: info and bytes start at zero, so
    // a loader that fills in nothing is refused. Three colours must give 3 x 131072 = 393216
    // bytes.
    if (info.bytesPerEntry != 2 || info.entries != kBaseTableEntries || info.tables != colors ||
        bytes != colors * kBaseTableBytes)
        return kCodeBadSecondBase;
    w.BaseGammaSize = bytes;
    w.pBaseGammaM = w.BaseGamma;
    w.pBaseGammaR = w.BaseGamma;
    bool three = colors == 3;
    // Three tables lie one after another, 65536 entries apart, and the master shares red's. With
    // one colour all four pointers name the same table.
    w.pBaseGammaG = three ? w.BaseGamma + kBaseTableEntries : w.BaseGamma;
    w.pBaseGammaB = three ? w.BaseGamma + 2 * kBaseTableEntries : w.BaseGamma;
    // The loader's code is passed on even when the tables were accepted, so a nonzero result can
    // come with BaseGammaSize set.
    return code;
}
