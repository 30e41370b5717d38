// The advanced page hosted alone: the sections and their visibility, the panel's item tree,
// the source, colour-mode, paper and film settings with their confirmations, resolutions,
// data sizes, units and scale.
#include "PageFixture.h"

#include "classlib/LControl.h"
#include "classlib/LPopupButton.h"
#include "core/twain/CCapRange.h"
#include "pipeline/image/CImage.h"
#include "ui/advanced/main/AdvItemTables.h"
#include "ui/framework/UUIKeyFilters.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <cstring>
#include <set>

namespace {

using fv::test::PageFixture;

// Adds nothing to the fixture. It gives these tests a suite name of their own, while JapanesePage
// derives from the same fixture with another language.
class AdvancedPage : public PageFixture {};

// --- Sections -------------------------------------------------------------------------------

TEST_F(AdvancedPage, TheSectionMaskFollowsLightPathModeSettingAndFilm) {
    struct Case {
        uint32_t light, setting, mode, film;
        // A set bit means the section is shown. Bits 7 and 8, 'Vie5' and 'Vie3', are the film
        // sections, so the flatbed can reach 0x07F at most.
        uint32_t mask; // bits 0-8: Vie6 Vie7 Vie8 Vie9 Vi10 Vi11 Vi12 Vie5 Vie3
    };
    // Device-type feature 6 is present in the device resource the framework ships.
    const bool feature6 = CScanner::GetDeviceType(kDeviceTypeHighQualityFilm) != 0;
    const uint32_t vie3 = feature6 ? 0x100 : 0;
    // The masks are written as what is taken away. Colour-managed flatbed loses 0x51, which is
    // bits 0, 4 and 6: 'Vie6', 'Vi10' and 'Vi12'. Colour film starts from 0x7F, loses 0x04 to give
    // 0x7B, gains 0x80 to give 0xFB, and becomes 0x1FB when feature 6 is present.
    const Case cases[] = {
        {0, 0, 3, 0, 0x07F},               // flatbed colour: everything but the film sections
        {0, 0, 0, 0, 0x010 & 0},           // flatbed black and white: all nine hidden
        {0, 1, 3, 0, 0x07F & ~0x51u},      // colour-managed: tone, balance and backlight go
        {0, 0, 1, 0, 0x07F & ~0x10u},      // gray: no colour balance
        {1, 0, 3, 0, (0x07F & ~0x04u) | 0x80 | vie3}, // film colour: no sharpness section
        {1, 0, 3, 2, (0x07F & ~0x0Cu) | 0x80 | vie3}, // monochrome film: no dust section either
        {1, 0, 3, 3, (0x07F & ~0x0Cu) | 0x80 | vie3}, // monochrome positive alike
        {0, 0, 3, 3, 0x07F},                          // a film type means nothing on the flatbed
        {1, 0, 1, 1, (0x07F & ~0x14u) | 0x80},        // film gray: no infrared section
    };
    // Each case writes all four settings, so no case depends on what an earlier one left behind.
    for (const Case& c : cases) {
        Put(ICAP_LIGHTPATH, c.light);
        Put(kCapColorSetting, c.setting);
        Put(kCapColorMode, c.mode);
        Put(kCapFilmType, c.film);
        EXPECT_EQ(CPageAdvanced::CalcSectionMask() & 0x1FF, c.mask)
            << c.light << " " << c.setting << " " << c.mode << " " << c.film;
        // A 32-bit mask has 23 bits above bit 8, and 0x7FFFFF is all of them. 'Vie4' is not among
        // the nine masked sections, and the next test finds it visible even when those nine bits
        // are clear.
        EXPECT_EQ(CPageAdvanced::CalcSectionMask() >> 9, 0x7FFFFFu) << "bits above 8 stay set";
    }
}

TEST_F(AdvancedPage, BlackAndWhiteOnTheFlatbedLeavesOnlyUnmaskedSectionsWithoutTheirLine) {
    Put(ICAP_LIGHTPATH, 0);
    Put(kCapColorMode, kColor8Mode);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(page_->GetSections().size(), 10u);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    // The ids are collected in the order of GetSections, so the comparisons below check the order
    // of the sections as well as which ones are visible.
    auto visible = [&] {
        std::vector<PaneIDT> ids;
        for (LView* s : page_->GetSections())
            if (s->IsVisibleSelf())
                ids.push_back(s->GetPaneID());
        return ids;
    };
    // The flatbed colour mask 0x07F shows seven sections, and 'Vie4' joins them without a bit of
    // its own. The film sections are the two of the ten that are missing.
    EXPECT_EQ(visible(), (std::vector<PaneIDT>{'Vie6', 'Vie7', 'Vie8', 'Vie9', 'Vi10', 'Vi11',
                                                'Vi12', 'Vie4'}));
    // 'Vie4' is the last section and holds the line 'Sepa'. The line shows while other sections
    // are visible and is hidden when 'Vie4' stands alone.
    LView* last = page_->GetSections().back();
    ASSERT_EQ(last->GetPaneID(), PaneIDT('Vie4'));
    LPane* line = last->FindPaneByID('Sepa');
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsVisibleSelf());

    Put(kCapColorMode, kBlackWhiteMode);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    EXPECT_EQ(visible(), std::vector<PaneIDT>{'Vie4'});
    EXPECT_FALSE(line->IsVisibleSelf());
    // The one section left is stacked at the container's top.
    Rect container{}, section{};
    // Both frames are taken in port coordinates, so their tops compare directly although the
    // section lies inside the container.
    window_->FindPaneByID('imaP')->CalcPortFrameRect(container);
    last->CalcPortFrameRect(section);
    EXPECT_EQ(section.top, container.top);

