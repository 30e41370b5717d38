/*
 * Drives the output-size settings with a fake window and a fake advanced panel and checks which
 * size, resolution, scale and paper area result. Both fakes append their calls to one shared log,
 * so a test can compare effects and their order as text; numbers come back through return values,
 * output arguments and the capability store. The fixture fills that store and offers one purpose
 * with three sizes before a test body runs. A test then sets capabilities, pop-up values and mode
 * flags, makes its call, and clears the log where a later step compares it whole.
 */
#include "ui/main/output/COutputSizeSettings.h"

#include "classlib/LControl.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "pipeline/image/CImage.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvOutputPanel.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Prints top, left, bottom, right, while the TRect constructor takes left, top, right, bottom:
// TRect(20, 10, 220, 110) gives 10,20,110,220. The int casts cut fractions off, so 582.75 appears
// as 582.
std::string RectText(const TRect<double>& r) {
    return std::to_string(int(r.top)) + "," + std::to_string(int(r.left)) + "," +
           std::to_string(int(r.bottom)) + "," + std::to_string(int(r.right));
}

// The advanced panel as far as the output-size operations use it.
struct FakeAdv : CAdvOutputPanel {
    explicit FakeAdv(Log& log) : log(log) {}
    CPurposeItem* ReturnAdvPurposeSizeItem() override { return purpose; }
    COutputSizeItem* ReturnAdvOutputSizeItem() override { return current; }
    LControl* GetAdvOutputSizeMenuPtr() override { return popup; }
    uint32_t GetCurrentPurposeItemID() override { return 0xA0000008; }
    uint32_t GetCurrentOutputSizeItemID() override { return current ? current->GetItemID() : 0; }
    void SetCurrentItemID(uint32_t p, uint32_t o, CImage*) override {
        log.push_back("SetCurrentItemID " + std::to_string(p) + " " + std::to_string(o));
    }
    // Writes the purpose id alone and leaves the units argument as the caller set it. The null
    // check lets a caller ask without wanting the id.
    void GetPurposeItemIDAndUnits(uint32_t* p, uint32_t*, CImage*, bool) override {
        if (p)
            *p = 0xA3000002;
    }
    bool GetCurrentSwapMode(CImage*, short) override { return swapped; }
    // Logs the one-based index and then five digits: swap reset, purpose pop-up given, output
    // pop-up is this panel's own, all images, resolutions reset. The text 2 00111 therefore means
    // entry 2 with the swap kept, no purpose pop-up, the right output pop-up, all images and reset
    // resolutions. The two unnamed flags leave no trace.
    void OnCommonOutputSizeItem(long index, bool resetSwap, bool, LControl* purposePopup,
                                LControl* outputPopup, bool allImages, bool resetResolutions,
                                bool) override {
        log.push_back("OnCommonOutputSizeItem " + std::to_string(index) + " " +
                      std::to_string(resetSwap) + std::to_string(purposePopup != nullptr) +
                      std::to_string(outputPopup == popup) + std::to_string(allImages) +
                      std::to_string(resetResolutions));
        // The choice has to take effect here, because the code under test compares the size before
        // and after this call when it decides about the resolution. An index outside 1 to the item
        // count leaves the current size alone.
        if (purpose && index >= 1 && index <= purpose->GetSubItemCount())
            current = static_cast<COutputSizeItem*>((*purpose->GetSubItems())[size_t(index - 1)]);
    }
    const TItem<unsigned long>& GetResolutionItems() override { return sResolutionItemsPlat; }
    void OnResolution(long index, bool) override {
        log.push_back("OnResolution " + std::to_string(index));
    }
    // This flag is separate from the window's own japanese flag. A test of the paper lists must
    // set the one in the panel, a test of the default photo paper the one in the window.
    const TItem<unsigned long>& GetSupportedSizeItems() override {
        return japanese ? sSupportedSizeItemsJap : sSupportedSizeItems;
    }
    const TItem<SDim32>& GetPaperSizeItems() override {
        return japanese ? sPaperSizeJapItems : sPaperSizeItems;
    }
    void OnKeepProportions(long on, bool, CImageView*) override {
        log.push_back("OnKeepProportions " + std::to_string(on));
    }
    void OnResetMultipleCrop() override { log.push_back("OnResetMultipleCrop"); }
    TRect<double> GetSavedCrop() override { return savedCrop; }
    void ResetSavedCrop() override { log.push_back("ResetSavedCrop"); }
    // The three values run together in the log: 10010 is 100 percent, shown, without focus, and
    // 25001 is 250 percent, not shown, with focus.
    void OnScaleArrow(long percent, bool show, bool focus) override {
        log.push_back("OnScaleArrow " + std::to_string(percent) + std::to_string(show) +
                      std::to_string(focus));
    }
    void OnCropChanged(const TRect<double>& crop) override {
        log.push_back("OnCropChanged " + RectText(crop));
    }
    void SetUnitsFlag(uint32_t flags) override {
        log.push_back("SetUnitsFlag " + std::to_string(flags));
    }

