/*
 * Decides whether a size typed by the user can be accepted, and turns an accepted one into its
 * stored record. Names are trimmed in place, then matched byte for byte against the existing ones.
 * Lengths are held as pixels at a given resolution and compared with rows of the scanner crop
 * table, first each side alone and then the pair's proportions. Both limit checks may rewrite the
 * values they are given, so the record must be built from the values as they stand afterwards.
 * Nothing is kept between calls.
 */
#include "ui/simple/custom/CustomEntryChecks.h"

#include "core/types/UGeometry.h"
#include "pipeline/device/CScannerTables.h"
#include "toolbox/TextEncoding.h"
#include "ui/simple/items/SSimItemDesc.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kWideSpace[] = {0x81, 0x40};
constexpr uint32_t kPrintIDBase = 0x47000001;
constexpr uint32_t kScreenIDBase = 0x47000400;
constexpr int kMaxDefaultNameNumber = 20;
// Tolerance in centimetres for floating-point noise, far below the 0.01 step that the message
// shows.
constexpr double kSameBound = 1e-9;

// Mac Japanese lead bytes of two-byte characters.
bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Closes a gap of n bytes at zero-based offset `at` and shortens the length byte. The caller must
// make sure that at + n does not exceed the length, or the unsigned count given to memmove wraps.
void Erase(unsigned char* text, size_t at, size_t n) {
    std::memmove(text + 1 + at, text + 1 + at + n, text[0] - at - n);
    text[0] = uint8_t(text[0] - n);
}

// Whether the text ends in a whole ideographic space: its first byte must start a character,
// not be the second byte of another one.
bool EndsInWideSpace(const unsigned char* text) {
    const size_t length = text[0];
    if (length < 2 || text[length - 1] != kWideSpace[0] || text[length] != kWideSpace[1])
        return false;
    // Characters can only be told apart from the front, so the text is walked from its start. With
    // bytes 83 81 40 the walk steps from 0 to 2 and misses offset 1: 81 belongs to the first
    // character and 40 is a plain one, so nothing may be cut.
    size_t at = 0;
    while (at < length - 2)
        at += IsLeadByte(text[1 + at]) ? 2 : 1;
    return at == length - 2;
}

// Case and inner spaces count, and a null name equals nothing, not even another null.
bool SameName(const unsigned char* a, const unsigned char* b) {
    return a && b && a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

bool NameTaken(const unsigned char* name, const std::vector<const unsigned char*>& names) {
    for (const unsigned char* n : names)
        if (SameName(name, n))
            return true;
    return false;
}

// The table row has its own resolution, so its pixels are converted before they can be compared
// with the entry's. A 12 pixel limit at 300 dpi becomes 24 at 600 dpi.
CImageValue Bound(ECropMode mode, bool isWidth, double resolution) {
    const SCropSize row = CScannerTables::GetCropSize(mode);
    const double pixels =
        ConvertRes_(double(isWidth ? row.width : row.height), double(row.resolution), resolution);
    CImageValue bound;
    CImageValue::MakeValue(pixels, resolution, simitem::kUnitsPixels, bound);
    return bound;
}

// A bound as the message shows it: whole pixels, or inches and centimetres cut to 2 decimals.
double Shown(const CImageValue& v, uint32_t units) {
    return v.GetValue(units, units == simitem::kUnitsPixels ? 0 : 2, false);
}

} // namespace

bool CustomNameFromText(std::string_view text, unsigned char* name) {
    return fv::text::Utf8ToPString(text, name, SSimItemDesc::kNameSize, fv::text::SystemScript());
}

std::string CustomNameText(const unsigned char* name) {
    return fv::text::PStringToUtf8(name, fv::text::SystemScript());
}

void RemoveFrontAndBackSpace(unsigned char* text, bool alsoWide, ScriptCode script) {
    const bool wide = alsoWide && script == smJapanese;
    // Each pass takes at most one space from either end. Passes repeat until one removes nothing,
    // because ASCII and wide spaces may alternate. Text made only of spaces ends with length 0.
    for (bool removed = true; removed;) {
        removed = false;
        if (text[0] >= 1 && text[1] == kSpace) {
            Erase(text, 0, 1);
            removed = true;
        } else if (wide && text[0] >= 2 && text[1] == kWideSpace[0] && text[2] == kWideSpace[1]) {
            Erase(text, 0, 2);
            removed = true;
        }
        // A space byte is never the second byte of a two-byte character.
        if (text[0] >= 1 && text[text[0]] == kSpace) {
            text[0] = uint8_t(text[0] - 1);
            removed = true;
        } else if (wide && EndsInWideSpace(text)) {
            text[0] = uint8_t(text[0] - 2);
            removed = true;
        }
    }
}

