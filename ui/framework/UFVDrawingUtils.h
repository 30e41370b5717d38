// The tab parts: small masks, taken from one picture of the framework, through which the tab
// control paints its rounded tabs, panel corners and soft shadows in any colour; and the
// quarter turn of a pixel block that the tabs beside a panel use for their titles.
#pragma once

#include "classlib/LGWorld.h"
#include "toolbox/QuickDraw.h"

#include <memory>

enum ETabsParts : SInt16 {
    kNorthTabLeft = 0,
    kNorthTabRight,
    kNorthTabShadow,
    kEastTabTop,
    kEastTabBottom,
    kEastTabTopShadow,
    kEastTabBottomShadow,
    kPanelTopLeft,
    kPanelTopRight,
    kPanelBottomLeft,
    kPanelBottomRight,
    kPanelTopLeftShadow,
    kPanelTopRightShadow,
    kPanelBottomLeftShadow,
    kPanelBottomRightShadow,
    kTabsPartsCount
};

class UFVDrawingUtils {
public:
    static constexpr SInt16 kTabsPartsPictID = 16100;

    // Renders the parts picture into a 32-bit offscreen once; a missing picture is thrown.
    static void Initialize();
    static void Terminate();
    static bool IsInitialized() { return sTabsParts != nullptr; }

    static void GetPartsRect(ETabsParts inPart, Rect& outRect);
    // The part's pure black pixels, with the part's top-left corner at the origin; owned by
    // the caller.
    static RgnHandle BuildPartsMask(ETabsParts inPart);
    // Paints the colour through the part's grey mask at the destination.
    static void DrawParts(ETabsParts inPart, const RGBColor& inColor, const BitMap* inDestBits,
                          const Rect& inDestRect, SInt16 inMode, RgnHandle inMaskRgn);
    // The shadow part in black at the rectangle's bottom-right corner, then the part in the
    // colour at its top-left corner.
    static void DrawPartsWithShadow(ETabsParts inPart, ETabsParts inShadowPart,
                                    const RGBColor& inColor, const BitMap* inDestBits,
                                    const Rect& inDestRect, SInt16 inMode);
    // 32-bit pixels of the source rectangle into the destination turned a quarter turn
    // clockwise (the destination is the source with width and height exchanged; each in its
    // own map's coordinates).
    static void RotateBits(PixMapHandle inSrc, PixMapHandle inDest, const Rect& inSrcRect,
                           const Rect& inDestRect);

private:
    static std::unique_ptr<LGWorld> sTabsParts;
};
