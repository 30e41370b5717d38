// The scanning window's rules that need no window: which controls may be used, where the
// window goes on the screen, the progress of image processing over several steps, the help
// tags, and the multi-crop command's records.
#include "ui/main/window/ControlFlag.h"
#include "ui/main/window/MainWindowBalloons.h"
#include "ui/main/window/MainWindowPlacement.h"
#include "ui/main/window/ProcessingProgress.h"
#include "ui/main/window/SMultiCropCommand.h"

#include <gtest/gtest.h>

#include <set>

namespace {
namespace main_window_rules_test {

// True when at least one bit of the mask is set in that word, so it answers exactly only for a
// one-bit mask. Checks on several bits at once compare the masked word itself, as the tool bar
// checks on word 4 do.
bool On(const ControlFlag& f, int word, uint32_t mask) {
    return (f.w[word] & mask) != 0;
}

// Each call fills a new ControlFlag and returns it by value, so a test can change its inputs, call
// again and still hold the earlier result for comparison.
ControlFlag Tools(const SToolInputs& in) {
    ControlFlag f;
    ComputeAvailableTools(in, &f);
    return f;
}

// The common starting point: a picture, a crop and an enlarged preview, with every other input at
// its default. Tests change a few fields from here, so a lost bit can be traced to the field just
// changed.
SToolInputs WithImage() {
    SToolInputs in;
    in.image = true;
    in.cropEmpty = false;
    in.zoomRatioOne = false;
    return in;
}

TEST(AvailableTools, WithoutAPreviewOnlyTheCropToolIsLeftAndClearNeedsABlankPreview) {
    SToolInputs in;
    const ControlFlag none = Tools(in);
    // The whole low byte is compared, so this also proves that the other seven tool bits are
    // clear.
    EXPECT_EQ(none.w[4] & 0xFF, 0x01u) << "only 'tCrp' of the tool bar";
    EXPECT_FALSE(On(none, 0, 0x2)) << "'Cler'";
    EXPECT_FALSE(On(none, 0, 0x4)) << "'ZomB'";
    EXPECT_TRUE(On(none, 0, 0x1)) << "the image area stays on the flatbed";
    EXPECT_FALSE(On(none, 3, 0x10)) << "the point pickers";

    // There is still no image here: a blank preview with a crop turns on 'Cler' and 'ZomB', while
    // the tool bar byte stays at 0x01.
    in.blank = true;
    in.cropEmpty = false;
    const ControlFlag blank = Tools(in);
    EXPECT_TRUE(On(blank, 0, 0x2));
    EXPECT_TRUE(On(blank, 0, 0x4));
    EXPECT_EQ(blank.w[4] & 0xFF, 0x01u);
}

TEST(AvailableTools, MultiCropSwapsTheMultiCropButtonsAndEmptiesTheToolBar) {
    SToolInputs in = WithImage();
    const ControlFlag single = Tools(in);
    EXPECT_TRUE(On(single, 1, 0x1)) << "'MuCp'";
    EXPECT_FALSE(On(single, 1, 0x2)) << "'RsMc'";
    EXPECT_EQ(single.w[4] & 0xFF, 0xFFu);

    in.multiCrop = true;
    const ControlFlag multi = Tools(in);
    EXPECT_FALSE(On(multi, 1, 0x1));
    EXPECT_TRUE(On(multi, 1, 0x2));
    EXPECT_EQ(multi.w[4] & 0xFF, 0x00u);
    EXPECT_FALSE(On(multi, 0, 0x4)) << "no zoom in multi-crop";
    EXPECT_FALSE(On(multi, 1, 0x4)) << "units";

    // Multi-crop is switched off again first, so the loss of 'MuCp', which was set for the single
    // crop above, comes from the 16-bit input alone.
    in.multiCrop = false;
    in.sixteenBit = true;
    const ControlFlag deep = Tools(in);
    EXPECT_FALSE(On(deep, 1, 0x1));
    EXPECT_FALSE(On(deep, 1, 0x2));
}

TEST(AvailableTools, FilmThumbnailsNeedTwoFramesForZoomAndMultiCrop) {
    struct Case {
        long frames;
        bool zoomAndMulti;
    };
    // One frame is the last count that refuses, two the first that allows, and six shows that more
    // frames change nothing.
    for (const Case c : {Case{1, false}, Case{2, true}, Case{6, true}}) {
        SToolInputs in = WithImage();
        in.film = true;
        in.thumbnailMode = true;
        in.frameCount = c.frames;
        const ControlFlag f = Tools(in);
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(On(f, 0, 0x4), c.zoomAndMulti) << "'ZomB'";
        EXPECT_EQ(On(f, 1, 0x1), c.zoomAndMulti) << "'MuCp'";
        EXPECT_EQ(On(f, 1, 0x2), c.zoomAndMulti) << "'RsMc'";
        // The remaining three bits stay off for every frame count. The mask 0x4 here is in word 4,
        // a different control from the 0x4 of word 0 above.
        EXPECT_FALSE(On(f, 4, 0x4)) << "no zoom tool on thumbnails";
        EXPECT_FALSE(On(f, 4, 0x8)) << "no automatic crop on film";
        EXPECT_FALSE(On(f, 4, 0x100)) << "no rulers on thumbnails";
    }
}

TEST(AvailableTools, BlackAndWhiteLeavesOutTheCorrectionsThatNeedGreyLevels) {
    SToolInputs in = WithImage();
    // The mode number and the colour flag are separate inputs, so a test has to change both
    // together, here and on the way back to colour.
    in.colorMode = 0;
    in.colorModeIsColour = false;
    const ControlFlag f = Tools(in);
    EXPECT_FALSE(On(f, 2, 0x40)) << "'unSh'";
    EXPECT_FALSE(On(f, 2, 0x2)) << "'gerG'";
    EXPECT_FALSE(On(f, 2, 0x20000)) << "'LigH'";
    EXPECT_FALSE(On(f, 3, 0x2)) << "'auTs'";
    EXPECT_FALSE(On(f, 3, 0x40)) << "the grey picker";
    in.colorMode = 3;
    in.colorModeIsColour = true;
    const ControlFlag colour = Tools(in);
    EXPECT_TRUE(On(colour, 2, 0x40));
    EXPECT_TRUE(On(colour, 2, 0x2));
    EXPECT_TRUE(On(colour, 2, 0x20000));
    EXPECT_TRUE(On(colour, 3, 0x2));
}

TEST(AvailableTools, TheMoveToolNeedsAnEnlargedPreview) {
    SToolInputs in = WithImage();
    in.zoomRatioOne = true;
    EXPECT_FALSE(On(Tools(in), 4, 0x2));
    in.zoomRatioOne = false;
    EXPECT_TRUE(On(Tools(in), 4, 0x2));
}

TEST(AvailableTools, SizeFieldsFollowTheOutputItemAndTheScaleLimit) {
    SToolInputs in = WithImage();
    // 300 lies below the base of 1200 and 2400 above it. Only bit 0x100000 goes off at 2400 while
    // 0x10 stays, so the two bits answer to different inputs.
    in.scaleBaseDpi = 1200;
    in.resolution = 300;
    EXPECT_TRUE(On(Tools(in), 1, 0x10));
    EXPECT_TRUE(On(Tools(in), 1, 0x100000));
    in.resolution = 2400;
    EXPECT_FALSE(On(Tools(in), 1, 0x100000)) << "a resolution above the scale base";
    EXPECT_TRUE(On(Tools(in), 1, 0x10));
    // The resolution is still 2400, but 0x10 was just seen set at that value, so its loss comes
    // from the item no longer being free.
    in.freeItem = false;
    const ControlFlag fixed = Tools(in);
    EXPECT_FALSE(On(fixed, 1, 0x10));
    EXPECT_FALSE(On(fixed, 1, 0x8));
    EXPECT_FALSE(On(fixed, 4, 0x100)) << "rulers need a free size";
}

TEST(AvailableTools, EveryBitOfTheTableDrivesItsPanes) {
    // The set catches duplicates: insert reports false for a pane already seen, and the test fails
    // if two rows name the same pane.
    std::set<PaneIDT> panes;
    for (const SControlPane& row : ControlPanes())
        EXPECT_TRUE(panes.insert(row.bit.pane).second) << "one row per pane";
    // Each listed pane must have a row, but further rows in the table are allowed. A failure
    // prints the ID as the hexadecimal codes of its four characters.
    for (PaneIDT id : {'Imge', 'Cler', 'ZomB', 'SScn', 'Scan', 'MuCp', 'RsMc', 'tCrp', 'tMvI',
                       'tZom', 'AuCr', 'SAuC', 'NePo', 'Mirr', 't 90', 't270', 'tRlr', 'Stol'})
        EXPECT_EQ(panes.count(id), 1u) << std::hex << id;
}

// A screen of 1440 x 900 with a 22-pixel menu bar: the usable area starts below it.
constexpr Rect kUsable{22, 0, 900, 1440};

// The arguments after the area are left, top, width and height, then whether the size may be cut,
// then the minimum width and height. The corner is returned and the size comes back through the
// two pointers.
TEST(WindowPlacement, ALargeWindowGoesToTheTopLeftAndIsCutToTheAreaButNotBelowItsMinimum) {
    short w = 0;
    short h = 0;
    Point at = fv::mainwindow::PlaceInUsable(kUsable, 100, 100, 1600, 1000, false, 800, 600, &w,
                                            &h);
    EXPECT_EQ(at.h, 0);
    EXPECT_EQ(at.v, 22);
    EXPECT_EQ(w, 1600) << "moved, not resized";
    // With cutting allowed the size becomes that of the usable area: 1440 wide and 900 - 22 = 878
    // high.
    at = fv::mainwindow::PlaceInUsable(kUsable, 100, 100, 1600, 1000, true, 800, 600, &w, &h);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 878);
    // A minimum larger than the area wins over the cut, so the window may end up larger than the
    // 1440 x 878 available.
    fv::mainwindow::PlaceInUsable(kUsable, 100, 100, 1600, 1000, true, 1500, 950, &w, &h);
    EXPECT_EQ(w, 1500);
    EXPECT_EQ(h, 950);
    // A window that fits stays, only pulled in from the right and bottom edges.
    at = fv::mainwindow::PlaceInUsable(kUsable, 1000, 700, 600, 300, true, 0, 0, &w, &h);
    // 1440 - 600 = 840 and 900 - 300 = 600: the far edges land exactly on the edges of the area.
    EXPECT_EQ(at.h, 840);
    EXPECT_EQ(at.v, 600);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
}

TEST(WindowPlacement, CentringTakesTheMinimumSizeAndFillsAnEmptyRectangle) {
    // 400 x 300 with a minimum width of 500: widened, then centred.
    Rect r = fv::mainwindow::CenterOnUsable(kUsable, Rect{0, 0, 300, 400}, true, 500, 200);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 300);
    // (1440 - 500) / 2 = 470 across; down, (878 - 300) / 2 = 289 is added to the area's top of 22.
    EXPECT_EQ(r.left, 470);
    EXPECT_EQ(r.top, 22 + 289);
    // Empty: 90 % of the width and 95 % of the height.
    r = fv::mainwindow::CenterOnUsable(kUsable, Rect{}, true, 0, 0);
    // 90 % of 1440 is 1296, and 95 % of 878 is 834.1, cut to 834. Centred, that leaves 72 at the
    // left and 22 + 44 / 2 = 44 at the top.
    EXPECT_EQ(r.right - r.left, 1296);
    EXPECT_EQ(r.bottom - r.top, 834);
    EXPECT_EQ(r.left, 72);
    EXPECT_EQ(r.top, 44);
    // Without a window the minimum is not applied.
    r = fv::mainwindow::CenterOnUsable(kUsable, Rect{0, 0, 300, 400}, false, 500, 500);
    EXPECT_EQ(r.right - r.left, 400);
    // A Rect is given as top, left, bottom, right, so this one is 200 wide and 100 high. Only the
    // width is below its minimum, and the right edge moves to 20 + 300 = 320.
    const Rect standard = fv::mainwindow::StandardBoundsWithMinimum(Rect{10, 20, 110, 220}, 300, 50);
    EXPECT_EQ(standard.left, 20) << "the corner stays";
    EXPECT_EQ(standard.top, 10);
    EXPECT_EQ(standard.right, 320) << "widened to the minimum width";
    EXPECT_EQ(standard.bottom, 110) << "already above the minimum height";
}

