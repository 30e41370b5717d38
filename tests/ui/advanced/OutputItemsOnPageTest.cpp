// The hosted page's output sizes: a new output resolution keeps the physical size, the largest
// size makes the crop the whole preview, the output-size menu rebuilt from its purpose (an id it
// does not hold falls back to the free crop, sizes saved in the custom-size window come in), the
// purpose a free crop reports by its units, and the units of the other film frames.
#include "ImageViewMaker.h"
#include "PageFixture.h"

#include "classlib/LPopupButton.h"
#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Menus.h"
#include "ui/main/preview/CImageView.h"
#include "ui/simple/custom/CustomSizeFiles.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <vector>

namespace {

using fv::test::PageFixture;

// A glass of 8 x 10 2/3 inches: 600 x 800 pixels at 75 dpi.
class OutputGlassScanner : public fv::test::LampScanner {
public:
    // The figures in the tests scale from this area: factor 4 at 300 dpi gives 2400 x 3200 pixels,
    // factor 8 at 600 dpi gives 4800 x 6400.
    void GetBookScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 75;
        *area = TRect<uint32_t>(0, 0, 600, 800);
    }
};

// Owns the views and images a test makes; the host gets plain pointers to them. Item ids are
// looked up in the panel's current purpose, so the lookups need an opened page.
class OutputItemsOnPage : public PageFixture {
protected:
    void Configure() override {
        host_.scanner = &glass_;
        host_.previewResolution = 75;
        Put(0x111E, 0);   // flatbed
        Put(0x1122, 0);   // no paper size: the whole glass
        Put(0x8023, 5);   // pixels
        Put(0x1118, 300); // output resolution
        Put(0x1119, 300);
    }
    // The order matters: the host lets go of its pointers first, then the views go, then the
    // images those views were given, and the base fixture is torn down last, after the views made
    // inside its window.
    void TearDown() override {
        host_.previewView = nullptr;
        host_.frameViews.clear();
        for (CImageView* view : views_)
            fv::test::DeleteImageView(view);
        for (CImage* image : images_)
            delete image;
        PageFixture::TearDown();
    }
    // The frame equals the glass at 75 dpi, so one unit of a crop is one preview pixel. The image
    // may be null; the view is kept for deletion in TearDown.
    CImageView* AddView(CImage* image) {
        CImageView* view = fv::test::MakeImageView(window_, image);
        view->SetImageFrame(TRect<double>(0, 0, 600, 800));
        views_.push_back(view);
        return view;
    }
    // Returns null when the page does not open, so a test's ASSERT_NE stops it before Crop() would
    // follow a null preview view.
    CImageView* OpenWithView() {
        if (!Open())
            return nullptr;
        host_.previewView = AddView(nullptr);
        return host_.previewView;
    }
    // Needs host_.previewView to be set, as OpenWithView does.
    TRect<double> Crop() {
        TRect<double> c;
        host_.previewView->GetCropRect(c);
        return c;
    }
    // The rectangle runs top, left, bottom, right: 80 high and 60 wide. TearDown deletes the
    // image, so a test must not.
    CImage* NewImage() {
        images_.push_back(new CImage(Rect{0, 0, 80, 60}, 75, 8, 3, 0, kImageClassFlatbed, 0));
        return images_.back();
    }
    // Null when the purpose holds no such id, or when the entry found is not an output size.
    COutputSizeItem* Size(uint32_t id) {
        return dynamic_cast<COutputSizeItem*>(Panel().ReturnAdvPurposeSizeItem()->FindSubItem(id));
    }
    // Positions count from 1 like the pop-up's values, and 0 means the id is absent. Separators
    // share the id 0, so the result is meaningful for real ids alone. Look it up afresh after a
    // rebuild, since entries may have moved.
    long Position(uint32_t id) {
        const auto* items = Panel().ReturnAdvPurposeSizeItem()->GetSubItems();
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i]->GetItemID() == id)
                return long(i + 1);
        return 0;
    }

    OutputGlassScanner glass_;
    std::vector<CImageView*> views_;
    std::vector<CImage*> images_;
};