    Put(kCapColorMode, kGray8Mode);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    EXPECT_TRUE(line->IsVisibleSelf());
    EXPECT_TRUE(page_->GetSections()[1]->IsVisibleSelf()); // 'Vie7'
}

TEST_F(AdvancedPage, SectionsStackByTheirHeightsAndToggleBack) {
    ASSERT_NE(Open(), nullptr);
    // The message lays the sections out once before anything is measured. Without it the first
    // heights and tops would not be those of the stacked page.
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    const auto& sections = page_->GetSections();
    LView* first = sections[0];
    LView* second = sections[1];
    SDimension16 collapsed{};
    first->GetFrameSize(collapsed);
    Rect a{}, b{};
    second->CalcPortFrameRect(b);
    const SInt16 secondTop = b.top;
    // Expanding the first section grows it to its inner view and pushes the rest down.
    page_->ListenToMessage('Vie6', nullptr);
    SDimension16 expanded{};
    first->GetFrameSize(expanded);
    EXPECT_EQ(expanded.height, 132);
    EXPECT_LT(collapsed.height, expanded.height);
    second->CalcPortFrameRect(b);
    // The second section moves down by exactly the height the first one gained. If the first grew
    // from 20 to 132, the second would move by 112.
    EXPECT_EQ(b.top, secondTop + expanded.height - collapsed.height);
    // The user constant of the expanded section equals its full height.
    EXPECT_EQ(first->GetUserCon(), 132);
    // Toggled again: the earlier height and place come back.
    page_->ListenToMessage('Vie6', nullptr);
    first->GetFrameSize(expanded);
    EXPECT_EQ(expanded.height, collapsed.height);
    second->CalcPortFrameRect(b);
    EXPECT_EQ(b.top, secondTop);
    // An unchanged mask moves nothing.
    first->CalcPortFrameRect(a);
    // The section is pushed 5 pixels out of place on purpose. A new layout would put it back, so
    // finding the 5 pixels still there shows that the message did nothing for an unchanged mask.
    first->MoveBy(0, 5, false);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    Rect moved{};
    first->CalcPortFrameRect(moved);
    EXPECT_EQ(moved.top, a.top + 5);
}

TEST_F(AdvancedPage, ExpandedSectionsTallerThanTheContainerScrollToTheirLastLine) {
    ASSERT_NE(Open(), nullptr);
    page_->HandleMessage(kMsgShowHideSections, 0, 0);
    LView* container = dynamic_cast<LView*>(window_->FindPaneByID('imaP'));
    ASSERT_NE(container, nullptr);
    Rect box{};
    container->CalcPortFrameRect(box);
    // Collapsed, everything fits: no bar shows.
    if (LPane* early = container->FindPaneByID(CPageAdvanced::kSectionScrollBar)) {
        EXPECT_FALSE(early->IsVisible());
    }
    std::vector<LView*> shown;
    for (LView* section : page_->GetSections()) {
        if (!section->IsVisibleSelf())
            continue;
        // OnExpandView sets the state directly, 1 for expanded and 0 for collapsed, where the
        // section's own message toggles it. Hidden sections are skipped because they take no room
        // in the stack.
        page_->OnExpandView(section, 1);
        shown.push_back(section);
    }
    ASSERT_GE(shown.size(), 2u);
    SInt32 total = 0;
    for (LView* section : shown) {
        SDimension16 size{};
        section->GetFrameSize(size);
        total += size.height;
    }
    // The rest of the test means something only if the sections overflow the box, so it stops here
    // when they fit.
    ASSERT_GT(total, box.bottom - box.top) << "the test needs sections taller than the box";
    auto* bar = dynamic_cast<LControl*>(container->FindPaneByID(CPageAdvanced::kSectionScrollBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    // The bar's range is the overflow. With sections 700 high in a box of 500 the maximum is 200;
    // scrolled there, the first section starts 200 above the box and the last one ends at its
    // bottom.
    EXPECT_EQ(bar->GetMaxValue(), total - (box.bottom - box.top));

    // Scrolled to the end, the last section's bottom meets the box's bottom.
    bar->SetValue(bar->GetMaxValue());
    Rect first{}, last{};
    shown.front()->CalcPortFrameRect(first);
    shown.back()->CalcPortFrameRect(last);
    EXPECT_EQ(last.bottom, box.bottom);
    EXPECT_EQ(first.top, box.top - bar->GetMaxValue());

    // Collapsed again, the sections start at the top and the bar goes.
    for (LView* section : shown)
        page_->OnExpandView(section, 0);
    // The bar stood at its maximum when the sections collapsed. The first section is back at the
    // top only if the scroll offset was dropped along with the bar.
    shown.front()->CalcPortFrameRect(first);
    EXPECT_EQ(first.top, box.top);
    EXPECT_FALSE(bar->IsVisible());
}

TEST_F(AdvancedPage, ToneWindowsWithoutTheirClassesAreLeftUnopened) {
    ASSERT_NE(Open(), nullptr);
    // The page hands its tone windows to the host even when none could be made, so the host gets
    // an array of null entries and whoever uses them must expect null.
    EXPECT_TRUE(host_.toneWindowsSet);
    for (LWindow* w : host_.toneWindows)
        EXPECT_EQ(w, nullptr);
    page_->ListenToMessage('TnBW', nullptr); // nothing to show: no failure
    EXPECT_EQ(host_.kept[0]->GetPaneID(), PaneIDT('Vie3'));
    EXPECT_EQ(host_.kept[2]->GetPaneID(), PaneIDT('Vie5'));
}

// --- The item tree --------------------------------------------------------------------------

class JapanesePage : public PageFixture {
    // The language is the only difference from AdvancedPage, so the other paper count and purpose
    // row come from this flag alone.
    void Configure() override { host_.japanese = true; }
};

// The print-size numbers the panel's purpose leaves out, by layout.
void ExpectPrintSizesLeftOut(CPurposeItem* purpose, std::set<uint32_t> leftOut) {
    ASSERT_NE(purpose, nullptr);
    EXPECT_EQ(purpose->GetItemID(), CAdvMain::kAdvPurposeID);
    const auto* items = purpose->GetSubItems();
    ASSERT_NE(items, nullptr);
    bool free = false;
    for (CSimItem* item : *items) {
        // The low 24 bits of an item id are its print-size number, and the top byte is dropped.
        // The free size 0x4B000001, used further down, gives number 1, which must be present in
        // both languages.
        const uint32_t number = item->GetItemID() & 0xFFFFFF;
        EXPECT_EQ(leftOut.count(number), 0u) << std::hex << item->GetItemID();
        free = free || number == 1;
    }
    EXPECT_TRUE(free);
}

TEST_F(AdvancedPage, OtherLanguagesUseTwelvePapersAndTheirOwnPurposeRow) {
    ASSERT_NE(Open(), nullptr);
    // The two lists run in parallel: entry i of one is the size id and entry i of the other its
    // dimensions. Their counts must therefore stay equal.
    EXPECT_EQ(Panel().GetSupportedSizeItems().GetCount(), 12);
    EXPECT_EQ(Panel().GetPaperSizeItems().GetCount(), 12);
    ExpectPrintSizesLeftOut(Panel().ReturnAdvPurposeSizeItem(), {4, 8, 32});
    // The output-size pop-up lists the purpose's sizes.
    auto* popup = dynamic_cast<LPopupButton*>(page_->FindPaneByID('SOSz'));
    EXPECT_EQ(long(CountMenuItems(popup->GetMacMenuH())),
              Panel().ReturnAdvPurposeSizeItem()->GetSubItemCount());
}

TEST_F(JapanesePage, JapaneseUsesFifteenPapersAndItsOwnPurposeRow) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Panel().GetSupportedSizeItems().GetCount(), 15);
    EXPECT_EQ(Panel().GetPaperSizeItems().GetCount(), 15);
    ExpectPrintSizesLeftOut(Panel().ReturnAdvPurposeSizeItem(), {16, 1024});
}

