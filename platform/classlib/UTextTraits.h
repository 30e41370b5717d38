// Text traits: a named look for text (font, size, style, justification, transfer mode and
// colour) kept as a 'Txtr' resource, so that panes sharing a look name it by id.
//
// The resource, big-endian: size, style, justification, transfer mode (16 bits each), the
// colour (red, green, blue, 16 bits each), the font number (16 bits) and the font's name (a
// Pascal string; when it names a font, the name wins over the number). Id 0, a missing or a
// damaged resource stand for the system font at 12 points, black, left-justified.
#pragma once

#include "classlib/PP_Types.h"
#include "toolbox/QuickDrawTypes.h"

#include <cstddef>
#include <cstdint>

struct TextTraitsRecord {
    SInt16 size = 12;
    SInt16 style = 0;
    SInt16 justification = 0;
    SInt16 mode = 1; // srcOr
    RGBColor color{0, 0, 0};
    SInt16 fontNumber = 0;
    Str255 fontName{};
};

class UTextTraits {
public:
    // The traits of the resource (the defaults above when there is none or it is damaged);
    // false when the defaults were answered.
    static bool LoadTextTraits(ResIDT inTraitsID, TextTraitsRecord& outTraits);
    // The traits a resource's bytes hold; false (and the defaults) when they are damaged.
    static bool TraitsFromBytes(const uint8_t* inBytes, size_t inSize, TextTraitsRecord& outTraits);
    // Puts the traits into the current port: font, size, style, mode and foreground colour.
    static void SetPortTextTraits(const TextTraitsRecord& inTraits);
};

// Keeps the current port's text state (font, size, style, mode) and foreground colour for a
// scope.
class StTextState {
public:
    StTextState();
    ~StTextState();
    StTextState(const StTextState&) = delete;
    StTextState& operator=(const StTextState&) = delete;

private:
    SInt16 mFont = 0;
    SInt16 mSize = 0;
    Style mFace = 0;
    SInt16 mMode = 0;
    RGBColor mFore{};
};
