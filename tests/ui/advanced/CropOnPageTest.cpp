// The crop frame and the size fields following each other on the hosted page: a typed width
// with proportions kept, a width that would leave the glass, keep-proportions on an empty crop,
// and removing the crop by a click once the double-click time has passed.
#include "ImageViewMaker.h"
#include "PageFixture.h"

#include "core/runtime/CMessageSender.h"
#include "toolbox/Clock.h"
#include "toolbox/Events.h"
#include "ui/main/preview/CImageView.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

namespace {

using fv::test::PageFixture;

// A glass of 8 x 10 2/3 inches: 600 x 800 pixels at 75 dpi.
class SmallGlassScanner : public fv::test::LampScanner {
public:
    void GetBookScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 75;
        *area = TRect<uint32_t>(0, 0, 600, 800);
    }
};

class CropOnPage : public PageFixture {
protected:
    void Configure() override {
        host_.scanner = &glass_;
        host_.previewResolution = 75;
        Put(0x111E, 0);     // flatbed
        Put(0x1122, 0);     // no paper size: the whole glass
        Put(0x8023, 5);     // pixels
        Put(0x1118, 300);   // output resolution
        Put(0x1119, 300);
    }
    void TearDown() override {
        host_.previewView = nullptr;
        if (view_)
            fv::test::DeleteImageView(view_);
        PageFixture::TearDown();
    }
    CImageView* OpenWithView() {
        if (!Open())
            return nullptr;
        view_ = fv::test::MakeImageView(window_, nullptr);
        view_->SetImageFrame(TRect<double>(0, 0, 600, 800));
        // The main window hands the view's crop changes to the page.
        view_->AddListener(&Panel());
        host_.previewView = view_;
        return view_;
    }
    TRect<double> Crop() {
        TRect<double> c;
        view_->GetCropRect(c);
        return c;
    }
    CMessageSender* Bus() { return CMessageSender::GetCurrentSender(); }
    void Pick(PaneIDT id, long position) { page_->FindPaneByID(id)->SetValue(SInt32(position)); }

    SmallGlassScanner glass_;
    CImageView* view_ = nullptr;
};

TEST_F(CropOnPage, ATypedWidthKeepsTheProportionAndAWidthOffTheGlassIsRefused) {
    ASSERT_NE(OpenWithView(), nullptr);
    // 60 x 45 preview pixels at 75 dpi: 240 x 180 pixels at 300 dpi.
    view_->SetCropRect(TRect<double>(10, 20, 70, 65), false); // left, top, right, bottom
    EXPECT_EQ(TextOf('aWid'), "240");
    EXPECT_EQ(TextOf('aHei'), "180");
    page_->FindPaneByID('KPro')->SetValue(1); // the user ticks "Keep ratio"
    EXPECT_EQ(ValueOf('KPro'), 1);
    double sideways = 0, upright = 0;
    view_->GetDimensionsRatio(sideways, upright);
    EXPECT_DOUBLE_EQ(upright, 0.75);
    EXPECT_DOUBLE_EQ(sideways, 240.0 / 180.0);

    // 400 pixels wide: 100 preview pixels, and the height follows to 75 (300 pixels).
    EXPECT_FALSE(Confirm('aWid', "400"));
    EXPECT_EQ(Crop(), TRect<double>(10, 20, 110, 95));
    EXPECT_EQ(TextOf('aWid'), "400");
    EXPECT_EQ(TextOf('aHei'), "300");
    EXPECT_TRUE(Bus()->ContainsMessage(kMsgPrintSizeCheck, nullptr, nullptr));

    // Wider than the glass (2400 pixels at 300 dpi).
    fv::messages::ResetLastShownCode();
    EXPECT_TRUE(Confirm('aWid', "3000"));
    EXPECT_EQ(fv::messages::LastShownCode(), kValueRangeErr);
    EXPECT_EQ(TextOf('aWid'), "400");
    EXPECT_EQ(Crop(), TRect<double>(10, 20, 110, 95));

    // Moved low on the glass, a crop whose width fits but whose kept height would pass the
    // glass's bottom edge (800) is refused: 640 pixels are 160 preview pixels wide, so 120
    // high from top 700.
    view_->SetCropRect(TRect<double>(10, 700, 110, 775), false);
    fv::messages::ResetLastShownCode();
    EXPECT_TRUE(Confirm('aWid', "640"));
    EXPECT_EQ(fv::messages::LastShownCode(), kValueRangeErr);
    EXPECT_EQ(Crop(), TRect<double>(10, 700, 110, 775));
}