// --- Colour mode ----------------------------------------------------------------------------

TEST_F(AdvancedPage, ColourSettingIsSavedAndRestoredAcrossModeClasses) {
    // High-bit output puts the 16-bit modes into the list. The last step of this test needs
    // kColor16Mode to be there.
    Put(kCapApplyHighBits, 1);
    Put(kCapColorMode, kColor8Mode);
    Put(kCapColorSetting, 2);
    Put(kCapSavedGrayColorSetting, 1);
    ASSERT_NE(Open(), nullptr);
    const auto& modes = Panel().GetColorModeItems();
    // The panel takes the 1-based position in the pop-up, passed by pointer, not the mode itself.
    // GetIndex gives 0 for a mode that is not listed, and the assertion catches that before the
    // message is sent.
    auto select = [&](EColorMode m) {
        const long position = modes.GetIndex(m);
        ASSERT_GT(position, 0);
        Panel().ListenToMessage(CAdvMain::msg_ColorMode, &const_cast<long&>(position));
    };
    // The 7 is a marker: its disappearance after the change to gray shows that the threshold was
    // reset.
    Put(ICAP_THRESHOLD, 7);
    select(kGray8Mode);
    // Leaving colour stores its setting 2 in the colour slot, and gray then loads 1 from its own
    // slot. Black and white uses 0 and must not overwrite the colour slot, or the return to colour
    // below would not find 2.
    EXPECT_EQ(Get(kCapSavedColorSetting), 2u);
    EXPECT_EQ(Get(kCapColorSetting), 1u) << "gray takes the gray colour setting";
    EXPECT_NE(Get(ICAP_THRESHOLD), 7u) << "a new mode class resets the threshold";
    select(kBlackWhiteMode);
    EXPECT_EQ(Get(kCapColorSetting), 0u);
    select(kColor8Mode);
    EXPECT_EQ(Get(kCapColorSetting), 2u) << "colour comes back with its setting";
    EXPECT_EQ(ValueOf('aCMd'), modes.GetIndex(kColor8Mode));
    // Within one class nothing but the mode changes.
    Put(ICAP_THRESHOLD, 9);
    select(kColor16Mode);
    EXPECT_EQ(Get(kCapColorMode), uint32_t(kColor16Mode));
    EXPECT_EQ(Get(ICAP_THRESHOLD), 9u);
    EXPECT_EQ(Get(kCapColorSetting), 2u);
}

