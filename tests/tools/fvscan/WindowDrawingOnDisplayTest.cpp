// fvscan --ui on an X display (Xvfb), played as a user with XTest: what the scanning window and
// its preferences show after the clicks where their drawing once went wrong. Each test reads
// the pixels at the place of the fault, in the window and on the screen.
#include "FvscanOnDisplay.h"

#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using fv::test::WaitFor;
using fv::test::kAdvancedTabH;
using fv::test::kAdvancedTabV;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
using fv::test::kPreviewH;
using fv::test::kPreviewV;

// A help tag's paper (light yellow).
constexpr uint32_t kTagPaper = 0xFFFFC8;
// How long a picture must hold still to be the window's last word: three times the delay
// after which a help tag shows.
constexpr std::chrono::seconds kStill(3);

int Channel(uint32_t p, int c) { return int(p >> (16 - 8 * c) & 0xFF); }

class FvscanWindowDrawingOnDisplay : public fv::test::FvscanOnDisplay {
protected:
    void Open() { ASSERT_NO_FATAL_FAILURE(OpenScanningWindow(out / "scan.tif")); }
    std::vector<uint32_t> Area(int h, int v, int w, int ht) {
        return probe->Pixels(window, h, v, w, ht);
    }
    // The whole window once it has held still for `still`, written for a person to look at.
    std::vector<uint32_t> Still(const std::string& name, std::chrono::seconds still = kStill) {
        std::vector<uint32_t> seen;
        EXPECT_TRUE(Settle([&] { return Area(0, 0, width, height); }, seen,
                           std::chrono::seconds(120), still));
        fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/drawing-" + name + ".png", seen,
                               width, height);
        return seen;
    }
    bool ClickTill(int h, int v, const std::function<bool()>& done) {
        return ClickUntil(x + h, y + v, done, std::chrono::seconds(180), std::chrono::seconds(20));
    }
    void ToAdvanced() {
        const std::vector<uint32_t> simple = Area(kPageH, kPageV, kPageSize, kPageSize);
        ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV, [&] {
            return Area(kPageH, kPageV, kPageSize, kPageSize) != simple;
        }));
        Still("advanced", std::chrono::seconds(1));
    }
    // The viewable windows placed without the window manager (menus and help tags).
    std::vector<uint32_t> Floating() {
        std::vector<uint32_t> out;
        for (uint32_t w : probe->Stacking())
            if (probe->Viewable(w) && probe->OverrideRedirect(w))
                out.push_back(w);
        return out;
    }
    // How many of the screen's pixels in the area are a tag's paper.
    size_t TagPaperOnScreen(int left, int top, int w, int h) {
        const std::vector<uint32_t> screen = probe->Pixels(probe->Root(), left, top, w, h);
        return size_t(std::count(screen.begin(), screen.end(), kTagPaper));
    }

};

} // namespace