TEST(ProcessingProgress, TwoStepsShareTheBarHalfAndHalf) {
    // The first number is the step being run, counted from 1, and the second the number of steps.
    SProcessingSteps first{1, 2};
    SProcessingSteps second{2, 2};
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(0, 400, first), 0);
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(200, 400, first), 25);
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(400, 400, first), 50);
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(0, 400, second), 50);
    // The finished first step gives 50, and a quarter of the second step's 50 adds 12.5; the sum
    // is cut to 62, not rounded.
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(100, 400, second), 62);
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(400, 400, second), 100);
    // Three steps of 33: the last ends at 99 (the window then shows 100 itself).
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(9, 9, SProcessingSteps{3, 3}), 99);
    // Five units are reported as done, yet a total or a step count of zero gives 0 percent.
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(5, 0, SProcessingSteps{1, 2}), 0) << "no total";
    EXPECT_EQ(fv::mainwindow::ProcessingPercent(5, 10, SProcessingSteps{1, 0}), 0) << "no steps";
}

TEST(HelpTags, TheTableHasItsSeventyOneRows) {
    const SBalloonTip* table = fv::mainwindow::BalloonTable();
    // This must stop the test on failure, because the rows below are read by position up to index
    // 70.
    ASSERT_EQ(fv::mainwindow::kBalloonCount, 71);
    struct Row {
        int index;
        uint32_t pane;
        int16_t list, item;
    };
    // The first and last rows and four between them are sampled, so a row inserted or removed in
    // the middle shows up as a shift in the later ones.
    for (const Row r : {Row{0, 'PrvB', 16100, 2}, Row{21, 'ThuB', 16102, 12},
                        Row{37, 'arSc', 16103, 9}, Row{48, 'TnCv', 16104, 18},
                        Row{67, 'maAr', 16106, 17}, Row{70, 'LigH', 16106, 27}}) {
        EXPECT_EQ(table[r.index].paneID, r.pane) << r.index;
        EXPECT_EQ(table[r.index].listID, r.list) << r.index;
        EXPECT_EQ(table[r.index].index, r.item) << r.index;
    }
}

