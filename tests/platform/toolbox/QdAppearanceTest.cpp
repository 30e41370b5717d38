/*
 * Draws theme controls into an offscreen world and reads single pixels back to check colours,
 * edges and fill lengths; regions, metrics and text sizes are compared as numbers. The fixture
 * paints the canvas grey but leaves the port's back colour white, so an untouched pixel can be
 * told from an erased one. The helpers fill in the button and track records, and a test then
 * changes the fields it cares about before drawing. Rect values run top, left, bottom, right,
 * while At takes the horizontal position first.
 */
#include "QdTestSupport.h"

#include "toolbox/Appearance.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

namespace {

using fv::test::Color;
using fv::test::PStr;

constexpr uint32_t kBackground = 0xEEEEEE;
constexpr uint32_t kFrame = 0x555555;
constexpr uint32_t kFrameDim = 0xAAAAAA;
constexpr uint32_t kAccent = 0x3366CC;

class QdAppearance : public fv::test::OffscreenTest {
protected:
    // The order matters: EraseRect fills with the current back colour, so grey is set before it
    // and white only afterwards. Make takes width then height, which is why 220 comes last in the
    // Rect.
    void SetUp() override {
        Make(220, 120);
        RGBColor bg = Color(kBackground);
        RGBBackColor(&bg);
        Rect all{0, 0, 120, 220};
        EraseRect(&all);
        RGBColor white = Color(0xFFFFFF);
        RGBBackColor(&white);
    }

    // A failed ASSERT here leaves only this helper, not the calling test, which goes on to its own
    // pixel checks.
    void Button(const Rect& r, ThemeButtonKind kind, ThemeDrawState state, ThemeButtonValue value,
                ThemeButtonAdornment adornment = kThemeAdornmentNone) {
        ThemeButtonDrawInfo info{state, value, adornment};
        ASSERT_EQ(DrawThemeButton(&r, kind, &info, nullptr, nullptr, nullptr, 0), noErr);
    }

    // Gives an active, horizontal track with the rest zeroed. Callers needing another state, a
    // vertical bar, a phase or a view size set it on the returned copy.
    ThemeTrackDrawInfo Track(ThemeTrackKind kind, const Rect& bounds, SInt32 min, SInt32 max,
                             SInt32 value) {
        ThemeTrackDrawInfo t{};
        t.kind = kind;
        t.bounds = bounds;
        t.min = min;
        t.max = max;
        t.value = value;
        t.attributes = kThemeTrackHorizontal;
        t.enableState = kThemeTrackActive;
        return t;
    }
};

TEST_F(QdAppearance, PushButtonStatesReadBack) {
    struct Case {
        ThemeDrawState state;
        ThemeButtonAdornment adornment;
        uint32_t face;
        uint32_t frame;
        uint32_t insideFrame; // one pixel in from the top edge
    };
    const Case cases[] = {
        {kThemeStateActive, kThemeAdornmentNone, 0xFFFFFF, kFrame, 0xFFFFFF},
        {kThemeStatePressed, kThemeAdornmentNone, 0xBBBBBB, kFrame, 0xBBBBBB},
        {kThemeStateInactive, kThemeAdornmentNone, 0xF6F6F6, kFrameDim, 0xF6F6F6},
        {kThemeStateActive, kThemeAdornmentDefault, 0xFFFFFF, kAccent, kAccent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The button covers columns 10 to 89 and rows 10 to 29, so row 29 is its bottom edge and
        // column 90 the first one outside.
        Rect r{10, 10, 30, 90};
        Button(r, kThemePushButton, c.state, kThemeButtonOff, c.adornment);
        EXPECT_EQ(At(50, 20), c.face);
        EXPECT_EQ(At(50, 10), c.frame);
        EXPECT_EQ(At(50, 29), c.frame);
        EXPECT_EQ(At(50, 11), c.insideFrame);
        EXPECT_EQ(At(10, 10), kBackground); // rounded corner
        EXPECT_EQ(At(90, 20), kBackground); // nothing outside the bounds
    }
    // The port's colours and pen come back unchanged.
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fv::test::Rgb(fore), 0u);
    Point pen;
    GetPortPenSize(world_, &pen);
    EXPECT_EQ(pen.h, 1);
}

TEST_F(QdAppearance, CheckBoxesAndRadioButtonsShowTheirValue) {
    // Looks at the 8 by 8 pixels in the middle of the 12-pixel box, clear of its frame, and counts
    // those that are not white.
    auto inkInBox = [&](short left) {
        return fv::test::CountPixels(world_, Rect{50, short(left + 2), 58, short(left + 10)},
                                     [](uint32_t c) { return c != 0xFFFFFF; });
    };
    Button(Rect{48, 10, 60, 80}, kThemeCheckBox, kThemeStateActive, kThemeButtonOff);
    Button(Rect{48, 90, 60, 160}, kThemeCheckBox, kThemeStateActive, kThemeButtonOn);
    EXPECT_EQ(inkInBox(10), 0);
    EXPECT_GT(inkInBox(90), 8);
    EXPECT_EQ(At(10, 48), kFrame);      // the 12-pixel box at the left edge
    EXPECT_EQ(At(30, 54), kBackground); // the label area is left alone

    Button(Rect{70, 10, 82, 40}, kThemeRadioButton, kThemeStateActive, kThemeButtonOn);
    Button(Rect{70, 50, 82, 80}, kThemeRadioButton, kThemeStateActive, kThemeButtonOff);
    // The circle is 12 pixels wide from (10, 70), so its centre is at (16, 76); the second one
    // starts 40 pixels further right.
    EXPECT_EQ(At(16, 76), 0x222222u);
    EXPECT_EQ(At(56, 76), 0xFFFFFFu);

    Rect content;
    ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOn, kThemeAdornmentNone};
    Rect bounds{70, 10, 82, 100};
    GetThemeButtonContentBounds(&bounds, kThemeCheckBox, &info, &content);
    // The left edge, the 12-pixel box and a 4-pixel gap: the content starts at 26.
    EXPECT_EQ(content.left, 10 + 12 + 4);
}