// The pointer rests where the user clicked. The control's help tag must not come back over
// the controls below it while the pointer stays: the preferences' "Recommended settings" once
// had its tag laid over "ColorSync profiles" (read through the window as a black bar), and
// Preview its tag below the button after the preview. A tag still comes on a control the
// pointer moves to.
TEST_F(FvscanWindowDrawingOnDisplay, AClickedControlShowsNoHelpTagWhileThePointerStaysOnIt) {
    constexpr int kThresholdSectionH = 624, kThresholdSectionV = 426;
    constexpr int kPrefsH = 693, kPrefsV = 501;
    // In the preferences window: the Color tab, "Recommended settings", the label of
    // "ColorSync profiles" below it (the radio group at 46, 74 of the window, its rows 22
    // apart; the label past the 20-pixel mark), "No color matching" and OK.
    constexpr int kColorTabH = 190, kColorTabV = 22;
    constexpr int kRecommendedH = 52, kRecommendedV = 83;
    constexpr int kColorSyncLabelH = 66, kColorSyncLabelV = 96, kLabelW = 240, kLabelHeight = 18;
    constexpr int kNoMatchingH = 100, kNoMatchingV = 127;
    constexpr int kOkH = 466, kOkV = 395;
    // Below the advanced page's Preview: where its tag would come.
    constexpr int kBelowPreviewH = 600, kBelowPreviewV = 614, kBelowW = 240, kBelowHeight = 26;

    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ToAdvanced());
    auto sections = [&] { return Area(610, 400, 300, 150); };
    std::vector<uint32_t> seen;
    const std::vector<uint32_t> closed = sections();
    ASSERT_TRUE(ClickTill(kThresholdSectionH, kThresholdSectionV,
                          [&] { return sections() != closed; }));
    ASSERT_TRUE(Settle(sections, seen, std::chrono::seconds(60)));
    uint32_t prefs = 0;
    ASSERT_TRUE(ClickTill(kPrefsH, kPrefsV, [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->OverrideRedirect(w) &&
                !probe->Title(w).empty())
                prefs = w;
        return prefs != 0;
    }));
    ASSERT_NE(prefs, 0u) << "no preferences window";
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(probe->Geometry(prefs, &px, &py, &pw, &ph));
    auto panel = [&] { return probe->Pixels(prefs, 20, 44, pw - 40, ph - 100); };
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60)));
    const std::vector<uint32_t> general = panel();
    ASSERT_TRUE(ClickUntil(px + kColorTabH, py + kColorTabV, [&] { return panel() != general; },
                           std::chrono::seconds(60), std::chrono::seconds(20)));
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60)));
    auto colorSyncLabel = [&] {
        return probe->Pixels(prefs, kColorSyncLabelH, kColorSyncLabelV, kLabelW, kLabelHeight);
    };
    const std::vector<uint32_t> labelBefore = colorSyncLabel();
    ASSERT_TRUE(fv::test::Drawn(labelBefore)) << "no label below the first choice";

    probe->Click(px + kRecommendedH, py + kRecommendedV);
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60), kStill));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/drawing-prefs-colour.png",
                           probe->Pixels(prefs, 0, 0, pw, ph), pw, ph);
    EXPECT_EQ(colorSyncLabel(), labelBefore)
        << "something lies over \"ColorSync profiles\" after the click above it";
    EXPECT_TRUE(Floating().empty()) << "a help tag shows on the control just clicked";
    EXPECT_EQ(TagPaperOnScreen(px, py, pw, ph), 0u);

    // The tags work: one comes on the control the pointer moves to, below it.
    probe->MovePointer(px + kNoMatchingH, py + kNoMatchingV);
    EXPECT_TRUE(WaitFor([&] { return TagPaperOnScreen(px, py + kNoMatchingV, pw, 60) > 200; },
                        std::chrono::seconds(30)))
        << "no help tag on \"No color matching\"";

    ASSERT_TRUE(ClickUntil(px + kOkH, py + kOkV, [&] { return !probe->Viewable(prefs); },
                           std::chrono::seconds(60), std::chrono::seconds(20)))
        << "the preferences never closed";

    // A preview: its button is as before once it ends, and nothing lies below it.
    const std::vector<uint32_t> below =
        Area(kBelowPreviewH, kBelowPreviewV, kBelowW, kBelowHeight);
    const std::vector<uint32_t> button = Area(kPreviewH - 30, kPreviewV - 8, 60, 16);
    auto inked = [&] {
        const std::vector<uint32_t> view = Area(14, 53, 200, 200);
        return std::count_if(view.begin(), view.end(), [](uint32_t p) {
                   return std::max({Channel(p, 0), Channel(p, 1), Channel(p, 2)}) -
                              std::min({Channel(p, 0), Channel(p, 1), Channel(p, 2)}) >
                          60;
               }) > 2000;
    };
    ASSERT_TRUE(ClickTill(kPreviewH, kPreviewV, inked)) << "no preview";
    ASSERT_TRUE(WaitFor(
        [&] { return Ended() || Area(kPreviewH - 30, kPreviewV - 8, 60, 16) == button; },
        std::chrono::seconds(180)))
        << "the preview never ended";
    ASSERT_EQ(fvscan->Poll(), -1);
    Still("recommended-preview");
    EXPECT_EQ(Area(kBelowPreviewH, kBelowPreviewV, kBelowW, kBelowHeight), below)
        << "something lies below Preview after the preview";
    EXPECT_TRUE(Floating().empty()) << "a help tag shows on Preview just clicked";
}

// The rulers' small labels leave the mode tabs as they were: the tab titles ("Simple" with
// its descender) keep their place, before and after the rulers are switched on.
TEST_F(FvscanWindowDrawingOnDisplay, TheModeTabsTitlesStayWhereTheyWereWithTheRulersOn) {
    constexpr int kRulersH = 10 + 248 + 12, kRulersV = 8 + 3 + 12;
    // The two tabs, short of the shadow at the right of the current one.
    constexpr int kTabsH = 600, kTabsV = 8, kTabsW = 145, kTabsHeight = 30;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ToAdvanced());
    const std::vector<uint32_t> tabs = Area(kTabsH, kTabsV, kTabsW, kTabsHeight);
    const std::vector<uint32_t> view = Area(14, 53, 100, 100);
    ASSERT_TRUE(ClickTill(kRulersH, kRulersV, [&] { return Area(14, 53, 100, 100) != view; }))
        << "the rulers never came";
    Still("rulers");
    EXPECT_EQ(Area(kTabsH, kTabsV, kTabsW, kTabsHeight), tabs)
        << "the tabs are drawn otherwise with the rulers on";
    // A full drawing of the window, as after the simple page and back.
    const std::vector<uint32_t> advanced = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(fv::test::kSimpleTabH, fv::test::kSimpleTabV, [&] {
        return Area(kPageH, kPageV, kPageSize, kPageSize) != advanced;
    }));
    std::vector<uint32_t> simple;
    ASSERT_TRUE(Settle([&] { return Area(kPageH, kPageV, kPageSize, kPageSize); }, simple,
                       std::chrono::seconds(60)));
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV, [&] {
        return Area(kPageH, kPageV, kPageSize, kPageSize) != simple;
    }));
    Still("rulers-again", std::chrono::seconds(1));
    EXPECT_EQ(Area(kTabsH, kTabsV, kTabsW, kTabsHeight), tabs)
        << "the tabs are drawn otherwise after the pages were switched with the rulers on";
}