TEST_F(OutputItemsOnPage, ANewResolutionKeepsTheOutputsLengthAndCutsItToTheGlass) {
    ASSERT_NE(OpenWithView(), nullptr);
    // A crop at the glass's bottom-right corner, 100 x 75 preview pixels; the output was typed
    // 2 x 1 inches (600 x 300 pixels at 300 dpi).
    host_.previewView->SetCropRect(TRect<double>(500, 725, 600, 800), false);
    // A value is given as amount, resolution and units, with 5 for pixels: 600 pixels at 300 dpi
    // are 2 inches.
    Panel().SetImageValue(CImageValue(600, 300, 5), CImageValue(300, 300, 5));
    // The new resolution is stored for both directions before the panel is told of the change.
    Put(0x1118, 600);
    Put(0x1119, 600);
    Panel().OnResolution(0, false);

    CImageValue w, h;
    Panel().GetImageValue(w, h);
    // At 600 dpi the glass is 4800 x 6400 and the crop starts at (4000, 5800): 2 inches (1200
    // pixels) leave 800 on the glass; 1 inch (600) just fits.
    EXPECT_DOUBLE_EQ(w.Pixels(), 800.0);
    EXPECT_DOUBLE_EQ(h.Pixels(), 600.0);
    // Pixels and length are checked apart: the width is cut from 1200 to 800 pixels, while the
    // centimetres still give the typed 2 inches, 2 x 2.54 = 5.08.
    EXPECT_NEAR(w.Centimetres(), 5.08, 1e-9) << "the physical length stays";
    EXPECT_NEAR(h.Centimetres(), 2.54, 1e-9);
    EXPECT_EQ(Crop(), TRect<double>(500, 725, 600, 800));
}

TEST_F(OutputItemsOnPage, TheLargestOutputSizeMakesTheCropTheWholeGlass) {
    ASSERT_NE(OpenWithView(), nullptr);
    const TRect<double> crop(10, 20, 110, 95);
    // The crop starts well inside the glass, so both outcomes show: one pixel short in width
    // leaves it alone, and the exact maximum widens it.
    host_.previewView->SetCropRect(crop, false);
    // The glass at 300 dpi: 2400 x 3200 pixels.
    Panel().AdjustMaximumCrop(CImageValue(2399, 300, 5), CImageValue(3200, 300, 5));
    EXPECT_EQ(Crop(), crop);
    Panel().AdjustMaximumCrop(CImageValue(2400, 300, 5), CImageValue(3200, 300, 5));
    EXPECT_EQ(Crop(), TRect<double>(0, 0, 600, 800));
}

TEST_F(OutputItemsOnPage, RebuildingTheMenuFallsBackToTheFreeCropForASizeThePurposeLacks) {
    ASSERT_NE(OpenWithView(), nullptr);
    auto* popup = dynamic_cast<LPopupButton*>(page_->FindPaneByID(CAdvMain::kOutputSizePopup));
    ASSERT_NE(popup, nullptr);
    // A size the purpose holds stays selected.
    Panel().OnCommonOutputSizeItem(Position(0x43004000), false, false, nullptr, nullptr, false,
                                   false, false);
    // Guards the starting point: without a size other than the free crop in force, the rebuild
    // below would prove nothing.
    ASSERT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x43004000u);
    Panel().BuildPurposeItem(false, true, false, false, false);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x43004000u);
    EXPECT_EQ(popup->GetValue(), Position(0x43004000));

    // The id is set directly, past the menu, which leaves the panel naming a size that its purpose
    // does not hold.
    Panel().SetCurrentOutputSizeItemID(0x47000077); // a user's size no longer there
    // A crop that is not empty, so that the empty one at the end shows the fallback cleared it.
    Panel().SetSavedCrop(TRect<double>(10, 20, 110, 95));
    Panel().BuildPurposeItem(false, true, false, false, false);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x4B000001u);
    EXPECT_EQ(popup->GetValue(), Position(0x4B000001));
    EXPECT_TRUE(Panel().GetSavedCrop().IsEmpty());
}