TEST_F(QdAppearance, ProgressBarFillsItsShare) {
    struct Case {
        SInt32 min, max, value;
        int filled; // pixels of the 200-pixel interior
    };
    // The bar is 202 pixels wide, with a one-pixel frame at each end. A value of 150 out of 100 is
    // held at the full 200, and an empty range fills nothing instead of dividing by zero. From -50
    // to 50, the value 0 is half way, so 100. In the last case 250000000 * 200 does not fit in 32
    // bits, so the share needs wider arithmetic.
    const Case cases[] = {
        {0, 100, 50, 100}, {0, 100, 0, 0},  {0, 100, 100, 200}, {0, 100, 150, 200},
        {0, 0, 0, 0},      {10, 10, 10, 0}, {-50, 50, 0, 100},  {0, 1000000000, 250000000, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ThemeTrackDrawInfo t =
            Track(kThemeProgressBar, Rect{10, 9, 24, 211}, c.min, c.max, c.value);
        ASSERT_EQ(DrawThemeTrack(&t, nullptr, nullptr, 0), noErr);
        EXPECT_EQ(At(9, 17), kFrame);
        EXPECT_EQ(At(210, 17), kFrame);
        int accent = fv::test::CountPixels(world_, Rect{17, 10, 18, 210},
                                           [](uint32_t px) { return px == kAccent; });
        EXPECT_EQ(accent, c.filled);
    }
    // Inactive bars fill in grey; vertical bars fill from the bottom.
    ThemeTrackDrawInfo t = Track(kThemeProgressBar, Rect{10, 9, 24, 211}, 0, 100, 50);
    t.enableState = kThemeTrackInactive;
    DrawThemeTrack(&t, nullptr, nullptr, 0);
    EXPECT_EQ(At(50, 17), 0x999999u);
    t = Track(kThemeProgressBar, Rect{30, 0, 82, 14}, 0, 100, 50);
    // Without the horizontal flag the bar is vertical. Its interior is rows 31 to 80, 50 in all,
    // so half full means the lower 25, rows 56 to 80: row 80 is filled and row 32 is not.
    t.attributes = 0;
    DrawThemeTrack(&t, nullptr, nullptr, 0);
    EXPECT_EQ(At(7, 80), kAccent);
    EXPECT_EQ(At(7, 32), 0xFFFFFFu);
}

TEST_F(QdAppearance, IndeterminateBarMovesWithItsPhase) {
    ThemeTrackDrawInfo t = Track(kThemeIndeterminateBar, Rect{10, 10, 24, 110}, 0, 100, 0);
    t.trackInfo.progress.phase = 0;
    DrawThemeTrack(&t, nullptr, nullptr, 0);
    std::vector<uint32_t> first;
    for (short h = 11; h < 109; ++h)
        first.push_back(At(h, 17));
    // Some of the interior must be accent and some not, as an evenly coloured bar could not show
    // movement.
    EXPECT_NE(std::count(first.begin(), first.end(), kAccent), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), kAccent), long(first.size()));
    t.trackInfo.progress.phase = 2;
    DrawThemeTrack(&t, nullptr, nullptr, 0);
    int changed = 0;
    for (short h = 11; h < 109; ++h)
        changed += At(h, 17) != first[size_t(h - 11)] ? 1 : 0;
    EXPECT_GT(changed, 0);
}