TEST_F(AdvancedPage, WithoutSixteenBitOutputModesFallBackToEightBits) {
    Put(kCapApplyHighBits, 1);
    Put(kCapColorMode, kColor16Mode);
    ASSERT_NE(Open(), nullptr);
    // The page opens with a 16-bit mode selected, and only then is high-bit output taken away. The
    // menu has to be rebuilt and the current mode moved to one that is still listed.
    Put(kCapApplyHighBits, 0);
    Panel().DoAdjustColorMenu(true);
    EXPECT_EQ(Get(kCapColorMode), uint32_t(kColor8Mode));
    EXPECT_EQ(Panel().GetColorModeItems().GetCount(), 3); // 0, 1, 3
    auto* popup = dynamic_cast<LPopupButton*>(page_->FindPaneByID('aCMd'));
    EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), 3);
    // The pop-up value is a position. With modes 0, 1 and 3 listed, kColor8Mode is the third item.
    EXPECT_EQ(popup->GetValue(), 3);

    // A remembered 16-bit film mode comes back as its 8-bit mode.
    Put(kCapColorFilmColorMode, kColor16Mode);
    Put(kCapMonoFilmColorMode, kGray16Mode);
    Put(ICAP_LIGHTPATH, 1);
    Put(kCapFilmType, 0);
    Panel().DoAdjustColorMenu(false);
    Panel().SetResolutionType(0, 0);
    EXPECT_EQ(Get(kCapColorMode), uint32_t(kColor8Mode));
    EXPECT_EQ(Get(kCapFlatbedColorMode), uint32_t(kColor8Mode)) << "the flatbed's mode kept";
    Put(kCapFilmType, 2);
    // Film type 2 uses the mode remembered for monochrome film and type 0 the one for colour film.
    // Both were stored as 16-bit modes and come back reduced: kGray16Mode as kGray8Mode here.
    Panel().SetResolutionType(1, 0);
    EXPECT_EQ(Get(kCapColorMode), uint32_t(kGray8Mode));
}

// --- Confirmations --------------------------------------------------------------------------

TEST_F(AdvancedPage, DeclinedConfirmationsLeaveSettingsAndPutThePopupBack) {
    Put(ICAP_LIGHTPATH, 0);
    Put(ICAP_SUPPORTEDSIZES, 0);
    ASSERT_NE(Open(), nullptr);
    // With an image held, a change of source or paper asks first. The lamp test further down holds
    // none, and its source change goes straight to the lamp.
    host_.holdsImage = true;
    // Alerts are not on screen: a confirmation answers No.
    long film = 2;
    scanner_.switches.clear();
    // The last shown code outlives the call that set it. Clearing it first ties the code checked
    // below to this action.
    fv::messages::ResetLastShownCode();
    // As the user chooses it: the pop-up broadcasts to the panel.
    dynamic_cast<LControl*>(page_->FindPaneByID('aIms'))->SetValue(2);
    EXPECT_EQ(fv::messages::LastShownCode(), kConfirmSourceChange);
    EXPECT_EQ(Get(ICAP_LIGHTPATH), 0u);
    EXPECT_EQ(ValueOf('aIms'), 1);
    EXPECT_TRUE(scanner_.switches.empty()) << "no lamp switch after No";

    // The position is looked up by size id, because the message carries a position and the paper
    // list differs between languages.
    const long a4 = Panel().GetSupportedSizeItems().GetIndex(1ul);
    long paper = a4;
    Panel().ListenToMessage(CAdvMain::msg_PaperSize, &paper);
    EXPECT_EQ(fv::messages::LastShownCode(), kConfirmPaperSize);
    EXPECT_EQ(Get(ICAP_SUPPORTEDSIZES), 0u);
    EXPECT_EQ(ValueOf('aPSz'), Panel().GetSupportedSizeItems().GetIndex(0ul));

    // Yes: the source switches the lamp to the film adapter.
    {
        // While this object lives, confirmations are answered Yes. The inner block ends that at
        // its brace, so later questions get No again.
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    }
    EXPECT_EQ(Get(ICAP_LIGHTPATH), 1u);
    // One entry means that only the confirmed change reached the scanner. It is a real switch of
    // the lamp, not a check, and it is followed by one warm-up.
    ASSERT_EQ(scanner_.switches.size(), 1u);
    EXPECT_TRUE(scanner_.switches[0].film);
    EXPECT_FALSE(scanner_.switches[0].checkOnly);
    EXPECT_EQ(scanner_.warmUps, 1);
    EXPECT_EQ(ValueOf('aIms'), 2);
    // The pop-ups list what film offers, and the captions say what they show.
    auto* resolutions = dynamic_cast<LPopupButton*>(page_->FindPaneByID('aRes'));
    EXPECT_EQ(CountMenuItems(resolutions->GetMacMenuH()), 6);
    EXPECT_EQ(TextOf('aRes'), std::to_string(Get(ICAP_XRESOLUTION)));
    EXPECT_EQ(TextOf('stCM'), TextOf('aCMd'));

    // On film, zoomed in with a preview: a new film type asks -20063; No keeps the type.
    host_.zoomed = true;
    // The film question depends on this state: zoomed in, with the thumbnail view off.
    Put(kCapThumbnailView, 0);
    long positive = 3;
    fv::messages::ResetLastShownCode();
    Panel().ListenToMessage(CAdvMain::msg_ImageSource, &positive);
    EXPECT_EQ(fv::messages::LastShownCode(), kConfirmFilmType);
    // Pop-up position 1 is the flatbed, 2 is film type 0 and 3 is film type 1. After No, the type,
    // the negative flag and the pop-up must all still show position 2.
    EXPECT_EQ(Get(kCapFilmType), 0u);
    EXPECT_EQ(Get(kCapNegativeFilm), 1u);
    EXPECT_EQ(ValueOf('aIms'), 2);
    EXPECT_EQ(host_.zoomPreviews, 0);
    {
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &positive);
    }
    EXPECT_EQ(Get(kCapFilmType), 1u);
    EXPECT_EQ(Get(kCapNegativeFilm), 0u);
    // Yes asks the host for one new zoomed preview; No had asked for none.
    EXPECT_EQ(host_.zoomPreviews, 1);
    ASSERT_EQ(scanner_.switches.size(), 2u);
    EXPECT_EQ(scanner_.switches[1].filmType, 1u);
    EXPECT_TRUE(scanner_.switches[1].checkOnly) << "a film type only checks the adapter";
    EXPECT_EQ(Panel().GetResolutionItems().GetCount(), 6) << "the film resolutions";
}

