// Appearance: the theme drawing of buttons, frames, wells, placards, headers, tracks and
// arrows, theme colours, fonts and metrics, all in one plain, consistent look. Controls and
// windows only ask this module to draw.
//
// Every call draws into the current port through its clip, keeps the port's pen, colours and
// patterns as they were, and reads the state of what it draws from its arguments.
#pragma once

#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawTypes.h"

using ThemeButtonKind = UInt16;
using ThemeButtonValue = UInt16;
using ThemeButtonAdornment = UInt16;
using ThemeBrush = SInt16;
using ThemeTextColor = SInt16;
using ThemeFontID = UInt16;
using ThemeMetric = UInt32;
using ThemeTrackKind = UInt16;
using ThemeTrackAttributes = UInt16;
using ThemeTrackEnableState = UInt8;
using ThemeTrackPressState = UInt8;
using ThemeArrowOrientation = UInt16;
using ThemePopupArrowSize = UInt16;
using ThemeBackgroundKind = UInt32;
using URefCon = long;

enum : ThemeDrawState {
    kThemeStateInactive = 0,
    kThemeStateActive = 1,
    kThemeStatePressed = 2,
    kThemeStatePressedUp = 2,
    kThemeStatePressedDown = 3,
    kThemeStateRollover = 6,
    kThemeStateUnavailable = 7,
    kThemeStateUnavailableInactive = 8,
};

enum : ThemeButtonKind {
    kThemePushButton = 0,
    kThemeCheckBox = 1,
    kThemeRadioButton = 2,
    kThemeBevelButton = 3,
    kThemeArrowButton = 4,
    kThemePopupButton = 5,
    kThemeDisclosureButton = 6,
    kThemeIncDecButton = 7,
    kThemeSmallBevelButton = 8,
    kThemeMediumBevelButton = 3,
    kThemeLargeBevelButton = 9,
    kThemeListHeaderButton = 10,
    kThemeRoundButton = 11,
    kThemeLargeRoundButton = 12,
    kThemeSmallCheckBox = 13,
    kThemeSmallRadioButton = 14,
};

enum : ThemeButtonValue {
    kThemeButtonOff = 0,
    kThemeButtonOn = 1,
    kThemeButtonMixed = 2,
    kThemeDisclosureRight = 0,
    kThemeDisclosureDown = 1,
    kThemeDisclosureLeft = 2,
};

enum : ThemeButtonAdornment {
    kThemeAdornmentNone = 0,
    kThemeAdornmentDefault = 1 << 0,
    kThemeAdornmentFocus = 1 << 2,
    kThemeAdornmentRightToLeft = 1 << 4,
    kThemeAdornmentDrawIndicatorOnly = 1 << 5,
};

struct ThemeButtonDrawInfo {
    ThemeDrawState state;
    ThemeButtonValue value;
    ThemeButtonAdornment adornment;
};

enum : ThemeBrush {
    kThemeBrushDialogBackgroundActive = 1,
    kThemeBrushDialogBackgroundInactive = 2,
    kThemeBrushAlertBackgroundActive = 3,
    kThemeBrushAlertBackgroundInactive = 4,
    kThemeBrushModelessDialogBackgroundActive = 5,
    kThemeBrushModelessDialogBackgroundInactive = 6,
    kThemeBrushUtilityWindowBackgroundActive = 7,
    kThemeBrushUtilityWindowBackgroundInactive = 8,
    kThemeBrushListViewSortColumnBackground = 9,
    kThemeBrushListViewBackground = 10,
    kThemeBrushIconLabelBackground = 11,
    kThemeBrushListViewSeparator = 12,
    kThemeBrushChasingArrows = 13,
    kThemeBrushDragHilite = 14,
    kThemeBrushDocumentWindowBackground = 15,
    kThemeBrushFinderWindowBackground = 16,
    kThemeBrushScrollBarDelimiterActive = 17,
    kThemeBrushScrollBarDelimiterInactive = 18,
    kThemeBrushFocusHighlight = 19,
    kThemeBrushPrimaryHighlightColor = -3,
    kThemeBrushSecondaryHighlightColor = -4,
    kThemeBrushBlack = -5,
    kThemeBrushWhite = -6,
};