void AdjustTitleString(unsigned char* text, ScriptCode script) {
    RemoveFrontAndBackSpace(text, true, script);
}

uint32_t FirstFreeCustomID(uint32_t purposeClass, const std::vector<uint32_t>& usedIDs) {
    uint32_t id = 0;
    if (purposeClass == simitem::kPrintPurpose)
        id = kPrintIDBase;
    else if (purposeClass == simitem::kScreenPurpose)
        id = kScreenIDBase;
    else
        return 0;
    for (size_t n = 0; n < 10; ++n) {
        // Only the low 24 bits are shifted, so the leading 0x47 stays. With 0x47000001 and
        // 0x47000002 in use, n = 2 gives 0x47000004. Gaps left by deleted sizes are filled first.
        const uint32_t candidate = 0x47000000 | ((id & 0x00FFFFFF) << n);
        bool used = false;
        for (uint32_t u : usedIDs)
            used = used || u == candidate;
        if (!used)
            return candidate;
    }
    return 0;
}

void GetDefaultName(const unsigned char* base, const std::vector<const unsigned char*>& existing,
                    unsigned char* out) {
    // The base name is in place before the search, so leaving the loop without a free name still
    // returns it.
    std::memcpy(out, base, size_t(base[0]) + 1);
    if (existing.empty())
        return;
    // Number 1 stands for the bare base name. With "Size" and "Size-2" present, the third turn
    // finds "Size-3".
    for (int n = 1; n <= kMaxDefaultNameNumber; ++n) {
        Str255 candidate;
        std::memcpy(candidate, base, size_t(base[0]) + 1);
        if (n >= 2) {
            const std::string suffix = std::string("-").append(std::to_string(n));
            // A base name too long for its number cannot be proposed with it.
            if (size_t(candidate[0]) + suffix.size() > 255)
                break;
            std::memcpy(candidate + 1 + candidate[0], suffix.data(), suffix.size());
            candidate[0] = uint8_t(candidate[0] + suffix.size());
        }
        if (!NameTaken(candidate, existing)) {
            std::memcpy(out, candidate, size_t(candidate[0]) + 1);
            return;
        }
    }
}

ECustomName CheckCustomName(const unsigned char* name,
                            const std::vector<const unsigned char*>& builtInNames,
                            const unsigned char* customLabel,
                            const std::vector<SNamedSize>& otherClass,
                            const std::vector<SNamedSize>& sameClass, uint32_t& sameClassID) {
    // Cleared first so that the id is nonzero only when a size of the same class was matched.
    sameClassID = 0;
    // Names that can't be replaced are looked up before the same class, so a name found in both
    // places is refused and never offered for replacement.
    if (NameTaken(name, builtInNames) || SameName(name, customLabel))
        return ECustomName::kTaken;
    for (const SNamedSize& size : otherClass)
        if (SameName(name, size.name))
            return ECustomName::kTaken;
    for (const SNamedSize& size : sameClass) {
        if (SameName(name, size.name)) {
            sameClassID = size.id;
            return ECustomName::kTakenInClass;
        }
    }
    return ECustomName::kFree;
}

bool CheckOutputLimitsValue(CImageValue& value, uint32_t units, bool isWidth, double resolution,
                            SCropErrorParam* err) {
    const CImageValue lower = Bound(kCropMinimumOutput, isWidth, resolution);
    const CImageValue upper = Bound(kCropMaximumOutput, isWidth, resolution);
    // The comparison is made in pixels, whatever the units, and a value equal to a bound passes.
    const bool low = value.Pixels() < lower.Pixels();
    const bool high = !low && value.Pixels() > upper.Pixels();
    // Reset even for a value that passes, so the caller doesn't read bounds from an earlier check.
    if (err)
        *err = SCropErrorParam{};
    if (!low && !high)
        return true;
    if (err)
        *err = SCropErrorParam{Shown(lower, units), Shown(upper, units), units};
    // The lower bound as the message writes it passes in centimetres.
    const bool shownBound = low && units == simitem::kUnitsCentimetres &&
                            std::fabs(value.Centimetres() - Shown(lower, units)) < kSameBound;
    value = low ? lower : upper;
    return shownBound;
}