TEST_F(AdvancedPage, ALampThatFailsEndsTheSourceSwitch) {
    ASSERT_NE(Open(), nullptr);
    // The exit flag is static and outlives the test. It is cleared before the call so that a set
    // flag comes from this failure, and again at the end so that it does not reach other tests.
    CIop::sExitDriverFlag = false;
    scanner_.lampResult = -20024;
    long film = 2;
    Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    // The failed switch must leave the setting and the pop-up on the flatbed. The code shown to
    // the user is the lamp's own result, passed on unchanged.
    EXPECT_EQ(Get(ICAP_LIGHTPATH), 0u);
    EXPECT_EQ(ValueOf('aIms'), 1);
    EXPECT_EQ(fv::messages::LastShownCode(), -20024);
    EXPECT_TRUE(CIop::sExitDriverFlag);
    CIop::sExitDriverFlag = false;
}

// --- Resolution -----------------------------------------------------------------------------

TEST_F(AdvancedPage, TypedResolutionsFollowTheValidityList) {
    // The second argument is an upper limit, and -1 sets none. Above 2400 the steps 4800 and 9600
    // pass, while values between them such as 5000 do not.
    for (long ok : {25L, 300L, 2400L, 4800L, 9600L})
        EXPECT_TRUE(CAdvMain::IsValidResolution(ok, -1)) << ok;
    for (long bad : {24L, 2401L, 5000L, 9601L})
        EXPECT_FALSE(CAdvMain::IsValidResolution(bad, -1)) << bad;
    EXPECT_TRUE(CAdvMain::IsValidResolution(300, 300));
    EXPECT_FALSE(CAdvMain::IsValidResolution(301, 300));

    ASSERT_NE(Open(), nullptr);
    // Confirm returns false when the typed text is accepted and true when it is refused. An
    // accepted resolution is written to both axes.
    EXPECT_FALSE(Confirm('aCRs', "250"));
    EXPECT_EQ(Get(ICAP_XRESOLUTION), 250u);
    EXPECT_EQ(Get(ICAP_YRESOLUTION), 250u);
    EXPECT_EQ(ValueOf('aRes'), 0) << "a typed value selects no preset";
    // The print-size check is not run on the spot: its message is found waiting in the current
    // sender after the field has been accepted.
    EXPECT_TRUE(
        CMessageSender::GetCurrentSender()->ContainsMessage(kMsgPrintSizeCheck, nullptr, nullptr));

    fv::messages::ResetLastShownCode();
    EXPECT_TRUE(Confirm('aCRs', "5000"));
    EXPECT_EQ(fv::messages::LastShownCode(), kResolutionListErr);
    // A refused value leaves the settings alone, and the field goes back to the last good text.
    EXPECT_EQ(TextOf('aCRs'), "250");
    EXPECT_EQ(Get(ICAP_XRESOLUTION), 250u);

    // Multi-crop on the film adapter allows up to 2400.
    host_.multiCrop = true;
    Put(ICAP_LIGHTPATH, 1);
    EXPECT_FALSE(Confirm('aCRs', "2400"));
    // The limit for multi-crop has an error code of its own, so 2401 reports the range and not the
    // list of valid steps.
    EXPECT_TRUE(Confirm('aCRs', "2401"));
    EXPECT_EQ(fv::messages::LastShownCode(), kResolutionRangeErr);

    // A preset: both axes, and the field shows it.
    host_.multiCrop = false;
    long preset = Panel().GetResolutionItems().GetIndex(600ul);
    Panel().ListenToMessage(CAdvMain::msg_Resolution, &preset);
    // Choosing a preset goes the other way from typing: the pop-up sets the resolution, and the
    // text field follows.
    EXPECT_EQ(Get(ICAP_YRESOLUTION), 600u);
    EXPECT_EQ(TextOf('aCRs'), "600");
}

// --- Information rows -----------------------------------------------------------------------

TEST_F(AdvancedPage, DataSizesByColourMode) {
    ASSERT_NE(Open(), nullptr);
    Put(kCapScale, 100);
    // The crop is 10 x 3 pixels. Black and white rows are filled up to whole bytes, so 10 pixels
    // take 2 bytes and three rows take 6. Gray takes 1 or 2 bytes a pixel, 30 or 60, and colour
    // three times as much, 90 or 180.
    const CImageValue w(10, 300, 5), h(3, 300, 5);
    struct Case {
        EColorMode mode;
        uint64_t bytes;
    };
    for (const Case& c : {Case{kBlackWhiteMode, 6}, Case{kGray8Mode, 30}, Case{kGray16Mode, 60},
                          Case{kColor8Mode, 90}, Case{kColor16Mode, 180}}) {
        Put(kCapColorMode, c.mode);
        EXPECT_EQ(Panel().GetCurrentImageSize(w, h, 0, nullptr), c.bytes) << c.mode;
    }
}