enum : ThemeTextColor {
    kThemeTextColorDialogActive = 1,
    kThemeTextColorDialogInactive = 2,
    kThemeTextColorAlertActive = 3,
    kThemeTextColorAlertInactive = 4,
    kThemeTextColorModelessDialogActive = 5,
    kThemeTextColorModelessDialogInactive = 6,
    kThemeTextColorWindowHeaderActive = 7,
    kThemeTextColorWindowHeaderInactive = 8,
    kThemeTextColorPlacardActive = 9,
    kThemeTextColorPlacardInactive = 10,
    kThemeTextColorPlacardPressed = 11,
    kThemeTextColorPushButtonActive = 12,
    kThemeTextColorPushButtonInactive = 13,
    kThemeTextColorPushButtonPressed = 14,
    kThemeTextColorBevelButtonActive = 15,
    kThemeTextColorBevelButtonInactive = 16,
    kThemeTextColorBevelButtonPressed = 17,
    kThemeTextColorPopupButtonActive = 18,
    kThemeTextColorPopupButtonInactive = 19,
    kThemeTextColorPopupButtonPressed = 20,
    kThemeTextColorIconLabel = 21,
    kThemeTextColorListView = 22,
    kThemeTextColorBlack = -1,
    kThemeTextColorWhite = -2,
};

enum : ThemeFontID {
    kThemeSystemFont = 0,
    kThemeSmallSystemFont = 1,
    kThemeSmallEmphasizedSystemFont = 2,
    kThemeViewsFont = 3,
    kThemeEmphasizedSystemFont = 4,
    kThemeApplicationFont = 5,
    kThemeLabelFont = 6,
    kThemeMenuTitleFont = 100,
    kThemeMenuItemFont = 101,
    kThemeMenuItemMarkFont = 102,
    kThemeMenuItemCmdKeyFont = 103,
    kThemeWindowTitleFont = 104,
    kThemePushButtonFont = 105,
    kThemeUtilityWindowTitleFont = 106,
    kThemeAlertHeaderFont = 107,
    kThemeCurrentPortFont = 200,
};

enum : ThemeMetric {
    kThemeMetricScrollBarWidth = 0,
    kThemeMetricSmallScrollBarWidth = 1,
    kThemeMetricCheckBoxHeight = 2,
    kThemeMetricRadioButtonHeight = 3,
    kThemeMetricEditTextWhitespace = 4,
    kThemeMetricEditTextFrameOutset = 5,
    kThemeMetricListBoxFrameOutset = 6,
    kThemeMetricFocusRectOutset = 7,
    kThemeMetricImageWellThickness = 8,
    kThemeMetricScrollBarOverlap = 9,
    kThemeMetricLargeTabHeight = 10,
    kThemeMetricLargeTabCapsWidth = 11,
    kThemeMetricTabFrameOverlap = 12,
    kThemeMetricTabIndentOrStyle = 13,
    kThemeMetricTabOverlap = 14,
    kThemeMetricSmallTabHeight = 15,
    kThemeMetricSmallTabCapsWidth = 16,
    kThemeMetricDisclosureButtonHeight = 17,
    kThemeMetricRoundButtonSize = 18,
    kThemeMetricPushButtonHeight = 19,
    kThemeMetricListHeaderHeight = 20,
    kThemeMetricSmallCheckBoxHeight = 21,
    kThemeMetricDisclosureButtonWidth = 22,
    kThemeMetricSmallDisclosureButtonHeight = 23,
    kThemeMetricSmallDisclosureButtonWidth = 24,
    kThemeMetricDisclosureTriangleHeight = 25,
    kThemeMetricDisclosureTriangleWidth = 26,
    kThemeMetricLittleArrowsHeight = 27,
    kThemeMetricLittleArrowsWidth = 28,
    kThemeMetricPaneSplitterHeight = 29,
    kThemeMetricPopupButtonHeight = 30,
    kThemeMetricSmallPopupButtonHeight = 31,
    kThemeMetricLargeProgressBarThickness = 32,
    kThemeMetricPullDownHeight = 33,
    kThemeMetricSmallPullDownHeight = 34,
    kThemeMetricSmallPushButtonHeight = 35,
    kThemeMetricSmallRadioButtonHeight = 36,
    kThemeMetricRelevanceIndicatorHeight = 37,
    kThemeMetricResizeControlHeight = 38,
    kThemeMetricSmallResizeControlHeight = 39,
    kThemeMetricLargeRoundButtonSize = 40,
    kThemeMetricHSliderHeight = 41,
    kThemeMetricHSliderTickHeight = 42,
    kThemeMetricNormalProgressBarThickness = 58,
};