// The status line names the source chosen on the simple page at once, before any preview:
// after a preview of the glass, positive film is chosen, the user lets the preview go, and the
// status line's first field reads the film's name ("Color positive film", longer than
// "Flatbed") while the window turns to film.
TEST_F(FvscanWindowDrawingOnDisplay, TheStatusLineNamesTheFilmChosenOnTheSimplePage) {
    // The simple page's Preview, its image-source pop-up, and "Color Positive Film" in the
    // pop-up's open menu.
    constexpr int kSimplePreviewH = 689, kSimplePreviewV = 528;
    constexpr int kSourceH = 764, kSourceV = 85;
    constexpr int kPositiveItemH = 696, kPositiveItemV = 185;
    // The tool bar, which shows the film's tools once the window has turned to film.
    constexpr int kToolsW = 350, kToolsHeight = 40;
    // The status line's source field.
    constexpr int kStatusH = 10, kStatusV = 612, kStatusW = 150, kStatusHeight = 16;
    const fv::test::ScopedEnv adapter{"FV_EMULATOR_ADAPTER", "attached"};
    ASSERT_NO_FATAL_FAILURE(Open());
    auto status = [&] { return Area(kStatusH, kStatusV, kStatusW, kStatusHeight); };
    // The rightmost column of the field with dark ink, -1 without any.
    auto inkEnd = [&](const std::vector<uint32_t>& field) {
        int end = -1;
        for (size_t i = 0; i < field.size(); ++i)
            if (Channel(field[i], 1) < 0x80)
                end = std::max(end, int(i % size_t(kStatusW)));
        return end;
    };
    const std::vector<uint32_t> flatbed = status();
    ASSERT_GT(inkEnd(flatbed), 0) << "the status line names no source";

    const std::vector<uint32_t> view = Area(14, 53, 200, 200);
    const std::vector<uint32_t> button = Area(kSimplePreviewH - 30, kSimplePreviewV - 8, 60, 16);
    auto buttonNow = [&] { return Area(kSimplePreviewH - 30, kSimplePreviewV - 8, 60, 16); };
    ASSERT_TRUE(ClickTill(kSimplePreviewH, kSimplePreviewV,
                          [&] { return Area(14, 53, 200, 200) != view; }))
        << "no preview";
    // The button is dimmed while the source works and is as before once the preview ended.
    ASSERT_TRUE(WaitFor([&] { return Ended() || buttonNow() != button; },
                        std::chrono::seconds(120)));
    ASSERT_TRUE(WaitFor([&] { return Ended() || buttonNow() == button; },
                        std::chrono::seconds(180)))
        << "the preview never ended";
    Still("flatbed-preview", std::chrono::seconds(1));
    ASSERT_EQ(status(), flatbed);

    const std::vector<uint32_t> flatbedTools = Area(0, 0, kToolsW, kToolsHeight);
    auto confirm = [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->OverrideRedirect(w))
                return true;
        return false;
    };
    auto turned = [&] { return Area(0, 0, kToolsW, kToolsHeight) != flatbedTools; };
    // The menu opens on a click and the film is chosen with a second; the question whether
    // the preview may go is answered with Return (its default, OK). A user whose click went
    // unseen clicks again.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended() || turned())
                return true;
            if (confirm()) {
                probe->Type("Return");
                WaitFor([&] { return !confirm(); }, std::chrono::seconds(10));
            } else if (Floating().empty()) {
                probe->Click(x + kSourceH, y + kSourceV);
                WaitFor([&] { return !Floating().empty(); }, std::chrono::seconds(10));
            } else {
                probe->Click(x + kPositiveItemH, y + kPositiveItemV);
                WaitFor([&] { return Floating().empty(); }, std::chrono::seconds(10));
                WaitFor([&] { return confirm() || turned(); }, std::chrono::seconds(60));
            }
            return false;
        },
        std::chrono::seconds(240)))
        << "the window never turned to film";
    ASSERT_EQ(fvscan->Poll(), -1);
    Still("film-chosen", std::chrono::seconds(1));
    const std::vector<uint32_t> film = status();
    EXPECT_NE(film, flatbed) << "the status line still names the glass";
    EXPECT_GT(inkEnd(film), inkEnd(flatbed) + 40)
        << "the status line's source is not the film's longer name";
}

