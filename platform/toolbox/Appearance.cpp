/*
 * Draws a plain, flat-coloured look for the theme calls and answers their questions about metrics,
 * colours, fonts and content rectangles. Constant tables and colours feed small painting helpers,
 * which work through QuickDraw on the current port. Calls that draw buttons, tracks and frames
 * save the port's settings first and put them back on return, while those that set a pen,
 * background, text colour or font leave the change in the port. Mark and thumb rectangles come
 * from the same functions for drawing and for the geometry queries, so the two agree. Drawing and
 * measuring text share one line breaker, which measures with the port's font, so the theme font
 * has to be applied before it runs.
 */
#include "toolbox/Appearance.h"

#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"
#include "toolbox/QuickDrawText.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Colours of the plain look.
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kWindowBackground{0xEEEE, 0xEEEE, 0xEEEE};
constexpr RGBColor kFrameActive{0x5555, 0x5555, 0x5555};
constexpr RGBColor kFrameInactive{0xAAAA, 0xAAAA, 0xAAAA};
constexpr RGBColor kFaceActive{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kFacePressed{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kFaceInactive{0xF6F6, 0xF6F6, 0xF6F6};
constexpr RGBColor kBevelFace{0xDDDD, 0xDDDD, 0xDDDD};
constexpr RGBColor kBevelPressed{0xAAAA, 0xAAAA, 0xAAAA};
constexpr RGBColor kAccent{0x3333, 0x6666, 0xCCCC};
constexpr RGBColor kAccentInactive{0x9999, 0x9999, 0x9999};
constexpr RGBColor kMarkActive{0x2222, 0x2222, 0x2222};
constexpr RGBColor kMarkInactive{0x8888, 0x8888, 0x8888};
constexpr RGBColor kTrackEmpty{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kStripeLight{0xCCCC, 0xDDDD, 0xF4F4};
constexpr RGBColor kScrollTrack{0xE0E0, 0xE0E0, 0xE0E0};
constexpr RGBColor kThumbFace{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kFocusRing{0x6666, 0x9999, 0xDDDD};
constexpr RGBColor kWellShadow{0x8888, 0x8888, 0x8888};
constexpr RGBColor kWellLight{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kGroupPrimary{0xAAAA, 0xAAAA, 0xAAAA};
constexpr RGBColor kGroupSecondary{0xCCCC, 0xCCCC, 0xCCCC};
constexpr RGBColor kGroupInactive{0xDDDD, 0xDDDD, 0xDDDD};
constexpr RGBColor kSeparatorDark{0x9999, 0x9999, 0x9999};
constexpr RGBColor kPlacardFace{0xDDDD, 0xDDDD, 0xDDDD};
constexpr RGBColor kPlacardPressed{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kPlacardFrame{0x9999, 0x9999, 0x9999};
constexpr RGBColor kHeaderFace{0xE4E4, 0xE4E4, 0xE4E4};
constexpr RGBColor kTabPane{0xE8E8, 0xE8E8, 0xE8E8};
constexpr RGBColor kTextInactive{0x7777, 0x7777, 0x7777};
constexpr RGBColor kPrimaryHighlight{0xB5B5, 0xD5D5, 0xFFFF};
constexpr RGBColor kSecondaryHighlight{0xD4D4, 0xD4D4, 0xD4D4};
constexpr RGBColor kListSeparator{0xDDDD, 0xDDDD, 0xDDDD};

// Geometry of the plain look, in pixels.
constexpr short kButtonRounding = 8;     // oval size of push-button corners
constexpr short kMarkBoxSize = 12;       // check box and radio button marks
constexpr short kMarkGap = 4;            // between a mark and its label
constexpr short kLabelInsetH = 8;        // label inset of push buttons, left and right
constexpr short kLabelInsetV = 2;        // label inset of buttons, top and bottom
constexpr short kFocusWidth = 2;         // focus ring, outside the focused rectangle
constexpr short kWellThickness = 2;      // well frame, outside the well
constexpr short kPopupArrowArea = 18;    // arrow part of a pop-up button, at its right
// A light and a dark stripe together make a period of 16 pixels, which the offset in
// DrawIndeterminate has to respect.
constexpr short kStripeWidth = 8;        // stripes of the indeterminate bar
constexpr short kSliderThumbLength = 11; // slider thumb along the track
constexpr short kSliderGroove = 4;       // slider groove thickness

// One row of the metrics table, which GetThemeMetric searches from the top; the order of rows
// matters only if a metric is listed twice, when the first row wins.
struct MetricValue {
    ThemeMetric metric;
    SInt32 value;
};
// The focus and well rows use the constants the drawing code uses, so a caller who leaves room by
// the metric gets exactly the room that is painted. The outsets of 1 for edit text and list boxes
// have to match the 1 that DrawThemeEditTextFrame passes to Outset; nothing ties these numbers
// together.
constexpr MetricValue kMetrics[] = {
    {kThemeMetricScrollBarWidth, 15},
    {kThemeMetricSmallScrollBarWidth, 11},
    {kThemeMetricCheckBoxHeight, 16},
    {kThemeMetricRadioButtonHeight, 16},
    {kThemeMetricEditTextWhitespace, 3},
    {kThemeMetricEditTextFrameOutset, 1},
    {kThemeMetricListBoxFrameOutset, 1},
    {kThemeMetricFocusRectOutset, kFocusWidth},
    {kThemeMetricImageWellThickness, kWellThickness},
    {kThemeMetricScrollBarOverlap, 1},
    {kThemeMetricLargeTabHeight, 22},
    {kThemeMetricLargeTabCapsWidth, 8},
    {kThemeMetricTabFrameOverlap, 2},
    {kThemeMetricTabIndentOrStyle, 0},
    {kThemeMetricTabOverlap, 1},
    {kThemeMetricSmallTabHeight, 16},
    {kThemeMetricSmallTabCapsWidth, 5},
    {kThemeMetricDisclosureButtonHeight, 14},
    {kThemeMetricRoundButtonSize, 20},
    {kThemeMetricPushButtonHeight, 20},
    {kThemeMetricListHeaderHeight, 18},
    {kThemeMetricSmallCheckBoxHeight, 12},
    {kThemeMetricDisclosureButtonWidth, 14},
    {kThemeMetricSmallDisclosureButtonHeight, 12},
    {kThemeMetricSmallDisclosureButtonWidth, 12},
    {kThemeMetricDisclosureTriangleHeight, 12},
    {kThemeMetricDisclosureTriangleWidth, 12},
    {kThemeMetricLittleArrowsHeight, 22},
    {kThemeMetricLittleArrowsWidth, 13},
    {kThemeMetricPaneSplitterHeight, 7},
    {kThemeMetricPopupButtonHeight, 20},
    {kThemeMetricSmallPopupButtonHeight, 17},
    {kThemeMetricLargeProgressBarThickness, 16},
    {kThemeMetricPullDownHeight, 20},
    {kThemeMetricSmallPullDownHeight, 17},
    {kThemeMetricSmallPushButtonHeight, 17},
    {kThemeMetricSmallRadioButtonHeight, 12},
    {kThemeMetricRelevanceIndicatorHeight, 8},
    {kThemeMetricResizeControlHeight, 15},
    {kThemeMetricSmallResizeControlHeight, 11},
    {kThemeMetricLargeRoundButtonSize, 25},
    {kThemeMetricHSliderHeight, 18},
    {kThemeMetricHSliderTickHeight, 5},
    {kThemeMetricNormalProgressBarThickness, 14},
};

// Pairs a brush with the solid colour that stands for it; no row carries a pattern, so the setters
// supply a plain black or white one themselves.
struct BrushColor {
    ThemeBrush brush;
    RGBColor color;
};
// A brush without a row here is refused with appearanceBadBrushIndexErr by each call that takes a
// brush. Adding a row is enough to support another brush in all of them.
constexpr BrushColor kBrushes[] = {
    {kThemeBrushDialogBackgroundActive, kWindowBackground},
    {kThemeBrushDialogBackgroundInactive, kWindowBackground},
    {kThemeBrushAlertBackgroundActive, kWindowBackground},
    {kThemeBrushAlertBackgroundInactive, kWindowBackground},
    {kThemeBrushModelessDialogBackgroundActive, kWindowBackground},
    {kThemeBrushModelessDialogBackgroundInactive, kWindowBackground},
    {kThemeBrushUtilityWindowBackgroundActive, kWindowBackground},
    {kThemeBrushUtilityWindowBackgroundInactive, kWindowBackground},
    {kThemeBrushListViewSortColumnBackground, kHeaderFace},
    {kThemeBrushListViewBackground, kWhite},
    {kThemeBrushIconLabelBackground, kPlacardFace},
    {kThemeBrushListViewSeparator, kListSeparator},
    {kThemeBrushChasingArrows, kBlack},
    {kThemeBrushDragHilite, kPrimaryHighlight},
    {kThemeBrushDocumentWindowBackground, kWhite},
    {kThemeBrushFinderWindowBackground, kWhite},
    {kThemeBrushScrollBarDelimiterActive, kSeparatorDark},
    {kThemeBrushScrollBarDelimiterInactive, kFrameInactive},
    {kThemeBrushFocusHighlight, kFocusRing},
    {kThemeBrushPrimaryHighlightColor, kPrimaryHighlight},
    {kThemeBrushSecondaryHighlightColor, kSecondaryHighlight},
    {kThemeBrushBlack, kBlack},
    {kThemeBrushWhite, kWhite},
};

// What a theme font means to the port: font number, size and style, in the order GetThemeFont
// reads them and ApplyFont sets them.
struct ThemeFontSpec {
    ThemeFontID id;
    short font;
    short size;
    Style face;
};
// kThemeCurrentPortFont has no row, since its answer depends on the port; GetThemeFont and
// UseThemeFont handle it before or beside the table lookup.
constexpr ThemeFontSpec kFonts[] = {
    {kThemeSystemFont, systemFont, 12, normal},
    {kThemeSmallSystemFont, systemFont, 10, normal},
    {kThemeSmallEmphasizedSystemFont, systemFont, 10, bold},
    {kThemeViewsFont, applFont, 12, normal},
    {kThemeEmphasizedSystemFont, systemFont, 12, bold},
    {kThemeApplicationFont, applFont, 12, normal},
    {kThemeLabelFont, systemFont, 10, normal},
    {kThemeMenuTitleFont, systemFont, 12, normal},
    {kThemeMenuItemFont, systemFont, 12, normal},
    {kThemeMenuItemMarkFont, systemFont, 12, normal},
    {kThemeMenuItemCmdKeyFont, systemFont, 12, normal},
    {kThemeWindowTitleFont, systemFont, 12, bold},
    {kThemePushButtonFont, systemFont, 12, normal},
    {kThemeUtilityWindowTitleFont, systemFont, 11, normal},
    {kThemeAlertHeaderFont, systemFont, 12, bold},
};

// Answers a pointer into the constant table, which stays valid for the whole run and must not be
// freed, or null for a font with no row.
const ThemeFontSpec* FontSpec(ThemeFontID id) {
    for (const ThemeFontSpec& f : kFonts) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

// The pointer leads into the constant table, so callers may keep it across other calls, as
// SetThemeWindowBackground does. Null means the brush has no row.
const RGBColor* BrushColorOf(ThemeBrush brush) {
    for (const BrushColor& b : kBrushes) {
        if (b.brush == brush)
            return &b.color;
    }
    return nullptr;
}

// Text colours: the inactive ones grey, white on request, every other one black.
bool TextColorOf(ThemeTextColor color, RGBColor* out) {
    // The output is written only when the answer is true; callers rely on false to report a bad
    // colour index.
    switch (color) {
    case kThemeTextColorWhite:
        *out = kWhite;
        return true;
    case kThemeTextColorBlack:
        *out = kBlack;
        return true;
    // Each inactive colour has to be named here. One that is left out but lies inside the range
    // tested below would come out black, like an active colour.
    case kThemeTextColorDialogInactive:
    case kThemeTextColorAlertInactive:
    case kThemeTextColorModelessDialogInactive:
    case kThemeTextColorWindowHeaderInactive:
    case kThemeTextColorPlacardInactive:
    case kThemeTextColorPushButtonInactive:
    case kThemeTextColorBevelButtonInactive:
    case kThemeTextColorPopupButtonInactive:
        *out = kTextInactive;
        return true;
    default:
        // The range test leans on the numeric order of the constants: everything from
        // kThemeTextColorDialogActive to kThemeTextColorListView that was not named above is
        // black, and numbers outside are refused. White and black have their own cases, so they
        // need not lie in the range.
        if (color < kThemeTextColorDialogActive || color > kThemeTextColorListView)
            return false;
        *out = kBlack;
        return true;
    }
}

// The port's drawing settings, put back at the end of the scope.
class SavedPortState {
public:
    // After saving, the pen is reset, so the helpers can count on a one-pixel pen with the normal
    // pattern and mode whatever the caller had set. The colours and the background pattern are
    // saved but not reset.
    SavedPortState() {
        GrafPtr port = fv::qd::CurrentPort();
        pen_ = port->pen;
        fore_ = port->foreColor;
        back_ = port->backColor;
        backPattern_ = port->backPattern;
        PenNormal();
    }
    // Restores into the port that is current at this moment, not one remembered from the
    // constructor, so code inside the scope has to leave the same port current when it ends.
    ~SavedPortState() {
        GrafPtr port = fv::qd::CurrentPort();
        port->pen = pen_;
        port->foreColor = fore_;
        port->backColor = back_;
        port->backPattern = backPattern_;
    }
    // A copy would restore the same settings a second time, at the end of its own scope, so
    // copying is ruled out.
    SavedPortState(const SavedPortState&) = delete;
    SavedPortState& operator=(const SavedPortState&) = delete;

private:
    PenState pen_;
    RGBColor fore_;
    RGBColor back_;
    Pattern backPattern_;
};

// The text settings, put back at the end of the scope.
class SavedTextState {
public:
    // Only saves; the settings in force stay until ApplyFont changes them, so a theme font without
    // a table row leaves the caller's font in use. Colours and pen are not covered here.
    SavedTextState() {
        GrafPtr port = fv::qd::CurrentPort();
        font_ = port->txFont;
        size_ = port->txSize;
        face_ = port->txFace;
        mode_ = port->txMode;
    }
    // As with SavedPortState, the settings go to the port current at the end of the scope, which
    // must still be the one they were read from.
    ~SavedTextState() {
        GrafPtr port = fv::qd::CurrentPort();
        port->txFont = font_;
        port->txSize = size_;
        port->txFace = face_;
        port->txMode = mode_;
    }
    SavedTextState(const SavedTextState&) = delete;
    SavedTextState& operator=(const SavedTextState&) = delete;

private:
    short font_;
    short size_;
    Style face_;
    short mode_;
};

// Inactive and unavailable look the same here. The drawing helpers test this before the pressed
// state, so a dimmed control does not show a pressed face.
bool Dimmed(ThemeDrawState s) {
    return s == kThemeStateInactive || s == kThemeStateUnavailable ||
           s == kThemeStateUnavailableInactive;
}
// Either pressed half counts as pressed for controls drawn in one piece; DrawLittleArrows tells
// the two halves apart itself.
bool Pressed(ThemeDrawState s) {
    return s == kThemeStatePressedUp || s == kThemeStatePressedDown;
}

// Leaves the foreground colour changed, so callers that go on to draw in another colour have to
// set it again. The pen pattern must be solid, which SavedPortState sees to.
void Fill(const Rect& r, const RGBColor& c) {
    RGBForeColor(&c);
    PaintRect(&r);
}

// FrameRect keeps the whole pen inside the rectangle, so a thicker frame grows inwards: with a pen
// of 2, a rectangle 20 pixels wide keeps 16 clear. The pen goes back to one pixel because later
// frames and lines count on that width.
void FrameIn(const Rect& r, const RGBColor& c, short pen = 1) {
    RGBForeColor(&c);
    PenSize(pen, pen);
    FrameRect(&r);
    PenSize(1, 1);
}

// Paints an arbitrary shape through a temporary region handle, which is disposed of before
// returning. If no region can be allocated the shape is left out silently, since the callers have
// no way to report it.
void FillShape(const fv::qd::RegionData& shape, const RGBColor& c) {
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return;
    fv::qd::Rgn(rgn) = shape;
    RGBForeColor(&c);
    PaintRgn(rgn);
    DisposeRgn(rgn);
}

// The sums are made in long and passed through ClampCoord before they are stored, because a
// rectangle near the end of the 16-bit range could otherwise wrap round. A rectangle from 10 to 20
// outset by 2 runs from 8 to 22.
Rect Outset(const Rect& r, short d) {
    Rect o = r;
    o.left = fv::qd::ClampCoord(long(o.left) - d);
    o.top = fv::qd::ClampCoord(long(o.top) - d);
    o.right = fv::qd::ClampCoord(long(o.right) + d);
    o.bottom = fv::qd::ClampCoord(long(o.bottom) + d);
    return o;
}

// The band between a rectangle and the rectangle outset by `d`.
fv::qd::RegionData Ring(const Rect& r, short d) {
    // Subtracting the inner rectangle leaves its pixels out of the region, so painting or erasing
    // the band does not touch what the rectangle holds.
    return fv::qd::RegionData::Combine(fv::qd::RegionData::FromRect(Outset(r, d)),
                                       fv::qd::RegionData::FromRect(r),
                                       fv::qd::RegionOp::Difference);
}

// A solid triangle of base `base` (odd) centred in `r`, pointing as asked.
void PaintTriangle(const Rect& r, int base, ThemeArrowOrientation orientation, const RGBColor& c) {
    // Each row loses a pixel at both ends, so a base of 7 gives rows of 7, 5, 3 and 1 and a height
    // of 4. An even base would end in a tip two pixels wide, with its last row missed out of the
    // centring.
    int height = (base + 1) / 2;
    bool vertical = orientation == kThemeArrowDown || orientation == kThemeArrowUp;
    // The triangle is worked out in directions across and along its axis, so one set of sums
    // serves all four orientations. Across runs along the base; along runs from base to tip.
    int across = vertical ? fv::qd::RectWidth(r) : fv::qd::RectHeight(r);
    int along = vertical ? fv::qd::RectHeight(r) : fv::qd::RectWidth(r);
    int baseStart = (vertical ? r.left : r.top) + (across - base) / 2;
    int tipStart = (vertical ? r.top : r.left) + (along - height) / 2;
    // Rows are gathered into one region and painted once, so the colour has to be set and the
    // region allocated only one time.
    fv::qd::RegionBuilder builder;
    for (int k = 0; k < height; ++k) {
        // Row k from the base: pointing down or right puts the base first.
        bool baseFirst = orientation == kThemeArrowDown || orientation == kThemeArrowRight;
        int line = tipStart + (baseFirst ? k : height - 1 - k);
        int from = baseStart + k;
        int to = baseStart + base - k;
        if (vertical) {
            builder.AddSpan(line, from, to);
        } else {
            // Spans run horizontally, so a sideways triangle is built a column at a time, each
            // column as a stack of one-pixel spans.
            for (int y = from; y < to; ++y)
                builder.AddSpan(y, line, line + 1);
        }
    }
    FillShape(builder.Build(), c);
}

// A dimmed button ignores both the pressed state and the default adornment. An active default
// button is marked by an accent frame two pixels thick. The face is painted first because the
// frame lies on top of its edge.
void DrawPushFace(const Rect& r, const ThemeButtonDrawInfo& info) {
    bool dim = Dimmed(info.state);
    const RGBColor& face = dim ? kFaceInactive : (Pressed(info.state) ? kFacePressed : kFaceActive);
    bool isDefault = (info.adornment & kThemeAdornmentDefault) && !dim;
    RGBForeColor(&face);
    PaintRoundRect(&r, kButtonRounding, kButtonRounding);
    const RGBColor& frame = dim ? kFrameInactive : (isDefault ? kAccent : kFrameActive);
    RGBForeColor(&frame);
    short pen = isDefault ? 2 : 1;
    PenSize(pen, pen);
    FrameRoundRect(&r, kButtonRounding, kButtonRounding);
    PenSize(1, 1);
}

// A button that is switched on looks the same as one being pressed. Also used for list headers and
// for each half of the little arrows, so changes here show there too.
void DrawBevelFace(const Rect& r, const ThemeButtonDrawInfo& info) {
    bool dim = Dimmed(info.state);
    bool on = info.value == kThemeButtonOn;
    const RGBColor& face =
        dim ? kFaceInactive : ((Pressed(info.state) || on) ? kBevelPressed : kBevelFace);
    Fill(r, face);
    // The default button keeps the ordinary frame colour here and differs only in a thickness of
    // 2.
    bool isDefault = (info.adornment & kThemeAdornmentDefault) && !dim;
    FrameIn(r, dim ? kFrameInactive : kFrameActive, isDefault ? 2 : 1);
}

// Places the square mark of a check box or radio button, centred vertically at the leading edge.
// The side is 12 pixels, less if the bounds are smaller: bounds 16 high put the mark 2 pixels
// below the top. Drawing, focus ring and label placement all go through here, so they move
// together.
Rect MarkBox(const Rect& r, const ThemeButtonDrawInfo& info) {
    short size = short(std::min({int(kMarkBoxSize), fv::qd::RectHeight(r), fv::qd::RectWidth(r)}));
    short top = short(r.top + (fv::qd::RectHeight(r) - size) / 2);
    short left = (info.adornment & kThemeAdornmentRightToLeft) ? short(r.right - size) : r.left;
    return Rect{top, left, short(top + size), short(left + size)};
}

// Paints box, frame and then mark, each over the last. A value that is neither on nor mixed leaves
// the box empty.
void DrawCheckBox(const Rect& r, const ThemeButtonDrawInfo& info) {
    Rect box = MarkBox(r, info);
    bool dim = Dimmed(info.state);
    Fill(box, dim ? kFaceInactive : (Pressed(info.state) ? kFacePressed : kFaceActive));
    FrameIn(box, dim ? kFrameInactive : kFrameActive);
    const RGBColor& mark = dim ? kMarkInactive : kMarkActive;
    int s = fv::qd::RectWidth(box);
    RGBForeColor(&mark);
    if (info.value == kThemeButtonOn) {
        // The pen hangs below and to the right of the point it is moved to, so the far ends stop 4
        // pixels short of the edges. In a box of 12 the tick goes from (2, 5) to (5, 8) and up to
        // (8, 2), and its two-pixel line stays clear of the frame.
        PenSize(2, 2);
        MoveTo(short(box.left + 2), short(box.top + s / 2 - 1));
        LineTo(short(box.left + s / 2 - 1), short(box.bottom - 4));
        LineTo(short(box.right - 4), short(box.top + 2));
        PenSize(1, 1);
    } else if (info.value == kThemeButtonMixed) {
        // The mixed state is a bar two pixels high across the middle: in a box of 12 it covers
        // rows 5 and 6 and columns 3 to 8.
        Rect bar{short(box.top + s / 2 - 1), short(box.left + 3), short(box.top + s / 2 + 1),
                 short(box.right - 3)};
        PaintRect(&bar);
    }
}

// Same order as the check box, with ovals. The mark colour is set before the value is looked at
// because both the dot and the mixed bar use it.
void DrawRadioButton(const Rect& r, const ThemeButtonDrawInfo& info) {
    Rect box = MarkBox(r, info);
    bool dim = Dimmed(info.state);
    const RGBColor& face = dim ? kFaceInactive : (Pressed(info.state) ? kFacePressed : kFaceActive);
    RGBForeColor(&face);
    PaintOval(&box);
    const RGBColor& frame = dim ? kFrameInactive : kFrameActive;
    RGBForeColor(&frame);
    FrameOval(&box);
    const RGBColor& mark = dim ? kMarkInactive : kMarkActive;
    RGBForeColor(&mark);
    int s = fv::qd::RectWidth(box);
    if (info.value == kThemeButtonOn) {
        Rect dot = box;
        // An inset of 3 on every side leaves a dot of 6 pixels in a full box of 12.
        InsetRect(&dot, 3, 3);
        PaintOval(&dot);
    } else if (info.value == kThemeButtonMixed) {
        Rect bar{short(box.top + s / 2 - 1), short(box.left + 3), short(box.top + s / 2 + 1),
                 short(box.right - 3)};
        PaintRect(&bar);
    }
}

void DrawDisclosure(const Rect& r, const ThemeButtonDrawInfo& info) {
    // A value that is neither down nor left counts as pointing right, the closed position.
    ThemeArrowOrientation o = info.value == kThemeDisclosureDown   ? kThemeArrowDown
                              : info.value == kThemeDisclosureLeft ? kThemeArrowLeft
                                                                   : kThemeArrowRight;
    // Leaves a margin of one pixel on each side and then makes the base odd, as PaintTriangle
    // needs: bounds of 12 by 12 give 10 and then 9. Below 3 there is no triangle worth drawing,
    // and the negative numbers from tiny bounds stop here as well.
    int base = std::min(fv::qd::RectWidth(r), fv::qd::RectHeight(r)) - 2;
    if (base % 2 == 0)
        --base;
    if (base < 3)
        return;
    const RGBColor& c = Dimmed(info.state)    ? kMarkInactive
                        : Pressed(info.state) ? kBlack
                                              : kFrameActive;
    PaintTriangle(r, base, o, c);
}

// Draws two bevel buttons stacked on top of each other, each with its own copy of the info so that
// one half can be pressed while the other stays up.
void DrawLittleArrows(const Rect& r, const ThemeButtonDrawInfo& info) {
    short middle = short(r.top + fv::qd::RectHeight(r) / 2);
    Rect up{r.top, r.left, middle, r.right};
    Rect down{middle, r.left, r.bottom, r.right};
    ThemeButtonDrawInfo upInfo = info;
    ThemeButtonDrawInfo downInfo = info;
    // The caller's value and adornments would otherwise reach DrawBevelFace, where a value of on
    // darkens both halves and the default adornment thickens both frames.
    upInfo.value = downInfo.value = kThemeButtonOff;
    upInfo.adornment = downInfo.adornment = kThemeAdornmentNone;
    // A dimmed state is left in both copies as it came, so both halves are dimmed together.
    if (!Dimmed(info.state)) {
        upInfo.state = info.state == kThemeStatePressedUp ? kThemeStatePressed : kThemeStateActive;
        downInfo.state =
            info.state == kThemeStatePressedDown ? kThemeStatePressed : kThemeStateActive;
    }
    DrawBevelFace(up, upInfo);
    DrawBevelFace(down, downInfo);
    const RGBColor& c = Dimmed(info.state) ? kMarkInactive : kMarkActive;
    PaintTriangle(up, 5, kThemeArrowUp, c);
    PaintTriangle(down, 5, kThemeArrowDown, c);
}

// A push button face with a dividing line and a downward arrow in the last 18 pixels.
// GetThemeButtonContentBounds takes the same 18 pixels off the label, so label and arrow do not
// meet.
void DrawPopupButton(const Rect& r, const ThemeButtonDrawInfo& info) {
    DrawPushFace(r, info);
    bool dim = Dimmed(info.state);
    short arrowLeft = short(r.right - kPopupArrowArea);
    RGBColor line = dim ? kFrameInactive : kFrameActive;
    RGBForeColor(&line);
    MoveTo(arrowLeft, short(r.top + 3));
    LineTo(arrowLeft, short(r.bottom - 4));
    // Starts one pixel to the right of the dividing line, so the arrow is centred in the space
    // that is left and not on the line.
    Rect arrow{r.top, short(arrowLeft + 1), r.bottom, r.right};
    PaintTriangle(arrow, 7, kThemeArrowDown, dim ? kMarkInactive : kMarkActive);
}

void DrawArrowButton(const Rect& r, const ThemeButtonDrawInfo& info) {
    DrawPushFace(r, info);
    short middle = short(r.top + fv::qd::RectHeight(r) / 2);
    const RGBColor& c = Dimmed(info.state) ? kMarkInactive : kMarkActive;
    // Two strips, each 4 pixels high, on either side of the middle hold the arrows. A base of 5 is
    // 3 high, so the up arrow takes the rows from middle - 5 to middle - 3 and the down arrow
    // those from middle + 1 to middle + 3.
    PaintTriangle(Rect{short(middle - 5), r.left, short(middle - 1), r.right}, 5, kThemeArrowUp, c);
    PaintTriangle(Rect{short(middle + 1), r.left, short(middle + 5), r.right}, 5, kThemeArrowDown,
                  c);
}

// Length of the filled part of a track of `length` pixels.
int FilledLength(const ThemeTrackDrawInfo& info, int length) {
    // Worked out in 64 bits because the distance between two 32-bit limits may not fit in 32 bits.
    // An empty or reversed range gives 0, which also keeps the clamp and the division below from
    // seeing one.
    int64_t range = int64_t(info.max) - info.min;
    if (range <= 0 || length <= 0)
        return 0;
    // A value outside the limits is treated as the nearer limit, so the result stays between 0 and
    // `length`.
    int64_t v = std::clamp<int64_t>(info.value, info.min, info.max) - info.min;
    // Rounds down: a value of 25 in a range of 0 to 100 on a track of 210 pixels gives 52. The
    // full length is reached only at the maximum.
    return int(v * length / range);
}

// The attribute settles it when set; otherwise the shape of the bounds decides, and a square track
// counts as vertical.
bool IsHorizontal(const ThemeTrackDrawInfo& info) {
    if (info.attributes & kThemeTrackHorizontal)
        return true;
    return fv::qd::RectWidth(info.bounds) > fv::qd::RectHeight(info.bounds);
}

// A scroll bar with nothing to scroll is not dimmed by this; ThumbRect deals with that state by
// answering an empty rectangle.
bool TrackDimmed(const ThemeTrackDrawInfo& info) {
    return info.enableState == kThemeTrackDisabled || info.enableState == kThemeTrackInactive;
}

// The four kind tests divide the tracks among the drawing functions. DrawThemeTrack refuses a kind
// that none of them accepts, so a new kind has to be added to one of them.
bool IsProgress(ThemeTrackKind k) {
    return k == kThemeProgressBar || k == kThemeLargeProgressBar || k == kThemeRelevanceBar;
}
bool IsIndeterminate(ThemeTrackKind k) {
    return k == kThemeIndeterminateBar || k == kThemeLargeIndeterminateBar;
}
bool IsSlider(ThemeTrackKind k) {
    return k == kThemeSlider || k == kThemeSmallSlider;
}
bool IsScrollBar(ThemeTrackKind k) {
    return k == kThemeScrollBar || k == kThemeSmallScrollBar;
}

// The thumb of a slider or scroll bar; empty for other tracks or nothing to scroll.
Rect ThumbRect(const ThemeTrackDrawInfo& info) {
    const Rect& r = info.bounds;
    // Length is measured along the track and thickness across it, so that the sums below serve
    // both directions.
    bool horizontal = IsHorizontal(info);
    int length = horizontal ? fv::qd::RectWidth(r) : fv::qd::RectHeight(r);
    int thickness = horizontal ? fv::qd::RectHeight(r) : fv::qd::RectWidth(r);
    int thumb = 0;
    if (IsSlider(info.kind)) {
        thumb = kSliderThumbLength;
    } else if (IsScrollBar(info.kind)) {
        int64_t range = int64_t(info.max) - info.min;
        if (info.enableState == kThemeTrackNothingToScroll || range <= 0)
            return Rect{0, 0, 0, 0};
        // The thumb is at least as long as the bar is thick, and exactly that when no view size is
        // given.
        thumb = thickness;
        if (info.trackInfo.scrollbar.viewsize > 0) {
            int64_t view = info.trackInfo.scrollbar.viewsize;
            // The whole content is the scroll range plus what is in view, and the thumb is the
            // visible share of it. A track of 200 with a range of 300 and a view of 100 gets 200 *
            // 100 / 400 = 50 pixels. The 64-bit view size keeps the product from overflowing.
            thumb = std::max<int>(thickness, int(length * view / (range + view)));
        }
    } else {
        return Rect{0, 0, 0, 0};
    }
    // On a track shorter than its thumb, the thumb shrinks to the track. Without this the space
    // left to travel would be negative and a right-to-left thumb would start outside the bounds.
    thumb = std::min(thumb, length);
    // The thumb travels only over the length it does not cover itself, so at the maximum its far
    // end meets the end of the track. With a length of 200 and a thumb of 50, the halfway value
    // puts it at 75.
    int offset = FilledLength(info, length - thumb);
    if (info.attributes & kThemeTrackRightToLeft)
        offset = length - thumb - offset;
    if (horizontal)
        return Rect{r.top, short(r.left + offset), r.bottom, short(r.left + offset + thumb)};
    // Vertical tracks run from the top (min) down.
    return Rect{short(r.top + offset), r.left, short(r.top + offset + thumb), r.right};
}

// Paints the frame, the empty track and then the filled part, which is measured inside the frame
// so that a full bar does not cover it.
void DrawProgress(const ThemeTrackDrawInfo& info) {
    const Rect& r = info.bounds;
    bool dim = TrackDimmed(info);
    Rect inner = r;
    // The relevance bar has no frame and fills its whole bounds; the other bars lose a pixel on
    // each side.
    if (info.kind != kThemeRelevanceBar) {
        FrameIn(r, dim ? kFrameInactive : kFrameActive);
        InsetRect(&inner, 1, 1);
    }
    // Bounds only two pixels across are used up by the frame, which is then all that is drawn.
    if (EmptyRect(&inner))
        return;
    Fill(inner, kTrackEmpty);
    bool horizontal = IsHorizontal(info);
    int length = horizontal ? fv::qd::RectWidth(inner) : fv::qd::RectHeight(inner);
    int filled = FilledLength(info, length);
    if (filled <= 0)
        return;
    Rect bar = inner;
    if (horizontal) {
        // Right-to-left bars keep the right edge and move the left one, so they grow towards the
        // left.
        if (info.attributes & kThemeTrackRightToLeft)
            bar.left = short(inner.right - filled);
        else
            bar.right = short(inner.left + filled);
    } else {
        bar.top = short(inner.bottom - filled); // vertical bars fill from the bottom
    }
    Fill(bar, dim ? kAccentInactive : kAccent);
}

// Has no value to show: the stripes depend only on the phase, and the caller makes them move by
// drawing again with another phase.
void DrawIndeterminate(const ThemeTrackDrawInfo& info) {
    const Rect& r = info.bounds;
    bool dim = TrackDimmed(info);
    FrameIn(r, dim ? kFrameInactive : kFrameActive);
    Rect inner = r;
    InsetRect(&inner, 1, 1);
    if (EmptyRect(&inner))
        return;
    Fill(inner, kStripeLight);
    fv::qd::RegionBuilder stripes;
    // Diagonal stripes; each phase step moves them two pixels. The offset keeps the position
    // positive for every phase (0 to 255), so the division rounds alike everywhere.
    int shift = info.trackInfo.progress.phase * 2;
    for (int y = inner.top; y < inner.bottom; ++y) {
        for (int x = inner.left; x < inner.right; ++x) {
            // Pixels on the same diagonal share a position, which is what slants the stripes. The
            // offset is 1024, larger than the greatest shift of 510, and a multiple of the
            // 16-pixel period, so it does not disturb the pattern. A growing phase moves the
            // stripes to the right, and after 8 steps the picture repeats.
            int position = (x - inner.left) + (y - inner.top) + 2 * kStripeWidth * 64 - shift;
            if ((position / kStripeWidth) % 2 == 0)
                stripes.AddSpan(y, x, x + 1);
        }
    }
    FillShape(stripes.Build(), dim ? kAccentInactive : kAccent);
}

// The groove runs the full length of the bounds and is centred across them; the thumb is painted
// afterwards because it lies over the groove.
void DrawSlider(const ThemeTrackDrawInfo& info) {
    const Rect& r = info.bounds;
    bool dim = TrackDimmed(info);
    bool horizontal = IsHorizontal(info);
    Rect groove = r;
    if (horizontal) {
        // With bounds 18 high the groove takes 4 rows starting 7 below the top.
        groove.top = short(r.top + (fv::qd::RectHeight(r) - kSliderGroove) / 2);
        groove.bottom = short(groove.top + kSliderGroove);
    } else {
        groove.left = short(r.left + (fv::qd::RectWidth(r) - kSliderGroove) / 2);
        groove.right = short(groove.left + kSliderGroove);
    }
    Fill(groove, kTrackEmpty);
    FrameIn(groove, dim ? kFrameInactive : kFrameActive);
    Rect thumb = ThumbRect(info);
    if (EmptyRect(&thumb))
        return;
    // A dimmed slider still shows its thumb, in the inactive colours, and ignores the press state;
    // this differs from the scroll bar.
    RGBForeColor(dim ? &kFaceInactive
                     : (info.trackInfo.slider.pressState ? &kFacePressed : &kFaceActive));
    PaintRoundRect(&thumb, 4, 4);
    RGBForeColor(dim ? &kFrameInactive : &kFrameActive);
    FrameRoundRect(&thumb, 4, 4);
}

// A dimmed scroll bar is an empty track, without a thumb. GetThemeTrackThumbRgn does not look at
// dimming and still answers where the thumb would be.
void DrawScrollBar(const ThemeTrackDrawInfo& info) {
    const Rect& r = info.bounds;
    bool dim = TrackDimmed(info);
    Fill(r, kScrollTrack);
    FrameIn(r, dim ? kFrameInactive : kFrameActive);
    Rect thumb = ThumbRect(info);
    if (EmptyRect(&thumb) || dim)
        return;
    // The press state is not taken apart: any part being pressed darkens the thumb.
    Fill(thumb, info.trackInfo.scrollbar.pressState ? kFacePressed : kThumbFace);
    FrameIn(thumb, kFrameActive);
}

// Splits text into lines: at returns, and at spaces (or anywhere in a long word) to fit
// `width` when wrapping. Answers (start, length) pairs.
std::vector<std::pair<int, int>> BreakLines(const unsigned char* text, int n, bool wrap,
                                            int width) {
    // Start and length count bytes from `text`, with returns and the spaces broken at left out of
    // both. Widths come from the port's current font.
    std::vector<std::pair<int, int>> lines;
    int paragraph = 0;
    // Runs once more when the text ends in a return, so the empty line after it is counted. For
    // the same reason empty text gives one empty line and not none.
    while (paragraph <= n) {
        int end = paragraph;
        while (end < n && text[end] != '\r')
            ++end;
        int start = paragraph;
        // Without wrapping, or without a usable width, the paragraph is one line however long. An
        // empty paragraph also comes here, since the wrapping loop would add no line for it.
        if (!wrap || width <= 0 || start == end) {
            lines.emplace_back(start, end - start);
        } else {
            while (start < end) {
                int k = start;
                int lastSpace = -1;
                // Moves k to the first character that no longer fits, measuring the line from its
                // start each time, and notes the last space on the way. For "ab cd" with room for
                // four characters, k stops at 4 with the last space at 2.
                while (k < end && TextWidth(text, short(start), short(k - start + 1)) <= width) {
                    if (text[k] == ' ')
                        lastSpace = k;
                    ++k;
                }
                // The rest of the paragraph fits, so it is the last line.
                if (k == end) {
                    lines.emplace_back(start, end - start);
                    break;
                }
                // The character that does not fit is itself a space, so the line ends just before
                // it and the space is dropped.
                if (text[k] == ' ') {
                    lines.emplace_back(start, k - start);
                    start = k + 1;
                } else if (lastSpace > start) {
                    // Goes back to the last space that fitted and drops it: "ab cd" above becomes
                    // (0, 2) and (3, 2). A space at the very start is not used, as it would give
                    // an empty line.
                    lines.emplace_back(start, lastSpace - start);
                    start = lastSpace + 1;
                } else {
                    // A word too long for the line is cut where it stops fitting. At least one
                    // character is taken even if it is wider than the line; without that the loop
                    // would not advance.
                    k = std::max(k, start + 1);
                    lines.emplace_back(start, k - start);
                    start = k;
                }
            }
        }
        if (end >= n)
            break;
        // Steps over the return. The test above has already ended the loop for the last paragraph.
        paragraph = end + 1;
    }
    return lines;
}

// Applies a theme font to the port (the port's own font stays for kThemeCurrentPortFont).
void ApplyFont(ThemeFontID font) {
    // A font without a table row is passed over silently, so callers that must report a bad font
    // have to check first, as UseThemeFont does.
    if (const ThemeFontSpec* spec = FontSpec(font)) {
        TextFont(spec->font);
        TextSize(spec->size);
        TextFace(spec->face);
    }
}

} // namespace

// The settings a caller keeps between GetThemeDrawingState and SetThemeDrawingState.
// GetThemeDrawingState fills it by position, so the order of fields must match there; several
// neighbours are shorts, and the compiler would not notice two of them changed round.
struct OpaqueThemeDrawingState {
    PenState pen;
    RGBColor fore;
    RGBColor back;
    Pattern backPattern;
    short font;
    short size;
    Style face;
    short mode;
};

// Erases, draws the face for the kind, adds the focus ring and then calls the label procedure. The
// previous state is not used, so the whole button is drawn each time.
OSStatus DrawThemeButton(const Rect* inBounds, ThemeButtonKind inKind,
                         const ThemeButtonDrawInfo* inNewInfo, const ThemeButtonDrawInfo*,
                         ThemeEraseUPP inEraseProc, ThemeButtonDrawUPP inLabelProc,
                         URefCon inUserData) {
    if (!inBounds || !inNewInfo)
        return paramErr;
    const Rect& r = *inBounds;
    const ThemeButtonDrawInfo& info = *inNewInfo;
    {
        // Lives only as long as this inner block, so the label procedure below starts from the
        // caller's own pen and colours and not from those left by the face.
        SavedPortState saved;
        // The erase procedure comes first, since the face does not cover everything: rounded
        // corners and the space beside a mark let the background show. It is told 32-bit depth and
        // a colour device whatever the port is.
        if (inEraseProc)
            inEraseProc(inBounds, inUserData, 32, true);
        switch (inKind) {
        case kThemePushButton:
        case kThemeRoundButton:
        case kThemeLargeRoundButton:
            DrawPushFace(r, info);
            break;
        case kThemeCheckBox:
        case kThemeSmallCheckBox:
            DrawCheckBox(r, info);
            break;
        case kThemeRadioButton:
        case kThemeSmallRadioButton:
            DrawRadioButton(r, info);
            break;
        case kThemePopupButton:
            DrawPopupButton(r, info);
            break;
        case kThemeArrowButton:
            DrawArrowButton(r, info);
            break;
        case kThemeDisclosureButton:
            DrawDisclosure(r, info);
            break;
        case kThemeIncDecButton:
            DrawLittleArrows(r, info);
            break;
        // The list header button has no face of its own and shares the bevel one.
        case kThemeBevelButton:
        case kThemeSmallBevelButton:
        case kThemeLargeBevelButton:
        case kThemeListHeaderButton:
            DrawBevelFace(r, info);
            break;
        default:
            return paramErr;
        }
        if (info.adornment & kThemeAdornmentFocus) {
            bool mark = inKind == kThemeCheckBox || inKind == kThemeSmallCheckBox ||
                        inKind == kThemeRadioButton || inKind == kThemeSmallRadioButton;
            // Check boxes and radio buttons get the ring round the mark alone, other kinds round
            // the whole bounds. In both cases it reaches 2 pixels outside that rectangle.
            Rect ring = mark ? MarkBox(r, info) : r;
            DrawThemeFocusRect(&ring, true);
        }
    }
    if (inLabelProc) {
        Rect content;
        GetThemeButtonContentBounds(inBounds, inKind, inNewInfo, &content);
        inLabelProc(&content, inKind, inNewInfo, inUserData, 32, true);
    }
    return noErr;
}

// Answers where the label goes. A push button of 80 by 20 leaves 64 by 16; a check box 16 high
// starts its label 16 pixels from the left, 12 for the mark and 4 for the gap.
OSStatus GetThemeButtonContentBounds(const Rect* inBounds, ThemeButtonKind inKind,
                                     const ThemeButtonDrawInfo* inDrawInfo, Rect* outBounds) {
    if (!inBounds || !outBounds)
        return paramErr;
    Rect r = *inBounds;
    switch (inKind) {
    case kThemeCheckBox:
    case kThemeSmallCheckBox:
    case kThemeRadioButton:
    case kThemeSmallRadioButton: {
        // The draw info matters only for the side the mark is on, and without it the button is
        // taken to run left to right.
        ThemeButtonDrawInfo info =
            inDrawInfo ? *inDrawInfo : ThemeButtonDrawInfo{kThemeStateActive, 0, 0};
        if (info.adornment & kThemeAdornmentRightToLeft)
            r.right = short(MarkBox(r, info).left - kMarkGap);
        else
            r.left = short(MarkBox(r, info).right + kMarkGap);
        break;
    }
    case kThemePopupButton:
        // The arrow part goes first and the inset applies to what remains: a width of 80 becomes
        // 62 and then 46.
        r.right = short(r.right - kPopupArrowArea);
        InsetRect(&r, kLabelInsetH, kLabelInsetV);
        break;
    case kThemePushButton:
    case kThemeRoundButton:
    case kThemeLargeRoundButton:
        InsetRect(&r, kLabelInsetH, kLabelInsetV);
        break;
    default:
        // Bevel, list header and the remaining kinds get the small vertical inset of 2 on all four
        // sides. An unknown kind is not refused here, unlike in DrawThemeButton.
        InsetRect(&r, kLabelInsetV, kLabelInsetV);
        break;
    }
    *outBounds = r;
    return noErr;
}

// Saves the port itself, so it can be called alone or, as DrawThemeButton does, inside another
// saved scope.
OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    RgnHandle ring = NewRgn();
    if (!ring)
        return memFullErr;
    fv::qd::Rgn(ring) = Ring(*inRect, kFocusWidth);
    if (inHasFocus) {
        RGBForeColor(&kFocusRing);
        PaintRgn(ring);
    } else {
        // Taking the focus away fills the band with the port's background colour and pattern, so
        // the caller has to have the right background set.
        EraseRgn(ring);
    }
    DisposeRgn(ring);
    return noErr;
}

// The frame lies on the pixels just outside the rectangle, so the text area itself is not touched.
OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    FrameIn(Outset(*inRect, 1), Dimmed(inState) ? kFrameInactive : kFrameActive);
    return noErr;
}

OSStatus DrawThemeListBoxFrame(const Rect* inRect, ThemeDrawState inState) {
    return DrawThemeEditTextFrame(inRect, inState);
}

// The rectangle is the inside of the well and the frame lies round it. Top and left are dark and
// bottom and right light, which makes it look sunken.
OSStatus DrawThemeGenericWell(const Rect* inRect, ThemeDrawState inState, Boolean inFillCenter) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    const Rect& r = *inRect;
    Rect o = Outset(r, kWellThickness);
    const RGBColor& dark = Dimmed(inState) ? kFrameInactive : kWellShadow;
    // The four bands meet without overlapping: the dark ones take the top right and bottom left
    // corners, and the light one along the bottom takes the bottom right.
    Fill(Rect{o.top, o.left, r.top, o.right}, dark);
    Fill(Rect{r.top, o.left, o.bottom, r.left}, dark);
    Fill(Rect{r.bottom, r.left, o.bottom, o.right}, kWellLight);
    Fill(Rect{r.top, r.right, r.bottom, o.right}, kWellLight);
    if (inFillCenter)
        Fill(r, kWhite);
    return noErr;
}

// Unlike the edit text frame, a group frame lies on the inner edge of the rectangle it is given.
OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    FrameIn(*inRect, Dimmed(inState) ? kGroupInactive : kGroupPrimary);
    return noErr;
}

OSStatus DrawThemeSecondaryGroup(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    FrameIn(*inRect, Dimmed(inState) ? kGroupInactive : kGroupSecondary);
    return noErr;
}

OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    const Rect& r = *inRect;
    const RGBColor& dark = Dimmed(inState) ? kFrameInactive : kSeparatorDark;
    // The longer side gives the direction, and a square counts as horizontal. Only the first two
    // pixels across are used, a dark line and then a white one, however thick the rectangle is.
    if (fv::qd::RectWidth(r) >= fv::qd::RectHeight(r)) {
        Fill(Rect{r.top, r.left, short(r.top + 1), r.right}, dark);
        Fill(Rect{short(r.top + 1), r.left, short(r.top + 2), r.right}, kWhite);
    } else {
        Fill(Rect{r.top, r.left, r.bottom, short(r.left + 1)}, dark);
        Fill(Rect{r.top, short(r.left + 1), r.bottom, short(r.left + 2)}, kWhite);
    }
    return noErr;
}

// The pressed state changes only the face and dimming only the frame, so the two are tested
// separately.
OSStatus DrawThemePlacard(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    Fill(*inRect, Pressed(inState) ? kPlacardPressed : kPlacardFace);
    FrameIn(*inRect, Dimmed(inState) ? kFrameInactive : kPlacardFrame);
    return noErr;
}

OSStatus DrawThemeWindowHeader(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    const Rect& r = *inRect;
    Fill(r, kHeaderFace);
    // The light line along the top is what sets this header apart from the list view one, which
    // has only the dark line at the bottom.
    Fill(Rect{r.top, r.left, short(r.top + 1), r.right}, kWhite);
    Fill(Rect{short(r.bottom - 1), r.left, r.bottom, r.right},
         Dimmed(inState) ? kFrameInactive : kSeparatorDark);
    return noErr;
}

OSStatus DrawThemeWindowListViewHeader(const Rect* inRect, ThemeDrawState inState) {
    if (!inRect)
        return paramErr;
    SavedPortState saved;
    const Rect& r = *inRect;
    Fill(r, kHeaderFace);
    Fill(Rect{short(r.bottom - 1), r.left, r.bottom, r.right},
         Dimmed(inState) ? kFrameInactive : kSeparatorDark);
    return noErr;
}

// The erase procedure is called even for empty bounds, which then count as success before the kind
// is looked at. The region argument is not used.
OSStatus DrawThemeTrack(const ThemeTrackDrawInfo* drawInfo, RgnHandle, ThemeEraseUPP eraseProc,
                        URefCon eraseData) {
    if (!drawInfo)
        return paramErr;
    SavedPortState saved;
    if (eraseProc)
        eraseProc(&drawInfo->bounds, eraseData, 32, true);
    if (EmptyRect(&drawInfo->bounds))
        return noErr;
    ThemeTrackKind kind = drawInfo->kind;
    if (IsProgress(kind))
        DrawProgress(*drawInfo);
    else if (IsIndeterminate(kind))
        DrawIndeterminate(*drawInfo);
    else if (IsSlider(kind))
        DrawSlider(*drawInfo);
    else if (IsScrollBar(kind))
        DrawScrollBar(*drawInfo);
    else
        return paramErr;
    return noErr;
}

// Tracks without a thumb, and scroll bars with nothing to scroll, give an empty region and noErr,
// so callers have to test the region and not the result.
OSStatus GetThemeTrackThumbRgn(const ThemeTrackDrawInfo* drawInfo, RgnHandle thumbRgn) {
    if (!drawInfo || !thumbRgn)
        return paramErr;
    Rect thumb = ThumbRect(*drawInfo);
    RectRgn(thumbRgn, &thumb);
    return noErr;
}

OSStatus DrawThemePopupArrow(const Rect* bounds, ThemeArrowOrientation orientation,
                             ThemePopupArrowSize size, ThemeDrawState state,
                             ThemeEraseUPP eraseProc, URefCon eraseData) {
    // The upper bounds keep the base formula and the orientation tests to the constants they were
    // written for; both checks rely on these constants being the last in their sets.
    if (!bounds || size > kThemeArrow9pt || orientation > kThemeArrowUp)
        return paramErr;
    SavedPortState saved;
    if (eraseProc)
        eraseProc(bounds, eraseData, 32, true);
    // Gives an odd number for each size, as PaintTriangle needs: a size of 2 gives a base of 7.
    int base = 3 + 2 * size;
    PaintTriangle(*bounds, base, orientation, Dimmed(state) ? kMarkInactive : kMarkActive);
    return noErr;
}

// The brush becomes the foreground colour with a solid black pattern, since a pattern left over
// from earlier drawing would break up the colour. Depth and device kind are not used.
OSStatus SetThemePen(ThemeBrush inBrush, SInt16, Boolean) {
    const RGBColor* c = BrushColorOf(inBrush);
    if (!c)
        return appearanceBadBrushIndexErr;
    RGBForeColor(c);
    Pattern black;
    PenPat(GetQDGlobalsBlack(&black));
    return noErr;
}

OSStatus SetThemeBackground(ThemeBrush inBrush, SInt16, Boolean) {
    const RGBColor* c = BrushColorOf(inBrush);
    if (!c)
        return appearanceBadBrushIndexErr;
    RGBBackColor(c);
    Pattern white;
    // The white pattern makes erasing show the background colour alone.
    BackPat(GetQDGlobalsWhite(&white));
    return noErr;
}

OSStatus SetThemeTextColor(ThemeTextColor inColor, SInt16, Boolean) {
    RGBColor c;
    if (!TextColorOf(inColor, &c))
        return appearanceBadTextColorIndexErr;
    RGBForeColor(&c);
    return noErr;
}

// Records the colour with the window and in its port, then, if asked, erases the content at once
// and marks it for redrawing. The brush is checked before the window, so nothing has changed when
// an error is returned.
OSStatus SetThemeWindowBackground(WindowRef inWindow, ThemeBrush inBrush, Boolean inUpdate) {
    const RGBColor* c = BrushColorOf(inBrush);
    if (!c)
        return appearanceBadBrushIndexErr;
    CGrafPtr port = GetWindowPort(inWindow);
    if (!port)
        return errInvalidWindowPtr;
    SetWindowContentColor(inWindow, c);
    port->backColor = *c;
    GetQDGlobalsWhite(&port->backPattern);
    if (!inUpdate)
        return noErr;
    CGrafPtr savedPort;
    GDHandle savedDevice;
    // The caller's port and device are kept because erasing works on the current port, which has
    // to be the window's for a moment.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(port, nullptr);
    RgnHandle savedClip = NewRgn();
    // The clip is widened only once the old one is stored. If no region can be had, the erase is
    // skipped, but the window is still marked for redrawing below.
    if (savedClip) {
        GetClip(savedClip);
        // The port's own clip could hide part of the content and leave the old colour there.
        ClipRect(&port->portRect);
        EraseRect(&port->portRect);
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    SetGWorld(savedPort, savedDevice);
    InvalWindowRect(inWindow, &port->portRect);
    return noErr;
}

OSStatus GetThemeBrushAsColor(ThemeBrush inBrush, SInt16, Boolean, RGBColor* outColor) {
    const RGBColor* c = BrushColorOf(inBrush);
    if (!c)
        return appearanceBadBrushIndexErr;
    if (!outColor)
        return paramErr;
    *outColor = *c;
    return noErr;
}

OSStatus GetThemeTextColor(ThemeTextColor inColor, SInt16, Boolean, RGBColor* outColor) {
    if (!outColor)
        return paramErr;
    return TextColorOf(inColor, outColor) ? OSStatus(noErr) : appearanceBadTextColorIndexErr;
}

// Only the kind decides the colour; the rectangle and state are not used, so an inactive
// background looks like an active one.
OSStatus ApplyThemeBackground(ThemeBackgroundKind inKind, const Rect*, ThemeDrawState, SInt16,
                              Boolean) {
    const RGBColor* c = nullptr;
    switch (inKind) {
    case kThemeBackgroundTabPane:
        c = &kTabPane;
        break;
    case kThemeBackgroundPlacard:
        c = &kPlacardFace;
        break;
    case kThemeBackgroundWindowHeader:
    case kThemeBackgroundListViewWindowHeader:
        c = &kHeaderFace;
        break;
    case kThemeBackgroundSecondaryGroupBox:
        c = &kWindowBackground;
        break;
    default:
        return paramErr;
    }
    RGBBackColor(c);
    Pattern white;
    BackPat(GetQDGlobalsWhite(&white));
    return noErr;
}

OSStatus GetThemeMetric(ThemeMetric inMetric, SInt32* outMetric) {
    if (!outMetric)
        return paramErr;
    for (const MetricValue& m : kMetrics) {
        if (m.metric == inMetric) {
            *outMetric = m.value;
            return noErr;
        }
    }
    return paramErr;
}

// Each output may be null if it is not wanted. The current port font is answered from the port
// itself, the others from the table; on failure no output is written.
OSStatus GetThemeFont(ThemeFontID inFontID, ScriptCode, Str255 outFontName, SInt16* outFontSize,
                      Style* outStyle) {
    short font;
    short size;
    Style face;
    if (inFontID == kThemeCurrentPortFont) {
        GrafPtr port = fv::qd::CurrentPort();
        font = port->txFont;
        size = port->txSize;
        face = port->txFace;
    } else if (const ThemeFontSpec* spec = FontSpec(inFontID)) {
        font = spec->font;
        size = spec->size;
        face = spec->face;
    } else {
        return paramErr;
    }
    if (outFontName)
        GetFontName(font, outFontName);
    if (outFontSize)
        *outFontSize = size;
    if (outStyle)
        *outStyle = face;
    return noErr;
}

OSStatus UseThemeFont(ThemeFontID inFontID, ScriptCode) {
    // ApplyFont would ignore an unknown font without a word, so it is refused here.
    // kThemeCurrentPortFont passes and changes nothing.
    if (inFontID != kThemeCurrentPortFont && !FontSpec(inFontID))
        return paramErr;
    ApplyFont(inFontID);
    return noErr;
}

// The caller owns the state and has to give it back, either to SetThemeDrawingState with the
// dispose flag or to DisposeThemeDrawingState, but not to both.
OSStatus GetThemeDrawingState(ThemeDrawingState* outState) {
    if (!outState)
        return paramErr;
    GrafPtr port = fv::qd::CurrentPort();
    *outState = new OpaqueThemeDrawingState{port->pen,         port->foreColor, port->backColor,
                                            port->backPattern, port->txFont,    port->txSize,
                                            port->txFace,      port->txMode};
    return noErr;
}

// Without the dispose flag the state stays valid and can be set again. It is written to the port
// current now, which need not be the one it was taken from.
OSStatus SetThemeDrawingState(ThemeDrawingState inState, Boolean inDisposeNow) {
    if (!inState)
        return paramErr;
    GrafPtr port = fv::qd::CurrentPort();
    port->pen = inState->pen;
    port->foreColor = inState->fore;
    port->backColor = inState->back;
    port->backPattern = inState->backPattern;
    port->txFont = inState->font;
    port->txSize = inState->size;
    port->txFace = inState->face;
    port->txMode = inState->mode;
    if (inDisposeNow)
        delete inState;
    return noErr;
}

// Null is accepted, since deleting a null pointer does nothing.
OSStatus DisposeThemeDrawingState(ThemeDrawingState inState) {
    delete inState;
    return noErr;
}

// Puts back a black pen on a white background and srcOr text, but leaves font, size and style as
// they are.
OSStatus NormalizeThemeDrawingState() {
    PenNormal();
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    Pattern white;
    BackPat(GetQDGlobalsWhite(&white));
    TextMode(srcOr);
    return noErr;
}

namespace fv::appearance {

// Draws a Pascal string in the port's foreground colour. The draw state is not used, so a caller
// who wants grey text has to set the colour first, for example with SetThemeTextColor.
OSStatus DrawTextBox(ConstStr255Param text, ThemeFontID font, ThemeDrawState, bool wrap,
                     const Rect& box, SInt16 just) {
    if (!text)
        return paramErr;
    SavedTextState savedText;
    ApplyFont(font);
    FontInfo info;
    GetFontInfo(&info);
    int lineHeight = info.ascent + info.descent + info.leading;
    RgnHandle savedClip = NewRgn();
    RgnHandle clip = NewRgn();
    if (!savedClip || !clip) {
        DisposeRgn(savedClip);
        DisposeRgn(clip);
        return memFullErr;
    }
    GetClip(savedClip);
    RectRgn(clip, &box);
    // Text is held to the box but also to the clip the caller already had, so it cannot appear
    // where drawing was shut out.
    SectRgn(clip, savedClip, clip);
    SetClip(clip);
    const unsigned char* bytes = text + 1;
    // Text is drawn from its baseline, so the first one lies an ascent below the top of the box.
    // Lines past the bottom are still drawn but fall outside the clip.
    int y = box.top + info.ascent;
    for (const auto& [start, length] : BreakLines(bytes, text[0], wrap, fv::qd::RectWidth(box))) {
        int width = TextWidth(bytes, short(start), short(length));
        int x = box.left;
        // In a box 100 wide, a centred line of 40 starts 30 from the left. One of 140 starts 20 to
        // the left of the box and is cut off at both sides.
        if (just == teCenter)
            x = box.left + (fv::qd::RectWidth(box) - width) / 2;
        else if (just == teFlushRight)
            x = box.right - width;
        MoveTo(short(x), short(y));
        DrawText(bytes, short(start), short(length));
        y += lineHeight;
    }
    SetClip(savedClip);
    DisposeRgn(savedClip);
    DisposeRgn(clip);
    return noErr;
}

// On entry the horizontal part of the bounds is the width to wrap to; on return the bounds hold
// the widest line and the height of all lines. Line breaks and line height are worked out as in
// DrawTextBox, so for the same font, wrapping and width the results match.
OSStatus MeasureText(ConstStr255Param text, ThemeFontID font, ThemeDrawState, bool wrap,
                     Point* ioBounds, SInt16* outBaseline) {
    if (!text || !ioBounds)
        return paramErr;
    SavedTextState savedText;
    ApplyFont(font);
    FontInfo info;
    GetFontInfo(&info);
    int lineHeight = info.ascent + info.descent + info.leading;
    const unsigned char* bytes = text + 1;
    int widest = 0;
    auto lines = BreakLines(bytes, text[0], wrap, ioBounds->h);
    for (const auto& [start, length] : lines)
        widest = std::max<int>(widest, TextWidth(bytes, short(start), short(length)));
    ioBounds->h = fv::qd::ClampCoord(widest);
    ioBounds->v = fv::qd::ClampCoord(long(lines.size()) * lineHeight);
    if (outBaseline)
        *outBaseline = short(-info.descent);
    return noErr;
}

} // namespace fv::appearance