enum : ThemeTrackKind {
    kThemeScrollBar = 0,
    kThemeMediumScrollBar = 0,
    kThemeSmallScrollBar = 1,
    kThemeSlider = 2,
    kThemeMediumSlider = 2,
    kThemeProgressBar = 3,
    kThemeMediumProgressBar = 3,
    kThemeIndeterminateBar = 4,
    kThemeMediumIndeterminateBar = 4,
    kThemeRelevanceBar = 5,
    kThemeSmallSlider = 6,
    kThemeLargeProgressBar = 7,
    kThemeLargeIndeterminateBar = 8,
};

enum : ThemeTrackAttributes {
    kThemeTrackHorizontal = 1 << 0,
    kThemeTrackRightToLeft = 1 << 1,
    kThemeTrackShowThumb = 1 << 2,
    kThemeTrackThumbRgnIsNotGhost = 1 << 3,
    kThemeTrackNoScrollBarArrows = 1 << 4,
    kThemeTrackHasFocus = 1 << 5,
};

enum : ThemeTrackEnableState {
    kThemeTrackActive = 0,
    kThemeTrackDisabled = 1,
    kThemeTrackNothingToScroll = 2,
    kThemeTrackInactive = 3,
};

struct ScrollBarTrackInfo {
    SInt32 viewsize;
    ThemeTrackPressState pressState;
};
struct SliderTrackInfo {
    UInt8 thumbDir;
    ThemeTrackPressState pressState;
};
struct ProgressTrackInfo {
    UInt8 phase; // the indeterminate bar's animation step
};

struct ThemeTrackDrawInfo {
    ThemeTrackKind kind;
    Rect bounds;
    SInt32 min;
    SInt32 max;
    SInt32 value;
    UInt32 reserved;
    ThemeTrackAttributes attributes;
    ThemeTrackEnableState enableState;
    UInt8 filler1;
    union {
        ScrollBarTrackInfo scrollbar;
        SliderTrackInfo slider;
        ProgressTrackInfo progress;
    } trackInfo;
};

enum : ThemeArrowOrientation {
    kThemeArrowLeft = 0,
    kThemeArrowDown = 1,
    kThemeArrowRight = 2,
    kThemeArrowUp = 3,
};

enum : ThemePopupArrowSize {
    kThemeArrow3pt = 0,
    kThemeArrow5pt = 1,
    kThemeArrow7pt = 2,
    kThemeArrow9pt = 3,
};

enum : ThemeBackgroundKind {
    kThemeBackgroundTabPane = 1,
    kThemeBackgroundPlacard = 2,
    kThemeBackgroundWindowHeader = 3,
    kThemeBackgroundListViewWindowHeader = 4,
    kThemeBackgroundSecondaryGroupBox = 5,
};

// Text justification of the theme text calls.
enum : SInt16 {
    teFlushDefault = 0,
    teCenter = 1,
    teFlushRight = -1,
    teFlushLeft = -2,
};

enum : OSStatus {
    appearanceBadBrushIndexErr = -30560,
    appearanceBadTextColorIndexErr = -30563,
    appearanceBadCursorIndexErr = -30565,
};

// Callbacks: erase the background of a drawn element; draw a button's label in its content
// rectangle (depth and colour-device flag of the port).
using ThemeEraseProcPtr = void (*)(const Rect* bounds, URefCon eraseData, SInt16 depth,
                                   Boolean isColorDev);
using ThemeEraseUPP = ThemeEraseProcPtr;
using ThemeButtonDrawProcPtr = void (*)(const Rect* bounds, ThemeButtonKind kind,
                                        const ThemeButtonDrawInfo* info, URefCon userData,
                                        SInt16 depth, Boolean isColorDev);
using ThemeButtonDrawUPP = ThemeButtonDrawProcPtr;

struct OpaqueThemeDrawingState;
using ThemeDrawingState = OpaqueThemeDrawingState*;

OSStatus DrawThemeButton(const Rect* inBounds, ThemeButtonKind inKind,
                         const ThemeButtonDrawInfo* inNewInfo,
                         const ThemeButtonDrawInfo* inPrevInfo, ThemeEraseUPP inEraseProc,
                         ThemeButtonDrawUPP inLabelProc, URefCon inUserData);