TEST_F(OutputItemsOnPage, SizesSavedInTheCustomSizeWindowComeIntoTheMenuAndTheNewOneIsChosen) {
    ASSERT_NE(OpenWithView(), nullptr);
    SSimItemDesc desc;
    desc.id = 0x47000001;
    // A Pascal string: the first byte is the length, 6. The hex escape ends at P because P is no
    // hex digit; a name starting with a digit or A to F would be drawn into the escape.
    const unsigned char name[] = "\x06Poster";
    SetDescName(desc, name);
    desc.value1 = UDataType(4800.0); // 4 x 6 inches in 1/1200 inch
    desc.value2 = UDataType(7200.0);
    desc.value3 = UDataType(0u);
    COutputSizeItem poster(desc);
    poster.SetPourType(0xA0000001);
    // The data carries pointers to these local lists and to the local poster, so they must live
    // until the message has been handled.
    std::vector<COutputSizeItem*> print{&poster}, screen;
    SCustomItemData data;
    data.changed = true;
    data.currentItemID = 0x47000001;
    data.currentPurpose = 0xA0000001;
    data.printItems = &print;
    data.screenItems = &screen;
    // The change is followed in two steps: after this message the purpose's items are checked, and
    // after the next one the selection and the pop-up.
    Panel().ListenToMessage(CAdvMain::msg_CustomSizes, &data);

    COutputSizeItem* copy = Size(0x47000001);
    ASSERT_NE(copy, nullptr) << "the purpose keeps a copy of its own";
    // The poster is a local of this test; a menu that kept its address would be left with a
    // dangling pointer once the test returns.
    EXPECT_NE(copy, &poster);
    // The second value of the description is the height: 6 inches x 1200 = 7200.
    EXPECT_DOUBLE_EQ(copy->GetHeight(), 7200.0);
    EXPECT_EQ(copy->GetPourType(), 0xA0000001u);
    // The window's verdict as the main window passes it on: saved, naming a current size.
    Panel().HandleMessage(kMsgAdvancedSizesChanged, DistinguishPurposeParam(data), 0);
    auto* popup = dynamic_cast<LPopupButton*>(page_->FindPaneByID(CAdvMain::kOutputSizePopup));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x47000001u);
    EXPECT_EQ(popup->GetValue(), Position(0x47000001));
    Str255 text{};
    GetMenuItemText(popup->GetMacMenuH(), MenuItemIndex(Position(0x47000001)), text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Poster");
    // The print sizes' group: after the free crop's separator, before the screen sizes.
    const long separatorsBefore = [&] {
        long n = 0;
        const auto* items = Panel().ReturnAdvPurposeSizeItem()->GetSubItems();
        // Counts the entries with id 0 ahead of the poster. Position is one-based and the index
        // zero-based, so a poster at position 5 has indices 0 to 3 examined.
        for (long i = 0; i < Position(0x47000001) - 1; ++i)
            n += (*items)[size_t(i)]->GetItemID() == 0 ? 1 : 0;
        return n;
    }();
    EXPECT_EQ(separatorsBefore, 1);
    // An absent id would give position 0 and pass this comparison, but the pointer check on the
    // copy above has already ruled that out.
    EXPECT_LT(Position(0x47000001), Position(0x43004000));
}

TEST_F(OutputItemsOnPage, AnotherSourceStartsTheMenuFromTheFreeCrop) {
    ASSERT_NE(OpenWithView(), nullptr);
    auto* popup = dynamic_cast<LPopupButton*>(page_->FindPaneByID(CAdvMain::kOutputSizePopup));
    ASSERT_NE(popup, nullptr);
    Panel().OnCommonOutputSizeItem(Position(0x43004000), false, false, nullptr, nullptr, false,
                                   false, false);
    // The pop-up must first stand on another entry, or its return to the free crop would not be
    // visible.
    ASSERT_EQ(popup->GetValue(), Position(0x43004000));
    // The message carries a pointer to a long, so the variable's type has to stay long.
    long film = 2; // negative film on the adapter
    Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    ASSERT_EQ(Get(0x111E), 1u);
    EXPECT_EQ(Panel().GetCurrentOutputSizeItemID(), 0x4B000001u);
    EXPECT_EQ(popup->GetValue(), Position(0x4B000001)) << "the menu shows the size in force";
}

TEST_F(OutputItemsOnPage, AFreeCropReportsTheScreenPurposeInPixelsAndPrintOtherwise) {
    ASSERT_NE(OpenWithView(), nullptr);
    // Menu positions start at 1, so -1 picks no entry of the menu.
    Panel().OnCommonOutputSizeItem(-1, false, false, nullptr, nullptr, false, false, false);
    const struct {
        uint32_t units;
        uint32_t purpose;
    } cases[] = {{5, 0xA3000002}, {0, 0xA0000001}, {1, 0xA0000001}};
    for (const auto& c : cases) {
        Put(0x8023, c.units);
        // Neither starting value occurs among the expected results, so an output the call leaves
        // unwritten fails the test.
        uint32_t purpose = 0, units = 99;
        Panel().GetPurposeItemIDAndUnits(&purpose, &units, nullptr, false);
        EXPECT_EQ(purpose, c.purpose) << c.units;
        EXPECT_EQ(units, c.units);
    }
}

TEST_F(OutputItemsOnPage, TheOtherFilmFramesTakeTheUnitsOfTheirOwnSizes) {
    // Light path and thumbnails are set before the page opens, so that it opens on film frames.
    Put(0x111E, 1);
    Put(0x806D, 1); // film thumbnails
    ASSERT_NE(Open(), nullptr);
    CImage* current = NewImage();
    CImage* screen = NewImage();
    CImage* print = NewImage();
    for (CImage* image : {current, screen, print}) {
        // The common start of 1 differs from both expected results, 5 and 0, so a frame that was
        // skipped shows up, and the current frame's 1 shows it was left alone.
        image->SetUnits(1);
        image->SetPurItemID(0xA0000008);
        host_.frameViews.push_back(AddView(image));
    }
    host_.currentImage = current;
    screen->SetOutItemID(0x43004000, false); // 640 x 480 pixels
    print->SetOutItemID(0x43000100, false);  // a paper size, in inches on this layout
    Panel().ApplyUnitsOtherImage();
    EXPECT_EQ(screen->GetUnits(), 5u);
    EXPECT_EQ(print->GetUnits(), 0u);
    EXPECT_EQ(current->GetUnits(), 1u) << "the current frame keeps its own";
    EXPECT_EQ(Panel().GetUnitsFlag(), CAdvMain::kUnitsFromImage);
}

