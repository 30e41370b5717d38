/*
 * Turns a 'Txtr' resource into a traits record, puts a record into the current port, and saves and
 * restores that port's text state. LoadTextTraits finds the resource, and TraitsFromBytes checks
 * the lengths before it reads. A StTextState around SetPortTextTraits brings back the five
 * settings that it changes.
 */
#include "classlib/UTextTraits.h"

#include "toolbox/Memory.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawText.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

// Size, style, justification, mode, three colour words and the font number.
constexpr size_t kFixedBytes = 2 * 8;

} // namespace

bool UTextTraits::LoadTextTraits(ResIDT inTraitsID, TextTraitsRecord& outTraits) {
    outTraits = TextTraitsRecord{};
    if (inTraitsID == 0)
        return false;
    Handle resource = GetResource('Txtr', inTraitsID);
    if (!resource || !*resource)
        return false;
    return TraitsFromBytes(reinterpret_cast<const uint8_t*>(*resource),
                           size_t(GetHandleSize(resource)), outTraits);
}

bool UTextTraits::TraitsFromBytes(const uint8_t* inBytes, size_t inSize,
                                  TextTraitsRecord& outTraits) {
    // The defaults go in first, so they stand whenever false is answered. A font name of 5 letters
    // needs 16 + 1 + 5 = 22 bytes.
    outTraits = TextTraitsRecord{};
    // The name's length byte must be there, and the name must fit.
    if (!inBytes || inSize < kFixedBytes + 1 || kFixedBytes + 1 + inBytes[kFixedBytes] > inSize)
        return false;
    // Joins the high byte first, whatever the machine's own order: 0x01, 0x2C gives 300.
    auto word = [inBytes](int index) {
        return SInt16((inBytes[2 * index] << 8) | inBytes[2 * index + 1]);
    };
    TextTraitsRecord traits;
    traits.size = word(0);
    traits.style = word(1);
    traits.justification = word(2);
    traits.mode = word(3);
    traits.color = RGBColor{UInt16(word(4)), UInt16(word(5)), UInt16(word(6))};
    traits.fontNumber = word(7);
    std::memcpy(traits.fontName, inBytes + kFixedBytes, size_t(inBytes[kFixedBytes]) + 1);
    // A size that no text has is the system's.
    if (traits.size <= 0 || traits.size > 127)
        traits.size = 12;
    outTraits = traits;
    return true;
}

// Justification is not a port setting, so code that draws must apply it itself.
void UTextTraits::SetPortTextTraits(const TextTraitsRecord& inTraits) {
    short font = inTraits.fontNumber;
    if (inTraits.fontName[0] != 0) {
        // A name that yields 0 leaves the record's font number in force.
        short named = 0;
        GetFNum(inTraits.fontName, &named);
        if (named != 0)
            font = named;
    }
    TextFont(font);
    TextSize(inTraits.size);
    // The mask keeps the seven QuickDraw style bits, bold (1) to extended (64).
    TextFace(StyleParameter(inTraits.style & 0x7F));
    TextMode(inTraits.mode);
    RGBForeColor(&inTraits.color);
}

StTextState::StTextState() {
    GrafPtr current = nullptr;
    GetPort(&current);
    CGrafPtr port = current;
    mFont = GetPortTextFont(port);
    mSize = GetPortTextSize(port);
    mFace = GetPortTextFace(port);
    mMode = GetPortTextMode(port);
    GetForeColor(&mFore);
}

// These calls act on the port current now, and the port itself is not remembered, so it must be
// the same one as at construction.
StTextState::~StTextState() {
    TextFont(mFont);
    TextSize(mSize);
    TextFace(mFace);
    TextMode(mMode);
    RGBForeColor(&mFore);
}
