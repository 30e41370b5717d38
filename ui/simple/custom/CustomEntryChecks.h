// What the user may enter as an output size of their own: its name, its width and height and
// their proportions, and the id a new size gets. These are the custom-size window's checks,
// kept apart from the window so that each rule stands on its own.
//
// Names are Str255 text in the system script (Mac Roman, or Mac Japanese for a Japanese
// system), converted once where text enters from the window's fields. The two-byte
// ideographic space is a space only in Mac Japanese, and only where a character starts.
#pragma once

#include "core/messages/MessageCodes.h"
#include "core/messages/ShowMessage.h"
#include "toolbox/MacTypes.h"
#include "ui/simple/CImageValue.h"
#include "ui/simple/items/SSimItemDesc.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A size's name from the text of the window's name field (UTF-8), in the system script: false
// (and an empty name) when a character has no form in the script or the name does not fit
// its 63 bytes. `name` has room for 64 bytes.
bool CustomNameFromText(std::string_view text, unsigned char* name);
// The text the window shows for a stored name.
std::string CustomNameText(const unsigned char* name);

// Removes leading and trailing ASCII spaces and, with `alsoWide` in Mac Japanese, two-byte
// ideographic spaces, until none is left (RemoveFrontAndBackSpace).
void RemoveFrontAndBackSpace(unsigned char* text, bool alsoWide, ScriptCode script);
// The same with wide spaces (AdjustTitleString).
void AdjustTitleString(unsigned char* text, ScriptCode script);

// The first id of the class's ten (print 0x47000001 doubling to 0x47000200, screen 0x47000400
// doubling to 0x47080000) that no size carries; 0 when all ten are used or the class is
// neither.
uint32_t FirstFreeCustomID(uint32_t purposeClass, const std::vector<uint32_t>& usedIDs);

// The proposed name of a new size: the base name when no size has it (and when there are no
// sizes), else the base followed by "-2", "-3" ... up to "-20", the first that no size has;
// the base name again when all are taken (GetDefaultName).
void GetDefaultName(const unsigned char* baseName,
                    const std::vector<const unsigned char*>& existingNames, unsigned char* out);

// A named size of one of the window's two lists.
struct SNamedSize {
    const unsigned char* name;
    uint32_t id;
};

// Where a name entered for a new size is found (the checks of IsAddedTargetItem, in order).
enum class ECustomName {
    kFree,         // a new size
    kTaken,        // a built-in size, the custom-size label or the other class: -20056
    kTakenInClass, // a size of the same class: -20055 asks whether to replace it
};
// `builtInNames` are the purpose item's sizes that are not custom; names match exactly.
ECustomName CheckCustomName(const unsigned char* name,
                            const std::vector<const unsigned char*>& builtInNames,
                            const unsigned char* customLabel,
                            const std::vector<SNamedSize>& otherClass,
                            const std::vector<SNamedSize>& sameClass, uint32_t& sameClassID);

// Whether a width or height lies between 12 and 10000 pixels at 300 dpi, converted to
// `resolution` (the window's source resolution); an out-of-range value is clamped to the
// bound it crossed, and `err` (when given) tells the bounds in the units: centimetres and
// inches cut to 2 decimals, pixels whole. In centimetres a value that shows as the cut lower
// bound passes (CheckOutputLimitsValue).
bool CheckOutputLimitsValue(CImageValue& value, uint32_t units, bool isWidth, double resolution,
                            SCropErrorParam* err);
// Whether the proportions lie within 3508 / 48 (taller than wide) or 2552 / 48 (otherwise);
// a pair that shows as the extreme pair in inches or centimetres passes and is set to it
// exactly (CheckRatioLimitsValue).
bool CheckRatioLimitsValue(CImageValue& width, CImageValue& height, uint32_t units,
                           double resolution);

// The class being edited: the purpose pop-up's positions.
inline constexpr uint32_t kPrintDestination = 1;
inline constexpr uint32_t kScreenDestination = 2;
// Pixel values of the window are meant at 300 dpi for pixel sizes.
inline constexpr uint32_t kPixelSizeResolution = 300;

// The units of the units pop-up's entry `index` (GetIndexToUnits): for print sizes entry 1 is
// centimetres and any other inches; screen sizes are always in pixels.
uint32_t GetIndexToUnits(uint32_t destination, long index);
// The entry of the units pop-up for units (GetUnitsToIndex): 1 for pixels or centimetres, else 2.
long GetUnitsToIndex(uint32_t units);
// The resolution at which the window's pixel values of a size in `units` are meant
// (GetItemSrcResolution without an item): 300 for pixels, and for units -1 on a screen
// purpose; the window's resolution otherwise.
uint32_t GetItemSrcResolution(long units, bool screenPurpose, uint32_t windowResolution);
// A length as its field shows it (CCustomValue): centimetres or inches to 2 decimals, pixels
// whole, as the value's text form gives them (RoundValue); `decimals` tells which.
double CCustomValue(const CImageValue& value, uint32_t units, uint32_t& decimals);

// The stored record of an entered size (Savearia): inches and centimetres are kept in
// 1/1200 inch from the unrounded pixels at the window's resolution, pixels rounded whole.
SAdvItemDesc MakeCustomSizeRecord(uint32_t id, const unsigned char* name, const CImageValue& width,
                                  const CImageValue& height, uint32_t units,
                                  uint32_t windowResolution);

// The texts of the entry, or of the selected size as the window shows it.
struct SSizeEntryText {
    const unsigned char* name; // spaces already removed
    std::string width;
    std::string height;
    uint32_t units;
};
// Whether Add is enabled (CheckRegisterEntry): no text may be empty, and an entry that shows
// exactly the selected size (same texts and units) adds nothing.
bool IsAddEnabled(const SSizeEntryText& entry, const SSizeEntryText* selected);
