/*
 * Converts the main window's state record between its host form and its fixed big-endian stored
 * form, and builds a default record. Both directions go field by field through the same offset
 * constants, with small helpers for rectangles, word arrays and names; the tone record alone is
 * copied as a block and swapped by its own functions. Reading accepts a record only after its size
 * and tone record pass, and leaves the version to the caller. The defaults also work out where the
 * tone windows open.
 */
#include "ui/main/settings/SUiInfo.h"

#include "core/types/BigEndian.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kVersionOffset = 0x000;
constexpr size_t kNotJapaneseOffset = 0x004;
constexpr size_t kAdvancedOffset = 0x008;
constexpr size_t kRulersOffset = 0x00C;
constexpr size_t kBoundsOffset = 0x010;
constexpr size_t kCropOffset = 0x018;
// Packed without alignment: vRefNum takes 2 bytes, parID 4 bytes from 0x03A, then the 64-byte
// name, 70 in all, with 2 bytes left before kScaleOffset.
constexpr size_t kToneSpecOffset = 0x038;
constexpr size_t kScaleOffset = 0x080;
constexpr size_t kLightPathOffset = 0x084;
constexpr size_t kFilmTypeOffset = 0x088;
constexpr size_t kFrameAreaOffset = 0x08C;
constexpr size_t kRemoveDustOffset = 0x09C;
constexpr size_t kGercCOffset = 0x0A8;
constexpr size_t kGercGOffset = 0x0B4;
constexpr size_t kBackLightOffset = 0x0C0;
constexpr size_t kPurposeOffset = 0x0CC;
constexpr size_t kOutputSizeOffset = 0x0D4;
constexpr size_t kSwapItemOffset = 0x0DC;
constexpr size_t kSwapModeOffset = 0x0E0;
constexpr size_t kPrefWas2Offset = 0x0E4;
constexpr size_t kAspectOffset = 0x0E8;
// One keep byte, three bytes of padding, then two doubles at +4 and +12.
constexpr size_t kAspectEntrySize = 20;
constexpr size_t kToneOffset = 0x1EC;
constexpr size_t kToneWindowPosOffset = 0x3AC;
constexpr size_t kBriContExpandedOffset = 0x3DC;
constexpr size_t kGammaExpandedOffset = 0x3DD;
constexpr size_t kSectionsOffset = 0x3DE;
constexpr size_t kToneShownOffset = 0x3E4;
constexpr size_t kInfoOnTopOffset = 0x3EA;
constexpr size_t kInfoPosOffset = 0x3EC;
constexpr size_t kLocalisationOffset = 0x3F0;
constexpr size_t kStr63Size = 64;
constexpr int16_t kCascadeStep = 16;
// Room between the scanning window and a tone window beside it.
constexpr int kToneWindowGap = 8;

static_assert(kLocalisationOffset + kStr63Size == SUiInfo::kStoredSize);
// The tone record is stored as a memory image, so its size in memory must fill its slot exactly:
// 0x3AC - 0x1EC = 448 bytes.
static_assert(kToneOffset + sizeof(SToneInfo) == kToneWindowPosOffset);
// Another number of aspect entries would shift everything after them: 0x0E8 + 13 * 20 = 0x1EC.
static_assert(kAspectOffset + SUiInfo::kAspectEntries * kAspectEntrySize == kToneOffset);

// Takes 8 bytes an edge for doubles and 4 for whole numbers, so 32 or 16 in all. The stored order
// is set by the array below and must match what the reading code expects.
template <class T>
void PutRect(uint8_t* p, const TRect<T>& r) {
    const T edges[] = {r.top, r.left, r.bottom, r.right};
    for (size_t i = 0; i < 4; ++i) {
        if constexpr (std::is_same_v<T, double>)
            be::PutDouble(p + 8 * i, edges[i]);
        else
            be::Put32(p + 4 * i, uint32_t(edges[i]));
    }
}

TRect<double> GetDoubleRect(const uint8_t* p) {
    TRect<double> r;
    r.top = be::GetDouble(p);
    r.left = be::GetDouble(p + 8);
    r.bottom = be::GetDouble(p + 16);
    r.right = be::GetDouble(p + 24);
    return r;
}

void PutWords(uint8_t* p, const uint32_t* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        be::Put32(p + 4 * i, words[i]);
}

void GetWords(const uint8_t* p, uint32_t* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        words[i] = be::Get32(p + 4 * i);
}

// A length-prefixed name in a 64-byte slot, cut to 63 characters, the rest zero.
void PutStr63(uint8_t* p, const unsigned char* s) {
    std::memset(p, 0, kStr63Size);
    const size_t length = std::min<size_t>(s[0], kStr63Size - 1);
    p[0] = uint8_t(length);
    std::memcpy(p + 1, s + 1, length);
}