TEST(HelpTags, TextsThatDependOnTheWindowsState) {
    struct Case {
        uint32_t pane;
        fv::mainwindow::SBalloonState state;
        bool asIs;
        int16_t list, item;
    };
    // Each state differs from the default one in a single field, so every change of text belongs
    // to that field.
    fv::mainwindow::SBalloonState plain;
    fv::mainwindow::SBalloonState thumbs;
    thumbs.thumbnailMode = true;
    fv::mainwindow::SBalloonState zoomed;
    zoomed.zoomShowsZoomIn = false;
    fv::mainwindow::SBalloonState film;
    film.lightPathFilm = true;
    fv::mainwindow::SBalloonState flatbedTitle;
    flatbedTitle.multiCropTitleIsFlatbed = true;
    fv::mainwindow::SBalloonState section4;
    section4.expandedSection = 'Vie4';
    const Case cases[] = {
        {'ZomB', plain, false, 16100, 6},  {'ZomB', thumbs, false, 16100, 8},
        {'ZomB', zoomed, false, 16100, 7}, {'reDu', plain, false, 16106, 5},
        {'reDu', film, false, 16106, 6},   {'MuCp', flatbedTitle, false, 16103, 10},
        {'MuCp', plain, false, 16103, 14}, {'RsMc', flatbedTitle, false, 16103, 11},
        {'RsMc', plain, false, 16103, 15}, {'vExp', section4, false, 16106, 23},
        {'vExp', plain, true, 0, 0},       {'PrvB', plain, true, 0, 0},
    };
    for (const Case& c : cases) {
        // The tip starts with zeros for list and item. Where the function returns true, meaning
        // the text is to be used as it is, the zeros expected in the table prove that it left the
        // tip alone.
        SBalloonTip tip{c.pane, 0, 0};
        EXPECT_EQ(fv::mainwindow::ChooseBalloonText(&tip, c.state), c.asIs) << std::hex << c.pane;
        EXPECT_EQ(tip.listID, c.list) << std::hex << c.pane;
        EXPECT_EQ(tip.index, c.item) << std::hex << c.pane;
    }
}

TEST(MultiCropCommand, ARecordIsTakenOnlyByItsOwnTagAndSize) {
    // Only the resolution is set by hand; the first check passes because a newly made record
    // already carries its own tag and size.
    SMultiCropMainWindow record;
    record.previewDpi = 75;
    EXPECT_EQ(TakeMultiCropRecord<SMultiCropMainWindow>(&record, kMultiCropFromMainWindow),
              &record);
    EXPECT_EQ(TakeMultiCropRecord<SMultiCropMainWindow>(&record, kMultiCropFromFilm), nullptr);
    // A bare header with the right tag but a stated size of 8. It has to be refused on the size,
    // since there is no full record behind the pointer to read.
    SMultiCropHeader other{kMultiCropFromMainWindow, 8};
    EXPECT_EQ(TakeMultiCropRecord<SMultiCropMainWindow>(&other, kMultiCropFromMainWindow),
              nullptr)
        << "a record of another size under the same tag";
    EXPECT_EQ(TakeMultiCropRecord<SMultiCropMainWindow>(nullptr, kMultiCropFromMainWindow),
              nullptr);
}

} // namespace main_window_rules_test
} // namespace