    Log& log;
    CPurposeItem* purpose = nullptr;
    COutputSizeItem* current = nullptr;
    LControl* popup = nullptr;
    bool swapped = false;
    bool japanese = false;
    TRect<double> savedCrop;
};

// The main window in advanced mode, with the preview pieces a paper change resets.
struct FakeWindow : COutputSizeWindow {
    // Hands the same log to the panel, so calls on the window and on the panel end up in one
    // sequence and their relative order can be checked.
    explicit FakeWindow(Log& log) : log(log), adv(log) {}
    bool IsAdvancedMode() override { return advanced; }
    CImage* GetCurrentImage() override { return image; }
    long GetImageCount() override { return long(images.size()); }
    // Image numbers start at 1, so index 0 would wrap to a huge size_t and read outside the
    // vector. An entry may be null; the scale test puts one between two images.
    CImage* GetImage(long index) override { return images[size_t(index - 1)]; }
    CAdvOutputPanel& GetAdvMain() override { return adv; }
    bool IsJapaneseLayout() override { return japanese; }
    // Records whether the lookup was made for the window's current image, so a test sees which
    // image was passed on as well as which item came back.
    CPurposeItem* ReturnSimPurposeSizeItem(CImage* forImage) override {
        log.push_back(std::string("SimPurpose ") + (forImage == image ? "current" : "other"));
        return simPurpose;
    }
    COutputSizeItem* ReturnSimOutputSizeItem() override { return simCurrent; }
    LControl* GetSimPurposeMenuPtr() override { return simPopup; }
    LControl* GetSimOutputSizeMenuPtr() override { return simPopup; }
    uint32_t GetSimItemResolution(CImage*) override { return 240; }
    void ResetSimplePurposeItem(uint32_t id) override {
        log.push_back("ResetSimplePurposeItem " + std::to_string(id));
    }
    void AppendCustomOutputSizeItem(CSimItem*) override { log.push_back("AppendCustom"); }
    bool IsRatioFixedMode() override { return ratioFixed; }
    bool IsAvailableCropMode() override { return cropMode; }
    bool IsOtherLanguageSettings() override { return otherLanguage; }
    void ClearToneTarget() override { log.push_back("ClearToneTarget"); }
    // A preview exists exactly when a current image is set, so a test switches the preview on or
    // off through the image pointer.
    bool HasPreview() override { return image != nullptr; }
    void DeletePreview() override { log.push_back("DeletePreview"); }
    void DeletePreviewImage(short which) override {
        log.push_back("DeletePreviewImage " + std::to_string(which));
    }
    void ResetPreviewView() override { log.push_back("ResetPreviewView"); }
    void SetViewCrop(const TRect<double>& crop, bool quietly) override {
        log.push_back("SetViewCrop " + RectText(crop) + (quietly ? " quietly" : ""));
    }
    bool IsListening() override { return listening; }
    // Changes the state as well as logging it, so a later IsListening call gets the new value. A
    // Deaf and Listening pair in the log shows which calls ran while listening was off.
    void SetListening(bool on) override {
        listening = on;
        log.push_back(on ? "Listening" : "Deaf");
    }
    void UpdateHistogram(bool) override { log.push_back("UpdateHistogram"); }
    void ResetAllTone() override { log.push_back("ResetAllTone"); }
    void SetThresholdWindowValue(uint32_t value) override {
        log.push_back("Threshold " + std::to_string(value));
    }
    // With prescan at 0 the caller's resolution stays as it was; another value replaces it, as 100
    // does in the cleared-crop test.
    void GetPreScanDPI(unsigned long& resolution) override {
        if (prescan)
            resolution = prescan;
    }
    // Keeps the area as doubles because the logged frame text has lost its fractions.
    void SetPreviewGeometry(bool zoomed, unsigned long res, const TRect<double>& area) override {
        log.push_back("Geometry " + std::to_string(zoomed) + " " + std::to_string(res));
        previewArea = area;
    }
    void SetImageFrame(const TRect<double>& area) override {
        log.push_back("SetImageFrame " + RectText(area));
    }
    void CalcFrameRect(bool) override { log.push_back("CalcFrameRect"); }
    void AdjustRulers(bool) override { log.push_back("AdjustRulers"); }
    void RefreshPreviewFrame() override { log.push_back("RefreshPreviewFrame"); }