TEST_F(AdvancedPage, DataSizeTextsAndTheLargeScanWarning) {
    struct Case {
        uint64_t bytes;
        const char* text;
        bool large;
    };
    // 5 / 1024 is 0.0048, which cut to two decimals would read 0.00, so a tiny size shows 0.01
    // instead. Trailing zeros are dropped, as in 0.5 KB. The warning starts at exactly 100 x 1024
    // x 1024 = 104857600 bytes; one byte less reads 99.99 MB and gives none.
    const Case cases[] = {
        {5, "0.01 KB", false},           {512, "0.5 KB", false},
        // Two decimals are cut, not rounded: 1048575 / 1024 = 1023.999...
        {1048575, "1023.99 KB", false},  {1048576, "1 MB", false},
        {104857599, "99.99 MB", false},  {104857600, "100 MB", true},
        {3ull << 30, "3 GB", true},      {(1ull << 30) + (1ull << 29), "1.5 GB", true},
    };
    for (const Case& c : cases) {
        Str255 text;
        bool large = false;
        CAdvMain::FormatDataSize(c.bytes, text, large);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.text) << c.bytes;
        EXPECT_EQ(large, c.large) << c.bytes;
    }
}

TEST_F(AdvancedPage, InformationLinesAnswerTheirTags) {
    ASSERT_NE(Open(), nullptr);
    Str255 label, value;
    // The 9s are markers. The combined check below gives 0 only if all three values were written
    // and are 0.
    long state = 9, style = 9, format = 9;
    ASSERT_TRUE(Panel().GetInfo('Reso', label, value, &state, &style, &format));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value + 1), value[0]),
              TextOf('aCRs') + " dpi");
    EXPECT_EQ(state | style | format, 0);
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    EXPECT_EQ(text(label), "Resolution:");
    ASSERT_TRUE(Panel().GetInfo('OpSn', label, value, &state, &style, &format));
    EXPECT_EQ(format, 4);
    // A tag the panel does not serve returns false, so a caller must test the result before using
    // the output.
    EXPECT_FALSE(Panel().GetInfo('Unit', label, value, &state, &style, &format));
    Put(ICAP_LIGHTPATH, 1);
    Put(kCapThumbnailView, 1);
    ASSERT_TRUE(Panel().GetInfo('PSiz', label, value, &state, &style, &format));
    EXPECT_EQ(state, 1) << "hidden in thumbnail mode";
    EXPECT_EQ(text(label), "Film size:");
    Put(ICAP_LIGHTPATH, 0);
    // The thumbnail view is still set here. The size line shows again because that view hides it
    // only on film.
    ASSERT_TRUE(Panel().GetInfo('PSiz', label, value, &state, &style, &format));
    EXPECT_EQ(state, 0);
    EXPECT_EQ(text(label), "Paper size:");
    EXPECT_EQ(text(value), TextOf('aPSz'));
}

// --- Units and scale ------------------------------------------------------------------------

TEST_F(AdvancedPage, TheScaleMaximumFollowsTheResolution) {
    ASSERT_NE(Open(), nullptr);
    auto* range = dynamic_cast<CCapRange*>(CCapMgr::GetCapability(kCapScale, true));
    ASSERT_NE(range, nullptr);
    // A free crop is the default output size.
    for (auto [resolution, maximum] : {std::pair{1200u, 800u}, {2400u, 400u}, {4800u, 100u},
                                       {100u, 4800u}, {75u, 4800u}}) {
        Put(ICAP_XRESOLUTION, resolution);
        // Writing the resolution does not move the limit by itself. SetScaleMax has to follow, and
        // it updates both the capability's range and the scale control on the page.
        Panel().SetScaleMax();
        EXPECT_EQ(range->GetMaxValue(), maximum) << resolution;
        EXPECT_EQ(dynamic_cast<LControl*>(page_->FindPaneByID('arSc'))->GetMaxValue(),
                  SInt32(maximum));
    }
}

TEST_F(AdvancedPage, ATypedPrintSizeBecomesAScale) {
    Put(kCapUnits, 5);
    ASSERT_NE(Open(), nullptr);
    Put(ICAP_XRESOLUTION, 300);
    // At 300 dpi the limit becomes 960000 / 300 = 3200, so the scales of 150, 149 and 200 below
    // are all well inside it.
    Panel().SetScaleMax();
    // A crop of 1000 by 600 pixels: 1.496 times the width is 150 %, 1.494 times is 149 %.
    Panel().SetImageValue(CImageValue(1000, 300, 5), CImageValue(600, 300, 5));
    // The scale is the typed size over the crop, rounded to the nearest percent: 1496 / 1000 is
    // 149.6 and gives 150, while 1494 / 1000 is 149.4 and gives 149.
    EXPECT_FALSE(Confirm('aWiS', "1496"));
    EXPECT_EQ(Get(kCapScale), 150u);
    EXPECT_EQ(TextOf('aSca'), "150");
    EXPECT_FALSE(Confirm('aWiS', "1494"));
    EXPECT_EQ(Get(kCapScale), 149u);
    // The height field: 2 times the height.
    EXPECT_FALSE(Confirm('aHeS', "1200"));
    EXPECT_EQ(Get(kCapScale), 200u);
    // Beyond the range: refused with -20011 and the scale kept.
    fv::messages::ResetLastShownCode();
    // 100 / 1000 would be a scale of 10, below the range. The old 200 stays, and the width field
    // is written anew from it: 1000 x 200 / 100 = 2000.
    EXPECT_TRUE(Confirm('aWiS', "100"));
    EXPECT_EQ(fv::messages::LastShownCode(), kValueRangeErr);
    EXPECT_EQ(Get(kCapScale), 200u);
    EXPECT_EQ(TextOf('aWiS'), "2000") << "the field shows the size again";
}