void GetStr63(const uint8_t* p, unsigned char* s) {
    std::memset(s, 0, kStr63Size);
    // Clamped here too, since the length comes from stored bytes: a 200 would otherwise copy past
    // both 64-byte buffers.
    const size_t length = std::min<size_t>(p[0], kStr63Size - 1);
    s[0] = uint8_t(length);
    std::memcpy(s + 1, p + 1, length);
}

} // namespace

void GetUIInfoSwapHostToBig(const SUiInfo& info, uint8_t out[SUiInfo::kStoredSize]) {
    std::memset(out, 0, SUiInfo::kStoredSize);
    be::Put32(out + kVersionOffset, info.version);
    out[kNotJapaneseOffset] = info.notJapanese;
    be::Put32(out + kAdvancedOffset, info.advancedMode);
    be::Put32(out + kRulersOffset, info.rulers);
    be::Put16(out + kBoundsOffset, uint16_t(info.bounds.top));
    be::Put16(out + kBoundsOffset + 2, uint16_t(info.bounds.left));
    be::Put16(out + kBoundsOffset + 4, uint16_t(info.bounds.bottom));
    be::Put16(out + kBoundsOffset + 6, uint16_t(info.bounds.right));
    PutRect(out + kCropOffset, info.crop);
    be::Put16(out + kToneSpecOffset, uint16_t(info.toneFileSpec.vRefNum));
    be::Put32(out + kToneSpecOffset + 2, uint32_t(info.toneFileSpec.parID));
    PutStr63(out + kToneSpecOffset + 6, info.toneFileSpec.name);
    be::Put32(out + kScaleOffset, info.scalePair);
    be::Put32(out + kLightPathOffset, info.lightPath);
    be::Put32(out + kFilmTypeOffset, info.filmType);
    PutRect(out + kFrameAreaOffset, info.filmFrameArea);
    PutWords(out + kRemoveDustOffset, info.removeDust.data(), 3);
    PutWords(out + kGercCOffset, info.gercC.data(), 3);
    PutWords(out + kGercGOffset, info.gercG.data(), 3);
    PutWords(out + kBackLightOffset, info.backLight.data(), 3);
    PutWords(out + kPurposeOffset, info.purposeIDs.data(), 2);
    PutWords(out + kOutputSizeOffset, info.outputSizeIDs.data(), 2);
    be::Put32(out + kSwapItemOffset, info.swapItemID);
    out[kSwapModeOffset] = info.swapMode;
    out[kPrefWas2Offset] = info.previewPrefWas2;
    for (size_t i = 0; i < SUiInfo::kAspectEntries; ++i) {
        uint8_t* entry = out + kAspectOffset + i * kAspectEntrySize;
        entry[0] = info.aspect[i].keep;
        be::PutDouble(entry + 4, info.aspect[i].first);
        be::PutDouble(entry + 12, info.aspect[i].second);
    }
    // The swap works in place, so it is done on a copy and info stays in host order.
    SToneInfo tone = info.tone;
    GetToneInfoSwapHostToBig(&tone);
    std::memcpy(out + kToneOffset, &tone, sizeof tone);
    for (size_t i = 0; i < SUiInfo::kToneWindows; ++i) {
        // Left is stored before top, though Point holds v first. Going through int32_t keeps the
        // sign: -8 becomes 0xFFFFFFF8, and reading cuts that back to -8.
        be::Put32(out + kToneWindowPosOffset + 8 * i, uint32_t(int32_t(info.toneWindowPos[i].h)));
        be::Put32(out + kToneWindowPosOffset + 8 * i + 4,
                  uint32_t(int32_t(info.toneWindowPos[i].v)));
    }
    out[kBriContExpandedOffset] = info.briContExpanded;
    out[kGammaExpandedOffset] = info.gammaExpanded;
    for (size_t i = 0; i < 3; ++i)
        be::Put16(out + kSectionsOffset + 2 * i, uint16_t(info.sectionsExpanded[i]));
    std::copy(info.toneWindowShown.begin(), info.toneWindowShown.end(), out + kToneShownOffset);
    out[kInfoOnTopOffset] = info.infoAlwaysOnTop;
    be::Put16(out + kInfoPosOffset, uint16_t(info.infoPos.h));
    be::Put16(out + kInfoPosOffset + 2, uint16_t(info.infoPos.v));
    PutStr63(out + kLocalisationOffset, info.localisation);
}