TEST_F(CropOnPage, KeepingProportionsOfNoCropTakesTheWholeGlass) {
    ASSERT_NE(OpenWithView(), nullptr);
    Panel().OnKeepProportions(1, true, nullptr);
    double sideways = 0, upright = 0;
    view_->GetDimensionsRatio(sideways, upright);
    EXPECT_DOUBLE_EQ(upright, 800.0 / 600.0);
    Panel().OnKeepProportions(0, true, nullptr);
    view_->GetDimensionsRatio(sideways, upright);
    EXPECT_EQ(upright, 0.0);
    EXPECT_EQ(ValueOf('KPro'), 0);
}

TEST_F(CropOnPage, AClickOutsideRemovesTheCropOnceTheDoubleClickTimeHasPassed) {
    fv::clock::ScopedSimulatedTime clock(0);
    ASSERT_NE(OpenWithView(), nullptr);
    Bus()->RemoveMessage(-1, 1);
    const TRect<double> crop(10, 20, 110, 95);
    view_->SetCropRect(crop, false);
    Panel().SetSavedCrop(crop);
    const uint64_t doubleClick = uint64_t(GetDblTime()) * 1000000 / 60;
    ASSERT_GT(doubleClick, 0u);

    // A double click within the time cancels the removal.
    Panel().StartReleaseCrop();
    Panel().StopReleaseCrop();
    fv::clock::Advance(doubleClick + 1000);
    Bus()->DispatchMessage();
    EXPECT_EQ(Crop(), crop);

    // Two single clicks leave one removal; it waits for the double-click time.
    Panel().StartReleaseCrop();
    Panel().StartReleaseCrop();
    EXPECT_EQ(Bus()->GetMsgQCount(), 1);
    fv::clock::Advance(doubleClick / 2);
    Bus()->DispatchMessage();
    EXPECT_EQ(Crop(), crop);
    fv::clock::Advance(doubleClick / 2 + 1000);
    Bus()->DispatchMessage();
    EXPECT_TRUE(Crop().IsEmpty());
    EXPECT_TRUE(Panel().GetSavedCrop().IsEmpty());
    EXPECT_FALSE(Bus()->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));
}

TEST_F(CropOnPage, AScreenSizeLargerThanThePreviewFallsBackToTheSizeBefore) {
    ASSERT_NE(OpenWithView(), nullptr);
    CPurposeItem* purpose = Panel().ReturnAdvPurposeSizeItem();
    ASSERT_NE(purpose, nullptr);
    auto position = [&](uint32_t id) {
        const auto* items = purpose->GetSubItems();
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i]->GetItemID() == id)
                return long(i + 1);
        return 0L;
    };
    // At 75 dpi the glass is 600 x 800: 2272 x 1704 pixels (kept at 300 dpi) are 568 x 426
    // and fit; 2592 x 1944 are 648 wide and do not.
    const long fits = position(0x43100000), tooWide = position(0x43200000);
    ASSERT_GT(fits, 0);
    ASSERT_GT(tooWide, 0);
    Pick('SOSz', fits);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x43100000u);
    fv::messages::ResetLastShownCode();
    Pick('SOSz', tooWide);
    EXPECT_EQ(fv::messages::LastShownCode(), kOutputSizeTooLarge);
    EXPECT_EQ(ValueOf('SOSz'), fits);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x43100000u);

    // Straight from the free crop, the refused size goes back to the free crop; index -1 is
    // the free crop too.
    Panel().OnCommonOutputSizeItem(-1, true, true, nullptr, nullptr, false, false, false);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), CAdvMain::kDefaultOutputSizeID);
    Pick('SOSz', tooWide);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), CAdvMain::kDefaultOutputSizeID);
    EXPECT_EQ(ValueOf('SOSz'), position(CAdvMain::kDefaultOutputSizeID));
}

TEST_F(CropOnPage, PortraitAndLandscapeTurnAFreeCropAndLeaveASquareSize) {
    ASSERT_NE(OpenWithView(), nullptr);
    struct Case {
        TRect<double> before, after;
    };
    // Turned about its top-left corner; at the glass's right edge (600) moved back onto it.
    for (const Case c : {Case{{10, 20, 110, 95}, {10, 20, 85, 120}},
                         Case{{550, 20, 590, 100}, {520, 20, 600, 60}}}) {
        view_->SetCropRect(c.before, false);
        Panel().ListenToMessage(CAdvMain::msg_SwapOutputSize, nullptr);
        EXPECT_EQ(Crop(), c.after);
    }

    CPurposeItem* purpose = Panel().ReturnAdvPurposeSizeItem();
    const auto* items = purpose->GetSubItems();
    long square = 0;
    for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i]->GetItemID() == 0x43002000) // 128 x 128 pixels
            square = long(i + 1);
    ASSERT_GT(square, 0);
    Pick('SOSz', square);
    auto* item = Panel().ReturnAdvOutputSizeItem();
    ASSERT_NE(item, nullptr);
    const bool swapped = item->GetSwapMode();
    view_->SetCropRect(TRect<double>(10, 20, 42, 52), false);
    Panel().OutSizeProportion();
    EXPECT_EQ(Crop(), TRect<double>(10, 20, 42, 52));
    EXPECT_EQ(item->GetSwapMode(), swapped);
}