    Log& log;
    FakeAdv adv;
    CImage* image = nullptr;
    std::vector<CImage*> images;
    CPurposeItem* simPurpose = nullptr;
    COutputSizeItem* simCurrent = nullptr;
    LControl* simPopup = nullptr;
    bool advanced = true;
    bool japanese = false;
    bool ratioFixed = false;
    bool cropMode = true;
    bool otherLanguage = false;
    bool listening = true;
    unsigned long prescan = 0;
    TRect<double> previewArea;
};

// Units 0 marks a print size counted at 1200 per inch, so 4800 x 7200 is 4 x 6 inches. Units 5
// marks a size in plain pixels, such as 640 x 480.
SSimItemDesc SizeRow(uint32_t id, double w, double h, uint32_t units) {
    return SSimItemDesc(id, 0, "size", UDataType(w), UDataType(h), UDataType(units), 0);
}

// Sets up advanced mode with the print size current, a pop-up at entry 1 and no image. Tests
// change single parts of this state and rely on the rest.
class OutputSize : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills the capability table before a test uses Put or Get, which reach it through static
        // calls and pass no store.
        store_.MakeCapability(sCapDesc, sNumOfCapDesc);
        popup_.SetMaxValue(10);
        popup_.SetValue(1);
        window_.adv.popup = &popup_;
        // The advanced purpose: free crop, a 4 x 6 inch print and a 640 x 480 screen size.
        purpose_ = std::make_unique<CPurposeItem>(
            SSimItemDesc(0xA0000008, 0, "adv", UDataType(300u), UDataType(), UDataType(), 0));
        freeCrop_ = std::make_unique<COutputSizeItem>(SizeRow(0x4B000001, 0, 0, 0));
        print_ = std::make_unique<COutputSizeItem>(SizeRow(0x42000010, 4800, 7200, 0));
        print_->SetPourType(0xA0000001);
        screen_ = std::make_unique<COutputSizeItem>(SizeRow(0x43004000, 640, 480, 5));
        screen_->SetPourType(0xA3000002);
        // The order of these calls gives the menu positions that the tests expect: print is 1,
        // free crop 2 and screen 3. The fixture's unique_ptrs own the items; the purpose and the
        // window receive plain pointers.
        purpose_->AddSubItem(print_.get());
        purpose_->AddSubItem(freeCrop_.get());
        purpose_->AddSubItem(screen_.get());
        window_.adv.purpose = purpose_.get();
        window_.adv.current = print_.get();
    }
    static void Put(uint32_t id, uint32_t value) { CCapMgr::SetCapValue(id, value, TWTY_UINT32); }
    static uint32_t Get(uint32_t id) { return CCapMgr::GetCapValue(id, TWTY_UINT32); }

    // An image of width x height pixels at resolution, for an item of the purpose.
    std::unique_ptr<CImage> Image(short width, short height, long resolution, uint32_t purpose,
                                  uint32_t output) {
        // Rect takes top, left, bottom, right, so the height comes before the width, the reverse
        // of this function's parameters.
        Rect bounds{0, 0, height, width};
        auto image = std::make_unique<CImage>(bounds, resolution, 8, 3, 0, EImageClass(1), 0);
        image->SetPurItemID(purpose);
        image->SetOutItemID(output, false);
        return image;
    }

    CCapMgr store_;
    Log log_;
    // Holds a reference to log_, and sizes_ below holds one to this window. Members are built in
    // declaration order and destroyed in reverse, so log_, window_ and sizes_ must stay in this
    // order.
    FakeWindow window_{log_};
    LControl popup_{SPaneInfo{}, 'SOSz', 0, 0, 10};
    std::unique_ptr<CPurposeItem> purpose_;
    std::unique_ptr<COutputSizeItem> freeCrop_, print_, screen_;
    COutputSizeSettings sizes_{window_};
};

} // namespace