TEST_F(OutputItemsOnPage, OtherFramesWhoseSizeChangedTakeItsCropOrTheFreeCropWhenItNoLongerFits) {
    Put(0x111E, 1);
    Put(0x806D, 1); // film thumbnails
    ASSERT_NE(Open(), nullptr);
    CImage* current = NewImage(); // each frame 60 x 80 preview pixels at 75 dpi
    CImage* small = NewImage();
    CImage* large = NewImage();
    CImage* untouched = NewImage();
    for (CImage* image : {current, small, large, untouched})
        host_.frameViews.push_back(AddView(image));
    host_.currentImage = current;
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // Empties the queue of what opening the page may have posted; the message count at the end
    // relies on it.
    bus->RemoveMessage(-1, 1);
    // 128 x 128 pixels at 300 dpi are 32 x 32 at 75 and fit; 640 x 480 (160 x 120) do not.
    small->SetOutItemID(0x43002000, true);
    // The fit is judged by the image's 60 x 80 pixels, not the view's 600 x 800 frame, in which
    // 160 x 120 would have room.
    large->SetOutItemID(0x43004000, true);
    // Same size as the large frame but not marked as changed: the flag alone decides that this
    // frame keeps its id and crop.
    untouched->SetOutItemID(0x43004000, false);
    const TRect<double> kept(5, 6, 25, 36);
    // Frame views follow the order of the loop above: 0 current, 1 small, 2 large, 3 untouched.
    host_.frameViews[3]->SetCropRect(kept, false);

    Panel().ApplyOtherImageforCustom();
    TRect<double> crop;
    host_.frameViews[1]->GetCropRect(crop);
    EXPECT_EQ(crop, TRect<double>(0, 0, 32, 32));
    EXPECT_EQ(small->GetOutItemID(), 0x43002000u);
    EXPECT_EQ(small->GetSelectInfo(), crop) << "the crop is the frame's selection";
    EXPECT_EQ(large->GetOutItemID(), 0x4B000001u) << "back to the free crop";
    EXPECT_EQ(untouched->GetOutItemID(), 0x43004000u);
    host_.frameViews[3]->GetCropRect(crop);
    EXPECT_EQ(crop, kept);
    EXPECT_EQ(bus->GetMsgQCount(), 2) << "a live preview for each frame that changed";
    EXPECT_TRUE(bus->ContainsMessage(kMsgLivePreview, nullptr, nullptr));
}

TEST_F(OutputItemsOnPage, EnteringThePageKeepsEachFramesCropAndGivesAFrameWithoutItsSizeTheFreeCrop) {
    Put(0x111E, 1);
    Put(0x806D, 1); // film thumbnails
    ASSERT_NE(Open(), nullptr);
    CImage* current = NewImage();
    CImage* sized = NewImage();
    CImage* lost = NewImage();
    for (CImage* image : {current, sized, lost})
        host_.frameViews.push_back(AddView(image));
    host_.currentImage = current;
    sized->SetOutItemID(0x43002000, false); // 128 x 128 pixels
    lost->SetOutItemID(0x47000099, false);  // a user's size since deleted
    // 32 x 32 as the size asks, but away from the corner, so a crop worked out anew at (0, 0, 32,
    // 32) would not pass for the kept one.
    const TRect<double> kept(4, 6, 36, 38);
    host_.frameViews[1]->SetCropRect(kept, false);
    // Starts out not empty, so the empty crop read back later must come from the reset.
    host_.frameViews[2]->SetCropRect(TRect<double>(1, 2, 30, 40), false);
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    bus->RemoveMessage(-1, 1);

    Panel().CheckAndApplyOtherImage();
    TRect<double> crop;
    host_.frameViews[1]->GetCropRect(crop);
    EXPECT_EQ(crop, kept) << "the frame's own crop comes back";
    EXPECT_EQ(sized->GetOutItemID(), 0x43002000u);
    EXPECT_EQ(lost->GetOutItemID(), 0x4B000001u);
    host_.frameViews[2]->GetCropRect(crop);
    EXPECT_TRUE(crop.IsEmpty()) << "the free crop's default: the whole frame";
    EXPECT_EQ(bus->GetMsgQCount(), 1) << "a live preview for the frame that lost its size only";
    EXPECT_TRUE(bus->ContainsMessage(kMsgLivePreview, nullptr, nullptr));
}

} // namespace