TEST_F(AdvancedPage, ATypedScaleOutsideItsRangeIsRefused) {
    ASSERT_NE(Open(), nullptr);
    Put(ICAP_XRESOLUTION, 300);
    Panel().SetScaleMax();
    EXPECT_FALSE(Confirm('aSca', "250"));
    EXPECT_EQ(Get(kCapScale), 250u);
    // An accepted scale also reaches the host, not only the capability.
    EXPECT_EQ(host_.scale, 250);
    fv::messages::ResetLastShownCode();
    // The value 10 fails here as it does through the print width, but the scale field reports it
    // with a different code.
    EXPECT_TRUE(Confirm('aSca', "10"));
    EXPECT_EQ(fv::messages::LastShownCode(), kScaleRangeErr);
    EXPECT_EQ(TextOf('aSca'), "250");
    EXPECT_EQ(Get(kCapScale), 250u);
}

TEST_F(AdvancedPage, UnitsChooseTheFieldsKeyFilter) {
    ASSERT_NE(Open(), nullptr);
    // These are pop-up positions, not unit numbers: position 3 stores unit 5 and position 1 stores
    // unit 0.
    long pixels = 3, inches = 1;
    Panel().ListenToMessage(CAdvMain::msg_Units, &pixels);
    EXPECT_EQ(Get(kCapUnits), 5u);
    auto* field = dynamic_cast<LEditText*>(page_->FindPaneByID('aWiS'));
    ASSERT_NE(field, nullptr);
    // Pixel sizes are whole numbers, so the size field accepts integers only. Inches need the
    // filter that lets a decimal mark through.
    EXPECT_EQ(field->GetKeyFilter(), &UKeyFilters::IntegerField);
    Panel().ListenToMessage(CAdvMain::msg_Units, &inches);
    EXPECT_EQ(Get(kCapUnits), 0u);
    EXPECT_EQ(field->GetKeyFilter(), &UUIKeyFilters::DecimalField);
}

TEST_F(AdvancedPage, AFixedSizeSetsTheInputResolution) {
    ASSERT_NE(Open(), nullptr);
    // A 6 x 4 inch print (1/1200 inch) on a crop 1200 preview pixels wide at 300 dpi, output
    // at 300 dpi: 300 x (7200 x 300 / 1200) / 1200 = 450.
    COutputSizeItem item(SSimItemDesc(0x42000010, 0, "6 x 4", UDataType(7200.0), UDataType(4800.0),
                                      UDataType(0u), 0));
    Put(ICAP_XRESOLUTION, 300);
    host_.previewResolution = 300;
    host_.crop = TRect<double>(20, 10, 1220, 810); // left, top, right, bottom: 1200 wide
    Panel().CorrectScale(&item, nullptr);
    // Put in inches, the print's long side is 7200 / 1200 = 6, or 1800 pixels at 300 dpi. The
    // crop's long side is 1200 / 300 = 4 inches, so the scan needs 1800 / 4 = 450 dpi.
    EXPECT_EQ(Get(kCapFixedResolution), 450u);
    // Turned to 4 x 6 the longer side is the same: still 450; at 600 dpi output twice that.
    Put(ICAP_XRESOLUTION, 600);
    Panel().CorrectScale(&item, nullptr);
    EXPECT_EQ(Get(kCapFixedResolution), 900u);
    // A pixel item: 1800 pixels over a 1200-pixel crop at 300 dpi preview is 450 too.
    COutputSizeItem pixels(SSimItemDesc(0x43004000, 0, "1800 x 1200", UDataType(1800.0),
                                        UDataType(1200.0), UDataType(5u), 0));
    Panel().CorrectScale(&pixels, nullptr);
    // The output resolution is still 600 from the step before, yet the result is 450 and not 900.
    // A size given in pixels does not depend on it.
    EXPECT_EQ(Get(kCapFixedResolution), 450u);
    // A free crop has none.
    COutputSizeItem free(SSimItemDesc(0x4B000001, 0, "free", UDataType(0.0), UDataType(0.0),
                                      UDataType(0u), 0));
    Panel().CorrectScale(&free, nullptr);
    // The value 0 stands for no fixed resolution and must replace the 450 left by the previous
    // item.
    EXPECT_EQ(Get(kCapFixedResolution), 0u);
}

// --- Leaving the page -----------------------------------------------------------------------

TEST_F(AdvancedPage, LeavingAsksForTheWholePageAndStaysWhenDeclined) {
    Put(ICAP_LIGHTPATH, 0);
    ASSERT_NE(Open(), nullptr);
    Put(kCapFilmType, 2);
    host_.holdsImage = true;
    long a4 = Panel().GetSupportedSizeItems().GetIndex(1ul);
    {
        // The Yes is limited to this block, so the paper is set without a refusal and the first
        // attempt to leave below is still answered No.
        StDisableErr yes;
        Panel().OnPaperSize(a4, true, true, true, true);
    }
    ASSERT_EQ(Get(ICAP_SUPPORTEDSIZES), 1u);
    // LeaveAdvanceMode returns false when the user declines. The caller must then stay on the
    // page, and the film type and paper are unchanged.
    EXPECT_FALSE(Panel().LeaveAdvanceMode()) << "No to -20016 keeps the page";
    EXPECT_EQ(Get(kCapFilmType), 2u) << "type 2 is a negative like 0: kept";
    EXPECT_EQ(Get(ICAP_SUPPORTEDSIZES), 1u);
    // From here to the end of the test confirmations are answered Yes, so leaving succeeds and the
    // paper returns to size 0.
    StDisableErr yes;
    EXPECT_TRUE(Panel().LeaveAdvanceMode());
    EXPECT_EQ(Get(ICAP_SUPPORTEDSIZES), 0u);
}

} // namespace