TEST_F(QdAppearance, SliderAndScrollBarThumbs) {
    RgnHandle thumb = NewRgn();
    // The 11-pixel thumb leaves 100 pixels of travel in a track of 111, so the value 50 of 100
    // puts its left edge at 50.
    ThemeTrackDrawInfo slider = Track(kThemeSlider, Rect{0, 0, 18, 111}, 0, 100, 50);
    GetThemeTrackThumbRgn(&slider, thumb);
    Rect b;
    GetRegionBounds(thumb, &b);
    EXPECT_EQ(b.left, 50);
    EXPECT_EQ(b.right, 61);

    ThemeTrackDrawInfo bar = Track(kThemeScrollBar, Rect{0, 0, 15, 215}, 0, 100, 100);
    // A view of 100 beside a range of 100 makes the thumb half the track: 215 / 2 rounds down to
    // 107. At the maximum value it ends flush with the right edge.
    bar.trackInfo.scrollbar.viewsize = 100;
    GetThemeTrackThumbRgn(&bar, thumb);
    GetRegionBounds(thumb, &b);
    EXPECT_EQ(b.right, 215);
    EXPECT_EQ(b.right - b.left, 107);
    bar.enableState = kThemeTrackNothingToScroll;
    GetThemeTrackThumbRgn(&bar, thumb);
    EXPECT_TRUE(EmptyRgn(thumb));

    ThemeTrackDrawInfo progress = Track(kThemeProgressBar, Rect{0, 0, 15, 215}, 0, 100, 100);
    GetThemeTrackThumbRgn(&progress, thumb);
    EXPECT_TRUE(EmptyRgn(thumb));
    DisposeRgn(thumb);
}

TEST_F(QdAppearance, FramesSitOutsideOrOnTheRectangle) {
    Rect field{20, 20, 40, 100};
    DrawThemeEditTextFrame(&field, kThemeStateActive);
    // The frame lies one pixel outside the field, whose own first column, 20, stays untouched.
    EXPECT_EQ(At(19, 30), kFrame);
    EXPECT_EQ(At(20, 30), kBackground);
    DrawThemeFocusRect(&field, true);
    EXPECT_EQ(At(18, 30), 0x6699DDu);
    EXPECT_EQ(At(19, 30), 0x6699DDu);
    EXPECT_EQ(At(17, 30), kBackground);
    DrawThemeFocusRect(&field, false); // erased to the port's background
    // White, not the canvas grey, because SetUp leaves white as the port's back colour.
    EXPECT_EQ(At(18, 30), 0xFFFFFFu);

    Rect group{60, 20, 100, 120};
    DrawThemePrimaryGroup(&group, kThemeStateActive);
    EXPECT_EQ(At(20, 80), 0xAAAAAAu);
    DrawThemePlacard(&group, kThemeStateActive);
    EXPECT_EQ(At(70, 80), 0xDDDDDDu);
    Rect well{70, 150, 90, 200};
    DrawThemeGenericWell(&well, kThemeStateActive, true);
    EXPECT_EQ(At(148, 80), 0x888888u);
    EXPECT_EQ(At(170, 80), 0xFFFFFFu);
}

TEST_F(QdAppearance, BrushesTextColoursMetricsAndFonts) {
    EXPECT_EQ(SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true), noErr);
    // The theme calls only set port colours, so something has to be drawn to see them: EraseRect
    // shows the background and PaintRect the pen.
    Rect r{0, 0, 4, 4};
    EraseRect(&r);
    EXPECT_EQ(At(1, 1), 0xEEEEEEu);
    EXPECT_EQ(SetThemeBackground(-2, 32, true), appearanceBadBrushIndexErr);
    EXPECT_EQ(SetThemePen(kThemeBrushPrimaryHighlightColor, 32, true), noErr);
    PaintRect(&r);
    EXPECT_EQ(At(1, 1), 0xB5D5FFu);

    RGBColor c;
    EXPECT_EQ(GetThemeTextColor(kThemeTextColorPushButtonInactive, 32, true, &c), noErr);
    EXPECT_EQ(fv::test::Rgb(c), 0x777777u);
    EXPECT_EQ(GetThemeTextColor(kThemeTextColorDialogActive, 32, true, &c), noErr);
    EXPECT_EQ(fv::test::Rgb(c), 0u);
    EXPECT_EQ(SetThemeTextColor(99, 32, true), appearanceBadTextColorIndexErr);

    SInt32 value = 0;
    EXPECT_EQ(GetThemeMetric(kThemeMetricScrollBarWidth, &value), noErr);
    EXPECT_EQ(value, 15);
    EXPECT_EQ(GetThemeMetric(kThemeMetricFocusRectOutset, &value), noErr);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(GetThemeMetric(9999, &value), paramErr);

    Str255 name;
    SInt16 size = 0;
    Style style = 0;
    EXPECT_EQ(GetThemeFont(kThemeSmallEmphasizedSystemFont, smSystemScript, name, &size, &style),
              noErr);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(style, bold);
    UseThemeFont(kThemeSmallSystemFont, smSystemScript);
    EXPECT_EQ(GetPortTextSize(world_), 10);
}