bool SetUIInfoSwapBigToHost(const uint8_t* in, size_t size, SUiInfo& info) {
    // Only exactly 1,072 bytes are accepted, so none of the fixed offsets below can run past the
    // input.
    if (!in || size != SUiInfo::kStoredSize)
        return false;
    // Copied out because the input is plain bytes with no promised alignment, and swapped before
    // the check, which needs the point counts in host order.
    SToneInfo tone;
    std::memcpy(&tone, in + kToneOffset, sizeof tone);
    SetToneInfoSwapBigToHost(&tone);
    // A record from the file is used only when its tone record is sound: the curve code
    // indexes its arrays by the stored point counts.
    if (!CheckToneInfo(tone))
        return false;

    // No step after this can fail; info is replaced in one assignment at the end.
    SUiInfo r;
    r.version = be::Get32(in + kVersionOffset);
    r.notJapanese = in[kNotJapaneseOffset];
    r.advancedMode = be::Get32(in + kAdvancedOffset);
    r.rulers = be::Get32(in + kRulersOffset);
    r.bounds.top = int16_t(be::Get16(in + kBoundsOffset));
    r.bounds.left = int16_t(be::Get16(in + kBoundsOffset + 2));
    r.bounds.bottom = int16_t(be::Get16(in + kBoundsOffset + 4));
    r.bounds.right = int16_t(be::Get16(in + kBoundsOffset + 6));
    r.crop = GetDoubleRect(in + kCropOffset);
    r.toneFileSpec.vRefNum = int16_t(be::Get16(in + kToneSpecOffset));
    r.toneFileSpec.parID = int32_t(be::Get32(in + kToneSpecOffset + 2));
    GetStr63(in + kToneSpecOffset + 6, r.toneFileSpec.name);
    r.scalePair = be::Get32(in + kScaleOffset);
    r.lightPath = be::Get32(in + kLightPathOffset);
    r.filmType = be::Get32(in + kFilmTypeOffset);
    uint32_t area[4];
    GetWords(in + kFrameAreaOffset, area, 4);
    r.filmFrameArea.top = area[0];
    r.filmFrameArea.left = area[1];
    r.filmFrameArea.bottom = area[2];
    r.filmFrameArea.right = area[3];
    GetWords(in + kRemoveDustOffset, r.removeDust.data(), 3);
    GetWords(in + kGercCOffset, r.gercC.data(), 3);
    GetWords(in + kGercGOffset, r.gercG.data(), 3);
    GetWords(in + kBackLightOffset, r.backLight.data(), 3);
    GetWords(in + kPurposeOffset, r.purposeIDs.data(), 2);
    GetWords(in + kOutputSizeOffset, r.outputSizeIDs.data(), 2);
    r.swapItemID = be::Get32(in + kSwapItemOffset);
    r.swapMode = in[kSwapModeOffset];
    r.previewPrefWas2 = in[kPrefWas2Offset];
    for (size_t i = 0; i < SUiInfo::kAspectEntries; ++i) {
        const uint8_t* entry = in + kAspectOffset + i * kAspectEntrySize;
        r.aspect[i].keep = entry[0];
        r.aspect[i].first = be::GetDouble(entry + 4);
        r.aspect[i].second = be::GetDouble(entry + 12);
    }
    r.tone = tone;
    for (size_t i = 0; i < SUiInfo::kToneWindows; ++i) {
        // Window positions are screen coordinates; a stored value past 16 bits is cut, and
        // the window is pulled onto a screen when it is placed.
        r.toneWindowPos[i].h = int16_t(be::Get32(in + kToneWindowPosOffset + 8 * i));
        r.toneWindowPos[i].v = int16_t(be::Get32(in + kToneWindowPosOffset + 8 * i + 4));
    }
    r.briContExpanded = in[kBriContExpandedOffset];
    r.gammaExpanded = in[kGammaExpandedOffset];
    for (size_t i = 0; i < 3; ++i)
        r.sectionsExpanded[i] = int16_t(be::Get16(in + kSectionsOffset + 2 * i));
    std::copy(in + kToneShownOffset, in + kToneShownOffset + SUiInfo::kToneWindows,
              r.toneWindowShown.begin());
    r.infoAlwaysOnTop = in[kInfoOnTopOffset];
    r.infoPos.h = int16_t(be::Get16(in + kInfoPosOffset));
    r.infoPos.v = int16_t(be::Get16(in + kInfoPosOffset + 2));
    GetStr63(in + kLocalisationOffset, r.localisation);
    info = r;
    return true;
}