// The limit keeps resolution times percent at 960000: 1200 gives 800 and 300 gives 3200. Below 200
// dpi it stays at 4800, where 150 would otherwise give 6400, and this also covers 0, by which
// nothing can be divided.
TEST_F(OutputSize, ScaleMaxDependsOnTheResolutionFrom200Dpi) {
    EXPECT_EQ(COutputSizeSettings::CalculateScaleMax(2400), 400u);
    EXPECT_EQ(COutputSizeSettings::CalculateScaleMax(1200), 800u);
    EXPECT_EQ(COutputSizeSettings::CalculateScaleMax(300), 3200u);
    EXPECT_EQ(COutputSizeSettings::CalculateScaleMax(200), 4800u);
    EXPECT_EQ(COutputSizeSettings::CalculateScaleMax(150), 4800u);
    EXPECT_EQ(COutputSizeSettings::CalculateScaleMax(0), 4800u);
}

// The scale is the larger of the two percentages needed across and down, so the image covers the
// paper in both directions. A remainder below a tenth is dropped and a tenth or more rounds up:
// 150.05 gives 150, 150.1 gives 151 and 420.5 gives 421. The paper is turned to match the image,
// the result is held to the limit for the resolution, and above 2400 dpi it is 100.
TEST_F(OutputSize, ScaleAutoAdjustCoversTheDefaultPhotoPaper) {
    struct Case {
        const char* what;
        bool japanese;
        uint32_t resolution;
        short width, height;
        long imageRes;
        uint32_t scale;
    };
    const Case cases[] = {
        // 4 x 6 inches is 4800 x 7200 pixels at 1200 dpi.
        {"raw 150.05 (4800 / 3199) and 150", false, 1200, 3199, 4800, 1200, 150},
        {"raw 150.14 (4800 / 3197)", false, 1200, 3197, 4800, 1200, 151},
        // At 1501 dpi: paper 6004 x 9006, image 533 x 800 at 200 dpi is 4000 x 6004.
        {"raw exactly 150.1", false, 1501, 533, 800, 200, 151},
        {"landscape against 7200 x 4800", false, 1200, 4800, 3199, 1200, 150},
        {"above 2400 dpi", false, 3000, 3199, 4800, 1200, 100},
        {"never above 800 % at 1200 dpi", false, 1200, 10, 10, 1200, 800},
        {"never above 4800 % at 150 dpi", false, 150, 10, 12, 150, 4800},
        // 127 x 89 mm is 6000 x 4205; 3000 x 1000: 200 % across, 420.5 % down.
        {"Japanese paper", true, 1200, 3000, 1000, 1200, 421},
        {"Japanese paper, portrait", true, 1200, 1000, 3000, 1200, 421},
        {"half the resolution of the image", false, 600, 3199, 4800, 1200, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.japanese = c.japanese;
        Put(0x1118, c.resolution);
        auto image = Image(c.width, c.height, c.imageRes, 0xA0000001, 0x4B000001);
        // The flag decides whether the result is stored in the image. The first call just
        // computes, so the image must still stand at its initial 100; the second stores the same
        // figure.
        EXPECT_EQ(sizes_.ScaleAutoAdjust(image.get(), false), c.scale);
        EXPECT_EQ(image->GetScale(), 100u) << "not applied";
        EXPECT_EQ(sizes_.ScaleAutoAdjust(image.get(), true), c.scale);
        EXPECT_EQ(image->GetScale(), c.scale);
    }
}

// A print size is converted from 1200 per inch: 4800 is 4 inches, 10.16 cm, or 1200 pixels at the
// 300 dpi of 0x8089. A screen size is already in pixels and needs the 150 dpi of 0x808A for
// lengths, so 480 pixels become 3.2 inches. The image's own 75 dpi plays no part.
TEST_F(OutputSize, OutputDimensionOfPrintAndScreenSizes) {
    Put(0x8089, 300);
    Put(0x808A, 150);
    struct Case {
        uint32_t purpose, output, units;
        double width, height;
    };
    const Case cases[] = {
        {0xA0000001, 0x42000010, 5, 1200, 1800},
        {0xA0000001, 0x42000010, 1, 10.16, 15.24},
        {0xA0000001, 0x42000010, 0, 4, 6},
        {0xA3000002, 0x43004000, 5, 640, 480},
        {0xA3000002, 0x43004000, 0, 640.0 / 150, 3.2},
        {0xA3000002, 0x43004000, 1, 2.54 * 640 / 150, 2.54 * 480 / 150},
    };
    for (const Case& c : cases) {
        auto image = Image(100, 80, 75, c.purpose, c.output);
        double w = -1, h = -1;
        ASSERT_TRUE(sizes_.GetOutputDimension(c.units, w, h, image.get()));
        EXPECT_DOUBLE_EQ(w, c.width) << std::hex << c.output << " in " << c.units;
        EXPECT_DOUBLE_EQ(h, c.height) << std::hex << c.output << " in " << c.units;
        // The swap mode comes from the panel and exchanges the two results, so the width must now
        // equal the height expected above.
        window_.adv.swapped = true;
        ASSERT_TRUE(sizes_.GetOutputDimension(c.units, w, h, image.get()));
        EXPECT_DOUBLE_EQ(w, c.height) << "swapped";
        window_.adv.swapped = false;
    }

    auto free = Image(100, 80, 75, 0xA0000001, 0x4B000001);
    auto missing = Image(100, 80, 75, 0xA0000001, 0x43008000);
    // Neither image has set dimensions: one is a free crop, the other names an id that the purpose
    // does not hold. The call returns false and must leave both output values alone, which the
    // unequal start values -1 and -2 show.
    for (CImage* image : {free.get(), missing.get()}) {
        double w = -1, h = -2;
        EXPECT_FALSE(sizes_.GetOutputDimension(5, w, h, image));
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -2);
    }

    // A free crop falls back to the scale: argument, else capability 0x801C.
    Put(0x801C, 200);
    const CImageValue width(2.0, 300, 0), height(3.0, 300, 0);
    double w = 0, h = 0;
    // 2 x 3 inches at the given 150 percent make 3 x 4.5 inches.
    sizes_.CalcPrintSize(width, height, 0, w, h, 150, free.get());
    EXPECT_DOUBLE_EQ(w, 3.0);
    EXPECT_DOUBLE_EQ(h, 4.5);
    // A scale argument of 0 means the capability's 200 percent: 2 inches become 4, which is 1200
    // pixels at 300 dpi, and 3 inches become 1800 pixels.
    sizes_.CalcPrintSize(width, height, 5, w, h, 0, free.get());
    EXPECT_DOUBLE_EQ(w, 1200.0);
    EXPECT_DOUBLE_EQ(h, 1800.0);
}