TEST_F(QdAppearance, DrawingStateRoundTrip) {
    ThemeDrawingState state = nullptr;
    RGBColor red = Color(0xFF0000);
    RGBForeColor(&red);
    PenSize(3, 3);
    ASSERT_EQ(GetThemeDrawingState(&state), noErr);
    NormalizeThemeDrawingState();
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fv::test::Rgb(fore), 0u);
    SetThemeDrawingState(state, true);
    GetForeColor(&fore);
    EXPECT_EQ(fv::test::Rgb(fore), 0xFF0000u);
    Point pen;
    GetPortPenSize(world_, &pen);
    EXPECT_EQ(pen.h, 3);
}

TEST_F(QdAppearance, TextBoxesJustifyWrapAndClip) {
    PStr word("Mid");
    Rect box{10, 10, 40, 210};
    fv::appearance::DrawTextBox(word, kThemeSystemFont, kThemeStateActive, false, box, teCenter);
    // Sets the port to the font the test expects the theme to use, so that StringWidth and
    // GetFontInfo below measure with it.
    TextFont(systemFont);
    TextSize(12);
    short width = StringWidth(word);
    // Both start at the wrong ends, so if nothing is drawn the checks below fail.
    int left = 210, right = 0;
    for (short h = 10; h < 210; ++h) {
        for (short v = 10; v < 40; ++v) {
            if (At(h, v) != kBackground) {
                left = std::min<int>(left, h);
                right = std::max<int>(right, h + 1);
            }
        }
    }
    // Half the spare width goes on each side: a word 20 wide would start at 10 + 90 = 100. The
    // tolerance of 2 allows for glyphs that do not fill their advance width.
    int expectedLeft = 10 + (200 - width) / 2;
    EXPECT_NEAR(left, expectedLeft, 2);
    EXPECT_NEAR(right, expectedLeft + width, 2);

    PStr sentence("one two three four five six");
    // A Point holds v first, so this passes a width of 60 to wrap at; the call replaces it with
    // the measured size.
    Point bounds{0, 60};
    SInt16 baseline = 0;
    fv::appearance::MeasureText(sentence, kThemeSystemFont, kThemeStateActive, true, &bounds,
                                &baseline);
    FontInfo info;
    GetFontInfo(&info);
    int lineHeight = info.ascent + info.descent + info.leading;
    EXPECT_GT(bounds.v, 2 * lineHeight);
    EXPECT_EQ(bounds.v % lineHeight, 0);
    EXPECT_LE(bounds.h, 60);
    // The baseline is counted up from the bottom of the text, hence the negative descent.
    EXPECT_EQ(baseline, -info.descent);
    // Without wrapping, the width of 0 passed in sets no limit, and the whole sentence comes back
    // as one line.
    Point single{0, 0};
    fv::appearance::MeasureText(sentence, kThemeSystemFont, kThemeStateActive, false, &single,
                                nullptr);
    EXPECT_EQ(single.v, lineHeight);
    EXPECT_EQ(single.h, StringWidth(sentence));

    // Nothing is drawn outside the box.
    Rect small{60, 10, 70, 40};
    fv::appearance::DrawTextBox(sentence, kThemeSystemFont, kThemeStateActive, true, small,
                                teFlushLeft);
    EXPECT_EQ(fv::test::CountPixels(world_, Rect{70, 0, 120, 220},
                                    [](uint32_t c) { return c != kBackground; }),
              0);
    // Guards the check above, which would also pass if no text were drawn at all.
    EXPECT_GT(fv::test::CountPixels(world_, small, [](uint32_t c) { return c != kBackground; }), 0);
}

} // namespace