bool CheckRatioLimitsValue(CImageValue& width, CImageValue& height, uint32_t units,
                           double resolution) {
    const CImageValue minW = Bound(kCropMinimum, true, resolution);
    const CImageValue minH = Bound(kCropMinimum, false, resolution);
    const CImageValue maxW = Bound(kCropLargestForRatio, true, resolution);
    const CImageValue maxH = Bound(kCropLargestForRatio, false, resolution);
    const double w = width.Pixels();
    const double h = height.Pixels();
    // Written as negated comparisons so that NaN is refused along with zero and negative lengths,
    // before anything is divided.
    if (!(w > 0.0) || !(h > 0.0))
        return false;
    const bool tall = w < h;
    // The longest permitted long side over the shortest permitted short side gives the limit. A
    // square takes the second branch with ratio 1.
    const bool refused =
        tall ? h / w > maxH.Pixels() / minW.Pixels() : w / h > maxW.Pixels() / minH.Pixels();
    if (!refused)
        return true;
    // Whole pixels lose nothing when shown, so there is no cut pair to make allowance for.
    if (units == simitem::kUnitsPixels)
        return false;
    const CImageValue& edgeW = tall ? minW : maxW;
    const CImageValue& edgeH = tall ? maxH : minH;
    // Cutting both sides to 2 decimals can push the extreme pair itself over the limit. At 300
    // dpi, 48 by 3508 pixels shows as 0.40 by 29.70 cm, a ratio of 74.25 against a limit of about
    // 73.08. Both sides must match for the exact pair to be put in.
    if (Shown(width, units) == Shown(edgeW, units) && Shown(height, units) == Shown(edgeH, units)) {
        width = edgeW;
        height = edgeH;
        return true;
    }
    return false;
}

uint32_t GetIndexToUnits(uint32_t destination, long index) {
    // The units pop-up's first entry means centimetres or pixels depending on the class, so an
    // index means nothing without its destination.
    if (destination == kPrintDestination)
        return index == 1 ? simitem::kUnitsCentimetres : simitem::kUnitsInches;
    return simitem::kUnitsPixels;
}

long GetUnitsToIndex(uint32_t units) {
    return units == simitem::kUnitsPixels || units == simitem::kUnitsCentimetres ? 1 : 2;
}

uint32_t GetItemSrcResolution(long units, bool screenPurpose, uint32_t windowResolution) {
    // Units of -1 leave the choice to the purpose; on a print purpose they fall through to the
    // window's resolution.
    if (units == long(simitem::kUnitsPixels) || (units == -1 && screenPurpose))
        return kPixelSizeResolution;
    return windowResolution;
}

double CCustomValue(const CImageValue& value, uint32_t units, uint32_t& decimals) {
    decimals = units == simitem::kUnitsPixels ? 0 : 2;
    // The last argument differs from the one in Shown, so a field and a limit message may disagree
    // in the last decimal.
    return value.GetValue(units, short(decimals), true);
}

// Expects lengths that have passed the limit checks: 0.3 pixel would round to 0, and
// ParseCustomSizeFile rejects a whole file for one such length. The purpose class is not set here,
// though it decides which file a record goes to.
SAdvItemDesc MakeCustomSizeRecord(uint32_t id, const unsigned char* name, const CImageValue& width,
                                  const CImageValue& height, uint32_t units,
                                  uint32_t windowResolution) {
    SAdvItemDesc record;
    record.desc.id = id;
    SetDescName(record.desc, name);
    double w = 0.0;
    double h = 0.0;
    if (units == simitem::kUnitsPixels) {
        w = std::round(width.Pixels());
        h = std::round(height.Pixels());
    } else {
        // Four inches at 300 dpi are 1200 pixels and are stored as 4800, so the stored size no
        // longer depends on the window's resolution.
        w = ConvertRes_(width.Pixels(), double(windowResolution), 1200.0);
        h = ConvertRes_(height.Pixels(), double(windowResolution), 1200.0);
    }
    record.desc.value1 = UDataType(w);
    record.desc.value2 = UDataType(h);
    record.desc.value3 = UDataType(units);
    return record;
}

bool IsAddEnabled(const SSizeEntryText& entry, const SSizeEntryText* selected) {
    if (!entry.name || entry.name[0] == 0 || entry.width.empty() || entry.height.empty())
        return false;
    // Texts are compared, not lengths, so a difference too small to show doesn't enable Add, while
    // the same digits in other units do.
    if (selected && SameName(entry.name, selected->name) && entry.width == selected->width &&
        entry.height == selected->height && entry.units == selected->units)
        return false;
    return true;
}