namespace {

// The tone windows open beside the scanning window, where they hide none of its controls: in
// a column right of it when the whole cascade fits on the screen there, else left of it. A
// screen too narrow for either gets them at its right edge, over the settings side of the
// window and away from its tool bar. Each window that exists steps 16 pixels down, and away
// from the scanning window, from the one before.
void PlaceToneWindows(SUiInfo& info, const SUiInfoDefaults& d) {
    const Rect& main = d.centredBounds;
    // An empty rectangle means the screen is not known; the fit tests are then skipped and the
    // windows go to the right.
    const bool knownScreen = d.screen.right > d.screen.left && d.screen.bottom > d.screen.top;
    int count = 0;
    int rightmost = 0; // the farthest any window reaches past its column's start
    for (int16_t width : d.toneWindowWidths)
        if (width > 0) {
            // The farthest reach need not be the last window's: widths 300, 0 and 250 give 0 + 300
            // = 300 and 16 + 250 = 266, so 300 is kept. A width of 0 takes no step.
            rightmost = std::max(rightmost, kCascadeStep * count + width);
            ++count;
        }
    enum class Side { right, left, screenEdge };
    Side side = Side::right;
    // With the main window from 350 to 800, a screen from 0 to 1024 and a reach of 300, the right
    // side would end at 800 + 8 + 300 = 1108 and does not fit, while the left side starts at 350 -
    // 8 - 300 = 42, which does. One reach serves both tests because the left cascade mirrors the
    // right one.
    if (knownScreen && main.right + kToneWindowGap + rightmost > d.screen.right)
        side = main.left - kToneWindowGap - rightmost >= d.screen.left ? Side::left
                                                                       : Side::screenEdge;
    int step = 0;
    for (size_t i = 0; i < SUiInfo::kToneWindows; ++i) {
        // Cleared for every slot, also one without a window; the position of such a slot is left
        // as it was.
        info.toneWindowShown[i] = 0;
        const int width = d.toneWindowWidths[i];
        if (width <= 0)
            continue;
        // Advances only for windows that exist, just as count does above; otherwise the reach used
        // to choose the side would not match the positions.
        const int offset = kCascadeStep * step++;
        int left = 0;
        switch (side) {
        case Side::right:
            left = main.right + kToneWindowGap + offset;
            break;
        case Side::left:
            // The width is subtracted so that the right edges step away from the main window: in
            // the example above the first window starts at 350 - 8 - 0 - 300 = 42 and the next at
            // 350 - 8 - 16 - 250 = 76.
            left = main.left - kToneWindowGap - offset - width;
            break;
        case Side::screenEdge:
            // Here the right edges step leftwards from the screen's edge: 1024 - 0 - 300 = 724,
            // then 1024 - 16 - 250 = 758.
            left = d.screen.right - offset - width;
            break;
        }
        // Point takes v before h, so the top comes first.
        info.toneWindowPos[i] = Point{int16_t(main.top + offset), int16_t(left)};
    }
}

} // namespace

// Assigns fields one by one rather than resetting the record, so swapItemID, swapMode, aspect and
// localisation keep what the caller's record held. A caller that wants them clear passes a fresh
// SUiInfo.
void SetDefaultUiInfo(SUiInfo& info, const SUiInfoDefaults& d) {
    info.version = SUiInfo::kVersion;
    info.notJapanese = d.notJapanese ? 1 : 0;
    info.advancedMode = 0;
    info.rulers = 0;
    info.bounds = d.centredBounds;
    info.crop = TRect<double>();
    info.toneFileSpec = d.toneFileSpec;
    // 100 in both halves of the word: 100 * 65536 + 100 = 6553700, or 0x00640064.
    info.scalePair = uint32_t(100) << 16 | 100;
    info.lightPath = 0;
    info.filmType = 0;
    info.filmFrameArea = TRect<uint32_t>();
    info.removeDust = {3, 3, 0};
    info.gercC = {0, 0, 0};
    info.gercG = {0, 0, 0};
    info.backLight = {0, 0, 0};
    info.purposeIDs = {0xA0000001, 0xA0000001};
    info.outputSizeIDs = {0x4B000001, 0x4B000001};
    info.previewPrefWas2 = 0;
    info.tone = d.tone;
    // Sets toneWindowPos and toneWindowShown. It works from the defaults, not from the fields
    // assigned above, so it does not depend on their order.
    PlaceToneWindows(info, d);
    info.briContExpanded = 0;
    info.gammaExpanded = 0;
    info.sectionsExpanded = {0, 0, 0};
    info.infoAlwaysOnTop = 1;
    info.infoPos = Point{fv::ui::kNeverPlaced, fv::ui::kNeverPlaced};
}