TEST_F(CropOnPage, ANewOutputSizeStartsFromItsOwnCropOnlyWhenAskedOrWhenOneWasKeptAside) {
    ASSERT_NE(OpenWithView(), nullptr);
    CPurposeItem* purpose = Panel().ReturnAdvPurposeSizeItem();
    ASSERT_NE(purpose, nullptr);
    auto position = [&](uint32_t id) {
        const auto* items = purpose->GetSubItems();
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i]->GetItemID() == id)
                return long(i + 1);
        return 0L;
    };
    const long freeCrop = position(CAdvMain::kDefaultOutputSizeID), fixed = position(0x43100000);
    ASSERT_GT(freeCrop, 0);
    ASSERT_GT(fixed, 0);
    const TRect<double> drawn(10, 20, 70, 65);   // left, top, right, bottom
    // 2272 x 1704 pixels kept at 300 dpi are 568 x 426 preview pixels at 75 dpi, placed at the
    // glass's corner.
    const TRect<double> fixedCrop(0, 0, 568, 426);
    struct Case {
        const char* what;
        long index;
        bool resetCrop;
        TRect<double> saved, expected;
    };
    const Case cases[] = {
        {"free crop, no reset: the drawn crop stays", freeCrop, false, {}, drawn},
        {"free crop, reset (a source change): no crop", freeCrop, true, {}, {}},
        {"fixed size, reset: its own size", fixed, true, {}, fixedCrop},
        {"a crop kept aside comes back", freeCrop, false, TRect<double>(5, 6, 205, 306),
         TRect<double>(5, 6, 205, 306)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel().OnCommonOutputSizeItem(freeCrop, false, true, nullptr, nullptr, false, false, false);
        view_->SetCropRect(c.saved.IsEmpty() ? drawn : TRect<double>(), false);
        Panel().SetSavedCrop(c.saved);
        Panel().OnCommonOutputSizeItem(c.index, c.resetCrop, true, nullptr, nullptr, false, false,
                                       false);
        EXPECT_EQ(Crop(), c.expected);
        EXPECT_TRUE(Panel().GetSavedCrop().IsEmpty()) << "a kept crop is used once";
    }
}


TEST_F(CropOnPage, ACropGrowsFromItsCornerToAFixedSizesProportion) {
    ASSERT_NE(OpenWithView(), nullptr);
    CPurposeItem* purpose = Panel().ReturnAdvPurposeSizeItem();
    ASSERT_NE(purpose, nullptr);
    COutputSizeItem* landscape = nullptr; // 640 x 480 pixels
    COutputSizeItem* free = nullptr;
    for (CSimItem* sub : *purpose->GetSubItems()) {
        auto* size = dynamic_cast<COutputSizeItem*>(sub);
        if (size && size->IsFreeCropItem())
            free = size;
        else if (size && size->GetWidth() == 640 && size->GetHeight() == 480)
            landscape = size;
    }
    ASSERT_NE(landscape, nullptr);
    ASSERT_NE(free, nullptr);
    struct Case {
        const char* what;
        COutputSizeItem* item;
        bool swapped;
        TRect<double> before, after; // left, top, right, bottom
    };
    const Case cases[] = {
        // 100 x 20 is too low for 4 : 3: the bottom goes down to 100 x 3 / 4 = 75.
        {"low crop", landscape, false, {10, 20, 110, 40}, {10, 20, 110, 95}},
        // 30 x 100 is too narrow: the right edge goes out to 100 x 4 / 3.
        {"narrow crop", landscape, false, {10, 20, 40, 120}, {10, 20, 10 + 400.0 / 3, 120}},
        // Turned to portrait, 3 : 4: the low crop's bottom goes down to 100 x 4 / 3.
        {"portrait", landscape, true, {10, 20, 110, 40}, {10, 20, 110, 20 + 400.0 / 3}},
        {"free crop", free, false, {10, 20, 110, 40}, {10, 20, 110, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.item->ResetSwapWH();
        if (c.swapped)
            c.item->SwapWH();
        const TRect<double> drawn(200, 300, 300, 380);
        view_->SetCropRect(drawn, false);
        TRect<double> crop = c.before;
        Panel().CropAfterAdjustingRatio(crop, true, c.item, false);
        EXPECT_EQ(crop, c.after);
        EXPECT_EQ(Crop(), drawn) << "not applied";
        crop = c.before;
        Panel().CropAfterAdjustingRatio(crop, true, c.item, true);
        EXPECT_EQ(Crop(), c.item == free ? drawn : c.after) << "applied";
        c.item->ResetSwapWH();
    }
}

} // namespace