namespace {

TEST_F(AdvancedPage, EnteringChecksTheLampAndAFailureEndsTheSession) {
    Put(ICAP_LIGHTPATH, 1);
    Put(kCapColorMode, kColor8Mode);
    Put(kCapFilmType, 2);
    ASSERT_NE(Open(), nullptr);
    // Without the film adapter feature there is no lamp check to observe, so the test is skipped
    // rather than failed.
    if (CScanner::GetDeviceType(kDeviceTypeFilmAdapter) == 0)
        GTEST_SKIP() << "the device has no film adapter feature";
    // Opening the page may already have logged switches. The log is cleared so that the single
    // entry below comes from EnterAdvanceMode.
    scanner_.switches.clear();
    CIop::sExitDriverFlag = false;
    Panel().EnterAdvanceMode();
    ASSERT_EQ(scanner_.switches.size(), 1u);
    EXPECT_TRUE(scanner_.switches[0].film);
    EXPECT_EQ(scanner_.switches[0].filmType, 2u);
    // The settings already say film, so entering only checks the adapter and does not switch the
    // lamp.
    EXPECT_TRUE(scanner_.switches[0].checkOnly);
    EXPECT_FALSE(CIop::sExitDriverFlag);
    scanner_.lampResult = -20024;
    Panel().EnterAdvanceMode();
    // EnterAdvanceMode gives no result to the test. A failed check is seen through the message
    // shown and the static exit flag, which is cleared again afterwards for other tests.
    EXPECT_EQ(fv::messages::LastShownCode(), -20024);
    EXPECT_TRUE(CIop::sExitDriverFlag);
    CIop::sExitDriverFlag = false;
}

} // namespace

namespace {

// --- Correction choices per light path --------------------------------------------------------

TEST_F(AdvancedPage, EachLightPathKeepsItsOwnCorrectionChoicesAcrossASourceRoundTrip) {
    Put(ICAP_LIGHTPATH, 0);
    ASSERT_NE(Open(), nullptr);
    // The two choices get different values, so a mix-up between them or between the light paths
    // would show in the checks below.
    Panel().RemoveDustChoice().SetCurrent(1);
    Panel().BackLightChoice().SetCurrent(2);
    long film = 2;
    {
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    }
    ASSERT_EQ(Get(ICAP_LIGHTPATH), 1u);
    // Film starts from its own slots.
    EXPECT_EQ(Panel().RemoveDustChoice().GetCurrent(), 3u);
    EXPECT_EQ(Panel().BackLightChoice().GetCurrent(), 0u);
    Panel().RemoveDustChoice().SetCurrent(2);
    long flatbed = 1;
    {
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &flatbed);
    }
    ASSERT_EQ(Get(ICAP_LIGHTPATH), 0u);
    // The film choice of 2 made just before must not have reached the flatbed slot, which still
    // holds 1.
    EXPECT_EQ(Panel().RemoveDustChoice().GetCurrent(), 1u);
    EXPECT_EQ(Panel().BackLightChoice().GetCurrent(), 2u);
    {
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    }
    // The second visit to film finds the 2 chosen there, not the 3 it started with, so a change of
    // source does not reset the slots.
    EXPECT_EQ(Panel().RemoveDustChoice().GetCurrent(), 2u);
}

} // namespace

namespace {

// --- Crop limits ------------------------------------------------------------------------------

TEST_F(AdvancedPage, TheLargestAreaIsThePaperCutToTheGlassAndNeverDependsOnColourMode) {
    Put(ICAP_LIGHTPATH, 0);
    Put(ICAP_SUPPORTEDSIZES, 0);
    ASSERT_NE(Open(), nullptr);
    unsigned long base = 0;
    TRect<uint32_t> glass;
    // The glass is given in pixels at a base resolution of its own. Multiplying by 300 / base
    // brings it to the 300 dpi used below, which is why base must not be 0.
    scanner_.GetBookScanArea(&base, &glass);
    ASSERT_GT(base, 0u);
    const double glassW = glass.Width() * 300.0 / base;
    const double glassH = glass.Height() * 300.0 / base;
    const auto& ids = Panel().GetSupportedSizeItems();
    // Positions count from 1, and the same i reads the size id from one list and its dimensions
    // from the other.
    for (short i = 1; i <= ids.GetCount(); ++i) {
        Put(ICAP_SUPPORTEDSIZES, uint32_t(ids.GetValue(i)));
        const SDim32 paper = Panel().GetPaperSizeItems().GetValue(i);
        SCOPED_TRACE(testing::Message() << "paper " << ids.GetValue(i));
        double w = 0, h = 0, w2 = 0, h2 = 0;
        TRect<double> area;
        Panel().GetMaxAreaSize(kColor8Mode, 300, &w, &h, &area, nullptr, false);
        Panel().GetMaxAreaSize(kGray8Mode, 300, &w2, &h2, nullptr, nullptr, false);
        // Paper is stored in 1/1200 inch, so dividing by 4 gives pixels at 300 dpi: 7200 units are
        // 6 inches or 1800 pixels. Each side is limited on its own, so a paper may be cut in one
        // direction only.
        EXPECT_DOUBLE_EQ(w, std::min(paper.width / 4.0, glassW));
        EXPECT_DOUBLE_EQ(h, std::min(paper.height / 4.0, glassH));
        EXPECT_DOUBLE_EQ(area.Width(), w);
        EXPECT_DOUBLE_EQ(area.Height(), h);
        // The gray call must give exactly the same numbers as the colour call, hence the plain
        // comparison without any tolerance. It also passes null for the area, which the method
        // accepts.
        EXPECT_EQ(w2, w);
        EXPECT_EQ(h2, h);
    }
}

} // namespace