TEST_F(OutputSize, ResolutionByTheClassOfTheImagesSize) {
    // The four values differ from one another, so the number returned tells which capability was
    // read.
    Put(0x8087, 301);
    Put(0x8088, 1201);
    Put(0x8089, 302);
    Put(0x808A, 151);
    auto print = Image(10, 10, 75, 0xA0000001, 0x42000010);
    auto screen = Image(10, 10, 75, 0xA3000002, 0x43004000);
    auto freePrint = Image(10, 10, 75, 0xA0000001, 0x4B000001);
    EXPECT_EQ(sizes_.GetOutputResolution(print.get()), 302u);
    EXPECT_EQ(sizes_.GetOutputResolution(screen.get()), 151u);
    EXPECT_EQ(sizes_.GetOutputResolution(freePrint.get()), 301u) << "a free crop is neither";
    // With the second argument true, a free crop under a print purpose counts as a print item,
    // although its resolution does not come from the print capability 0x8089.
    EXPECT_TRUE(sizes_.IsPrintItem(freePrint.get(), true));
    // Setting 0x111E to 1 moves the free crop from 0x8087 to 0x8088, hence 1201 in place of 301.
    Put(0x111E, 1);
    EXPECT_EQ(sizes_.GetOutputResolution(freePrint.get()), 1201u);

    // Without an image the class of the current size decides.
    window_.adv.current = screen_.get();
    EXPECT_TRUE(sizes_.IsScreenItem(nullptr, false));
    EXPECT_FALSE(sizes_.IsPrintItem(nullptr, false));
    double w = 0, h = 0;
    sizes_.CalcItemCropSize(nullptr, w, h);
    EXPECT_EQ(w, 640);
    window_.adv.current = print_.get();
    // The print size is scaled to the print resolution: 4800 x 302 / 1200 is 1208 pixels wide and
    // 1812 high. The screen size before it came back in pixels unchanged.
    sizes_.CalcItemCropSize(nullptr, w, h);
    EXPECT_DOUBLE_EQ(w, 4800.0 * 302 / 1200);
    EXPECT_DOUBLE_EQ(h, 7200.0 * 302 / 1200);

    // For a free crop the selection itself is the size: 105 - 5 is 100 wide and 56 - 6 is 50 high.
    freePrint->SetSelectInfo(TRect<double>(5, 6, 105, 56));
    sizes_.CalcItemCropSize(freePrint.get(), w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

TEST_F(OutputSize, BuildItemResolutionResetsAndKeepsAResolutionOutsideTheList) {
    window_.adv.current = screen_.get();
    Put(0x808A, 333);
    // With the first argument false the stored 333 is kept and copied to both 0x1118 and 0x1119.
    // It is not in the list, so the entry passed on is 0, and listening is off while the panel is
    // told.
    sizes_.BuildItemResolution(false, nullptr);
    EXPECT_EQ(Get(0x1118), 333u);
    EXPECT_EQ(Get(0x1119), 333u);
    EXPECT_EQ(log_, (Log{"Deaf", "OnResolution 0", "Listening"}));

    // With true, the four stored resolutions return to their defaults before the one for the
    // current screen size is selected.
    sizes_.BuildItemResolution(true, nullptr);
    EXPECT_EQ(Get(0x8088), 1200u);
    EXPECT_EQ(Get(0x8087), 300u);
    EXPECT_EQ(Get(0x8089), 300u);
    EXPECT_EQ(Get(0x808A), 150u);
    // The last log line is the closing Listening, so the selected entry is the one before it.
    EXPECT_EQ(log_[log_.size() - 2], "OnResolution 3") << "150 is the third entry";

    popup_.SetValue(0);
    log_.clear();
    sizes_.BuildItemResolution(true, nullptr);
    EXPECT_TRUE(log_.empty()) << "nothing without a chosen output size";
}

// The remembered mode belongs to the settings and not to a size, so it can pass from the print
// size to the screen size. A free crop and a window without crop mode do not take it.
TEST_F(OutputSize, ARememberedSwapGoesOntoAnyCurrentSize) {
    print_->SwapWH();
    // The call remembers the mode and also returns it packed: the swap flag in the upper 32 bits,
    // the item id in the lower 32.
    EXPECT_EQ(sizes_.GetSavedSwapMode(), (uint64_t(1) << 32) | 0x42000010u);
    print_->ResetSwapWH();

    window_.adv.current = screen_.get();
    sizes_.SetSavedSwapMode();
    EXPECT_TRUE(screen_->GetSwapMode()) << "another id takes the remembered mode";
    sizes_.SetSavedSwapMode();
    EXPECT_TRUE(screen_->GetSwapMode()) << "no toggling back when the modes agree";

    window_.adv.current = freeCrop_.get();
    sizes_.SetSavedSwapMode();
    EXPECT_FALSE(freeCrop_->GetSwapMode());
    window_.adv.current = print_.get();
    window_.cropMode = false;
    sizes_.SetSavedSwapMode();
    EXPECT_FALSE(print_->GetSwapMode());
    window_.cropMode = true;
    sizes_.ResetSavedSwapMode();
    sizes_.SetSavedSwapMode();
    EXPECT_FALSE(print_->GetSwapMode());
}

TEST_F(OutputSize, ResetOutputSizeItemChoosesTheEntryAndCarriesTheResolution) {
    Put(0x1118, 600);
    print_->SwapWH();
    sizes_.GetSavedSwapMode();
    popup_.SetValue(3);
    // The first argument asks for the default entry, so the free crop at 2 wins over the pop-up's
    // 3. The second is passed on as the swap reset, the third as the resolution reset, and the
    // fourth asks to carry the resolution over.
    sizes_.ResetOutputSizeItem(true, false, true, false);
    EXPECT_EQ(log_, Log{"OnCommonOutputSizeItem 2 00111"}) << "free crop is entry 2";
    window_.adv.current = screen_.get();
    sizes_.SetSavedSwapMode();
    EXPECT_FALSE(screen_->GetSwapMode()) << "the remembered swap was dropped";

    // Print to screen with the resolution kept: 600 dpi becomes the screen resolution.
    window_.adv.current = print_.get();
    log_.clear();
    // The pop-up still stands at 3, the screen size. Because the class changes from print to
    // screen, the 600 dpi in use is copied to 0x808A and selected as entry 7 of the resolution
    // list.
    sizes_.ResetOutputSizeItem(false, true, false, true);
    EXPECT_EQ(log_, (Log{"OnCommonOutputSizeItem 3 10110", "Deaf", "OnResolution 7", "Listening"}));
    EXPECT_EQ(Get(0x808A), 600u);

    // Same class, ratio-fixed or simple mode: the resolution is left alone.
    Put(0x808A, 150);
    window_.adv.current = print_.get();
    popup_.SetValue(1);
    log_.clear();
    // Print to print keeps the class, so the log holds the size choice alone and no resolution
    // step follows.
    sizes_.ResetOutputSizeItem(false, false, false, true);
    EXPECT_EQ(log_.size(), 1u);
    // The class does change from print to screen here, so it is the ratio-fixed mode that holds
    // the copy back and leaves 0x808A at 150.
    window_.ratioFixed = true;
    popup_.SetValue(3);
    window_.adv.current = print_.get();
    sizes_.ResetOutputSizeItem(false, false, false, true);
    EXPECT_EQ(Get(0x808A), 150u);

    popup_.SetValue(0);
    log_.clear();
    sizes_.ResetOutputSizeItem(true, true, true, true);
    EXPECT_TRUE(log_.empty()) << "nothing while no size is chosen";
}

// Follows one whole paper change with an image and a saved crop present. Old previews go first,
// then the crop is restored, tone and threshold are reset, and the new area is set before the
// frame and rulers are worked out from it; the redraw comes last.
TEST_F(OutputSize, SetPaperSizeStartsAFreshFlatbedArea) {
    auto image = Image(10, 10, 75, 0xA0000001, 0x4B000001);
    window_.image = image.get();
    window_.adv.current = freeCrop_.get();
    window_.adv.savedCrop = TRect<double>(20, 10, 220, 110);
    Put(0x1122, 16);
    Put(0x1110, 1);
    Put(0x8002, 1);
    Put(0x8014, 1);
    Put(0x1123, 50);
    const uint32_t threshold = CCapMgr::GetCapDefaultValue(0x1123, TWTY_UINT32);
    // Without this the threshold check below would prove nothing, since a default of 50 would look
    // the same whether or not it was restored.
    ASSERT_NE(threshold, 50u);

    sizes_.SetPaperSize(true, true, false, false);
    const Log expected{"ClearToneTarget", "DeletePreview", "DeletePreviewImage 0",
                       "DeletePreviewImage 1", "ResetPreviewView", "OnKeepProportions 0",
                       "OnResetMultipleCrop", "SetViewCrop 10,20,110,220 quietly",
                       "UpdateHistogram", "ResetAllTone", "Threshold " + std::to_string(threshold),
                       "Geometry 0 75",
                       // 4 x 6 inches at 75 dpi: 300 wide, 450 high.
                       "SetImageFrame 0,0,450,300", "CalcFrameRect", "AdjustRulers",
                       "OnScaleArrow 10010", "OnCropChanged 10,20,110,220", "RefreshPreviewFrame"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(Get(0x1123), threshold);
    EXPECT_EQ(Get(0x1110), 0u);
    EXPECT_EQ(Get(0x8002), 0u);
    EXPECT_EQ(Get(0x8014), 0u);
}

// Here no image is set, so HasPreview is false and no delete call is logged. The crop is cleared
// in place of being restored, and the output size is chosen again near the end, before the final
// redraw.
TEST_F(OutputSize, SetPaperSizeWithAClearedCropAndTheOutputSizeReset) {
    window_.adv.japanese = true;
    window_.prescan = 100;
    window_.ratioFixed = true;
    Put(0x1122, 16);
    Put(0x8032, 2);
    popup_.SetValue(3);
    sizes_.SetPaperSize(false, true, true, true);
    const Log expected{"ClearToneTarget", "ResetPreviewView", "OnResetMultipleCrop",
                       "SetViewCrop 0,0,0,0", "ResetSavedCrop", "UpdateHistogram", "Geometry 0 100",
                       // 100 x 148 mm (4725 x 6993) at 100 dpi.
                       "SetImageFrame 0,0,582,393", "CalcFrameRect", "AdjustRulers",
                       "OnScaleArrow 10010", "OnCropChanged 0,0,0,0", "SetUnitsFlag 4278190088",
                       // Ratio-fixed crops reset to the default entry and keep the resolution.
                       "OnCommonOutputSizeItem 2 10110", "RefreshPreviewFrame"};
    EXPECT_EQ(log_, expected);
    // The exact area is 582.75 by 393.75, which the frame text above shows as 582 and 393.
    EXPECT_DOUBLE_EQ(window_.previewArea.bottom, 6993.0 * 100 / 1200);
    EXPECT_DOUBLE_EQ(window_.previewArea.right, 4725.0 * 100 / 1200);
}

// The search compares the reference stored with a menu entry and returns its one-based position,
// or 0 when nothing matches. The menu has to be built by the purpose first, since that attaches
// the ids, and the test disposes of it itself.
TEST_F(OutputSize, FindItemFromSimIDWalksTheMenuReferences) {
    MenuRef menu = NewMenu(300, nullptr);
    purpose_->BuildMenu(menu, 0);
    EXPECT_EQ(COutputSizeSettings::FindItemFromSimID(menu, 0x43004000), 3);
    EXPECT_EQ(COutputSizeSettings::FindItemFromSimID(menu, 0x4B000001), 2);
    EXPECT_EQ(COutputSizeSettings::FindItemFromSimID(menu, 0x43008000), 0)
        << "no match although the last entry carries a reference";
    DisposeMenu(menu);
}

// The scale shown is put in force whatever the page's output size (the last figure: forced).
TEST_F(OutputSize, ScalesSwitchWithThePageMode) {
    EXPECT_EQ(sizes_.GetSavedScale(0), 100);
    sizes_.ChangeScale();
    EXPECT_EQ(log_.back(), "OnScaleArrow 10001") << "no image: the window's own scale";

    auto a = Image(10, 10, 75, 0, 0);
    auto b = Image(10, 10, 75, 0, 0);
    a->SetScale(250);
    b->SetScale(120);
    // The null entry makes sure that a pass over the images skips a place without an image.
    window_.images = {a.get(), nullptr, b.get()};
    window_.image = a.get();
    // Each image holds two scales. This call turns from the 250 just set to the other one, still
    // 100; the next scale set, 300, goes there, and the following call brings 250 back.
    sizes_.ChangeScale();
    EXPECT_EQ(log_.back(), "OnScaleArrow 10001") << "the other scale of the current image";
    a->SetScale(300);
    sizes_.ChangeScale();
    EXPECT_EQ(log_.back(), "OnScaleArrow 25001");
    EXPECT_EQ(b->GetScale(), 120u);

    // Both scales of an image must return to 100, so the test turns to the second one and reads it
    // too.
    sizes_.AllResetScale();
    EXPECT_EQ(a->GetScale(), 100u);
    a->ScaleChange();
    EXPECT_EQ(a->GetScale(), 100u) << "both of the image's scales";

    long resolution = 0;
    SDim32 minimum{0, 0};
    COutputSizeSettings::GetMinCropSize(resolution, minimum);
    EXPECT_EQ(resolution, 300);
    EXPECT_EQ(minimum.width, 48);
    EXPECT_EQ(minimum.height, 48);
}

// The same questions are asked in advanced and in simple mode. The mode flag decides whether the
// panel's items or the simple page's items, pop-ups and resolution answer.
TEST_F(OutputSize, ThePageInFrontAnswers) {
    EXPECT_EQ(sizes_.GetPurposeItem(nullptr, true), purpose_.get());
    EXPECT_EQ(log_, Log{"AppendCustom"}) << "the saved sizes are reloaded first";
    EXPECT_EQ(sizes_.GetPurposePopupMenuControl(), nullptr) << "no purpose pop-up in advanced";
    EXPECT_EQ(sizes_.GetOutputSizePopupMenuControl(), &popup_);

    auto image = Image(10, 10, 75, 0xA0000001, 0x42000010);
    log_.clear();
    sizes_.SetDefalutItemID(image.get());
    // In hexadecimal the first call passes 0xA0000008 and 0x42000010. The second passes
    // 0xA3000002, the purpose id that the fake panel reports, with 0 for the output.
    EXPECT_EQ(log_,
              (Log{"SetCurrentItemID 2684354568 1107296272", "SetCurrentItemID 2734686210 0"}))
        << "the page's ids, then the purpose class that fits with the output id kept";

    // In simple mode the simple page's items and resolution stand.
    window_.advanced = false;
    LControl simPopup(SPaneInfo{}, 'SiOS', 0, 0, 5);
    window_.simPopup = &simPopup;
    window_.simPurpose = purpose_.get();
    window_.simCurrent = screen_.get();
    window_.image = image.get();
    log_.clear();
    // Without an image the simple page's current size answers, the screen size. With an image its
    // own output id is looked up in the purpose, which finds the print size.
    EXPECT_EQ(sizes_.GetOutputSizeItem(nullptr, nullptr), screen_.get());
    EXPECT_EQ(sizes_.GetOutputSizeItem(image.get(), nullptr), print_.get());
    EXPECT_EQ(log_, (Log{"SimPurpose current", "SimPurpose current"}));
    EXPECT_EQ(sizes_.GetOutputResolution(image.get()), 240u);
    sizes_.ResetPurposeItem();
    // The number is 0xA0000001, the purpose id stored in the current image.
    EXPECT_EQ(log_.back(), "ResetSimplePurposeItem 2684354561");
    log_.clear();
    sizes_.SetDefalutItemID(image.get());
    sizes_.ResetOutputSizeItem(true, true, true, true);
    EXPECT_TRUE(log_.empty()) << "the simple output-size pop-up has no value";
    window_.advanced = true;
    log_.clear();
    sizes_.ResetPurposeItem();
    EXPECT_TRUE(log_.empty()) << "only in simple mode";
}