// Where a button's label goes.
OSStatus GetThemeButtonContentBounds(const Rect* inBounds, ThemeButtonKind inKind,
                                     const ThemeButtonDrawInfo* inDrawInfo, Rect* outBounds);
// A ring just outside the rectangle; without focus the ring is erased to the background.
OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus);
// Frames drawn just outside the rectangle (edit text and list box: 1 pixel; well: 2).
OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeListBoxFrame(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeGenericWell(const Rect* inRect, ThemeDrawState inState, Boolean inFillCenter);
// Frames drawn on the rectangle's own edge.
OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeSecondaryGroup(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemePlacard(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeWindowHeader(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeWindowListViewHeader(const Rect* inRect, ThemeDrawState inState);
// Progress bars (determinate: the part from min to value filled; a range of 0 fills nothing;
// indeterminate: stripes moved by the phase), sliders and scroll bars.
OSStatus DrawThemeTrack(const ThemeTrackDrawInfo* drawInfo, RgnHandle rgnGhost,
                        ThemeEraseUPP eraseProc, URefCon eraseData);
// The thumb of a slider or scroll bar (empty for other tracks).
OSStatus GetThemeTrackThumbRgn(const ThemeTrackDrawInfo* drawInfo, RgnHandle thumbRgn);
OSStatus DrawThemePopupArrow(const Rect* bounds, ThemeArrowOrientation orientation,
                             ThemePopupArrowSize size, ThemeDrawState state,
                             ThemeEraseUPP eraseProc, URefCon eraseData);

OSStatus SetThemePen(ThemeBrush inBrush, SInt16 inDepth, Boolean inIsColorDevice);
OSStatus SetThemeBackground(ThemeBrush inBrush, SInt16 inDepth, Boolean inIsColorDevice);
OSStatus SetThemeTextColor(ThemeTextColor inColor, SInt16 inDepth, Boolean inIsColorDevice);
// The window's content colour (and, when asked, its whole content erased in it and
// invalidated).
OSStatus SetThemeWindowBackground(WindowRef inWindow, ThemeBrush inBrush, Boolean inUpdate);
OSStatus GetThemeBrushAsColor(ThemeBrush inBrush, SInt16 inDepth, Boolean inColorDev,
                              RGBColor* outColor);
OSStatus GetThemeTextColor(ThemeTextColor inColor, SInt16 inDepth, Boolean inColorDev,
                           RGBColor* outColor);
OSStatus ApplyThemeBackground(ThemeBackgroundKind inKind, const Rect* bounds,
                              ThemeDrawState inState, SInt16 inDepth, Boolean inColorDev);

OSStatus GetThemeMetric(ThemeMetric inMetric, SInt32* outMetric);
OSStatus GetThemeFont(ThemeFontID inFontID, ScriptCode inScript, Str255 outFontName,
                      SInt16* outFontSize, Style* outStyle);
OSStatus UseThemeFont(ThemeFontID inFontID, ScriptCode inScript);

// The port's pen, colours, patterns and text settings, saved and put back.
OSStatus GetThemeDrawingState(ThemeDrawingState* outState);
OSStatus SetThemeDrawingState(ThemeDrawingState inState, Boolean inDisposeNow);
OSStatus DisposeThemeDrawingState(ThemeDrawingState inState);
// Pen normal, black on white, white background pattern, text mode srcOr.
OSStatus NormalizeThemeDrawingState();

namespace fv::appearance {

// Theme text from a Pascal string (Mac Roman), in the current port's foreground colour: the
// lines (wrapped at spaces to the box width when asked, and at returns) are drawn from the
// box's top, justified, clipped to the box.
OSStatus DrawTextBox(ConstStr255Param text, ThemeFontID font, ThemeDrawState state, bool wrap,
                     const Rect& box, SInt16 just);
// The text's size: ioBounds.h is the wrap width on entry (when wrapping); on return ioBounds
// holds the width and height, outBaseline the (negative) distance from the bottom line's
// bottom to its baseline.
OSStatus MeasureText(ConstStr255Param text, ThemeFontID font, ThemeDrawState state, bool wrap,
                     Point* ioBounds, SInt16* outBaseline);

} // namespace fv::appearance