// The film window of a scan without the full window: each frame's check box and number sit
// on the frame's own light grey (the list's darker grey once showed in a box around them, and
// white around the focused frame's), and the hint below the frames on the window's
// background (it once sat on a white box). The frames' check boxes lie centred 28 pixels
// above each frame's bottom; the layout's hint runs 400 pixels from the window's left edge
// (10 in) at 480 down, its text ending well before its right end.
TEST_F(FvscanWindowDrawingOnDisplay, TheFilmWindowsLabelsSitOnTheirOwnBackground) {
    constexpr uint32_t kFrameGrey = 0xDDDDDD, kWindowGrey = 0xEEEEEE;
    const fv::test::ScopedEnv adapter{"FV_EMULATOR_ADAPTER", "attached"};
    ASSERT_TRUE(
        Start({"--ui", "--source", "negative", "--resolution", "75", "-o", out / "frame.tif"}));
    window = WaitForWindow("Quelmora 7100K - Film", std::chrono::seconds(240));
    ASSERT_NE(window, 0u) << "no film window; fvscan ended with " << fvscan->Poll();
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto othersShown = [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->Title(w).empty())
                return true;
        return false;
    };
    std::vector<uint32_t> seen;
    ASSERT_TRUE(Settle([&] { return Area(0, 0, width, height); }, seen, std::chrono::seconds(180),
                       std::chrono::seconds(2), [&](const std::vector<uint32_t>& now) {
                           return fv::test::Drawn(now) && !othersShown();
                       }));
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/drawing-film-window.png", seen, width,
                           height);
    const int hintTop = height - 42;

    // The hint's row past its text, up to the caption's right end: the window's grey.
    const std::vector<uint32_t> hintEnd = Area(10 + 360, hintTop + 2, 40, 16);
    EXPECT_EQ(size_t(std::count(hintEnd.begin(), hintEnd.end(), kWindowGrey)), hintEnd.size())
        << "the hint sits on a box of another colour";

    // The check box of the first frame of each row (the focused one among them).
    int boxes = 0;
    for (int v = 0; v < hintTop - 20; ++v) {
        const std::vector<uint32_t> row = Area(0, v, width, 1);
        // A check box's mark: a run of at least 10 white pixels framed in dark.
        for (int h = 1; h + 12 < width; ++h) {
            if (!(Channel(row[size_t(h) - 1], 1) < 0x60 && row[size_t(h)] == 0xFFFFFF &&
                  row[size_t(h) + 9] == 0xFFFFFF))
                continue;
            // The mark's middle row past the number, inside the check box's bounds (38
            // pixels from the mark's left edge): the frame's grey.
            const std::vector<uint32_t> right = Area(h + 31, v + 4, 4, 1);
            EXPECT_EQ(size_t(std::count(right.begin(), right.end(), kFrameGrey)), right.size())
                << "right of the number at " << h << ", " << v;
            ++boxes;
            v += 20;
            break;
        }
    }
    EXPECT_GE(boxes, 2) << "no check boxes found on the frames";

    // "Check all frames" (its box 10 pixels in, 32 above the hint) checked and unchecked
    // again: its title reads as before, not darker for being drawn over itself.
    const int checkAllH = 10 + 6, checkAllV = hintTop - 24 + 11;
    auto title = [&] { return Area(checkAllH + 12, checkAllV - 8, 120, 16); };
    const std::vector<uint32_t> titleBefore = title();
    const std::vector<uint32_t> boxBefore = Area(checkAllH - 6, checkAllV - 6, 12, 12);
    for (int click = 0; click < 2; ++click) {
        const std::vector<uint32_t> box = Area(checkAllH - 6, checkAllV - 6, 12, 12);
        ASSERT_TRUE(ClickTill(checkAllH, checkAllV, [&] {
            return Area(checkAllH - 6, checkAllV - 6, 12, 12) != box;
        })) << "the check box never changed";
    }
    Still("film-window-checked-twice", std::chrono::seconds(1));
    ASSERT_EQ(Area(checkAllH - 6, checkAllV - 6, 12, 12), boxBefore);
    EXPECT_EQ(title(), titleBefore) << "the title of \"Check all frames\" reads otherwise";
}
