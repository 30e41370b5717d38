// The advanced page hosted alone: a plain window (layout 2000) holding the page and the
// section container, a stand-in main window answering the page's calls, a controller past its
// start, a stand-in scanner that records lamp switches, and the capability store.
#pragma once

#include "../../support/FrameworkResources.h"
#include "../../support/ToneHostFake.h"
#include "ImageViewMaker.h"

#include "classlib/LCommander.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Resources.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/FrameworkClasses.h"
#include "ui/main/output/COutputSizeSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fv::test {

// A scanner whose lamp switches answer as told.
class LampScanner : public CScanner {
public:
    // Check-only questions are recorded along with real switches, in call order, so a test that
    // counts real switches has to filter on checkOnly. Any non-zero flag is stored as true. The
    // same lampResult answers both kinds of call.
    short ChangeTheLamp(bool film, unsigned long filmType, unsigned char checkOnly) override {
        switches.push_back({film, filmType, checkOnly != 0});
        return lampResult;
    }
    // The answer is 0 whatever lampResult holds, so a test can change the result of the switch
    // without changing that of the warm-up.
    short WarmUpTheLamp() override {
        ++warmUps;
        return 0;
    }
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    bool IsEnableFAU() override { return adapter; }
    struct Switch {
        bool film;
        unsigned long filmType;
        bool checkOnly;
    };
    int warmUps = 0;
    std::vector<Switch> switches;
    short lampResult = 0;
    bool adapter = true;
};

// A controller past its start (program state 1): confirmations are asked.
class PageIop : public CIop {
public:
    // The state is set in the constructor body, after the base class has set up its own.
    PageIop() : CIop(nullptr) { SetState(kProgramState_UIOpen); }
    short SetCurrentProfile() override { return 0; }
};

// The main window as the page sees it.
class FakeMainWindow : public CAdvHost {
public:
    // settings is the first data member, so it receives this host while the flags and pointers
    // declared after it are not yet initialised. Its constructor may keep the reference, but a
    // call back into the host at that point would read unset members.
    FakeMainWindow() : settings(*this) {}
    // COutputSizeWindow
    bool IsAdvancedMode() override { return advanced; }
    CImage* GetCurrentImage() override { return currentImage; }
    long GetImageCount() override { return long(images.size()); }
    // Images are numbered from 1: with two images, 1 and 2 give images[0] and images[1], while 0
    // and 3 give null. The test for i >= 1 is what keeps 0 from becoming a huge index after the
    // subtraction.
    CImage* GetImage(long i) override {
        return i >= 1 && size_t(i) <= images.size() ? images[size_t(i - 1)] : nullptr;
    }
    // Needs panel to be set. Open() does that once the window exists and before it initialises the
    // page.
    CAdvOutputPanel& GetAdvMain() override { return *panel; }
    bool IsJapaneseLayout() override { return japanese; }
    CPurposeItem* ReturnSimPurposeSizeItem(CImage*) override { return nullptr; }
    COutputSizeItem* ReturnSimOutputSizeItem() override { return nullptr; }
    LControl* GetSimPurposeMenuPtr() override { return nullptr; }
    LControl* GetSimOutputSizeMenuPtr() override { return nullptr; }
    uint32_t GetSimItemResolution(CImage*) override { return 300; }
    void ResetSimplePurposeItem(uint32_t) override {}
    void AppendCustomOutputSizeItem(CSimItem*) override {}
    bool IsRatioFixedMode() override { return false; }
    bool IsAvailableCropMode() override { return cropMode; }
    bool IsOtherLanguageSettings() override { return false; }
    bool IsListening() override { return true; }
    void SetListening(bool) override {}
    void ClearToneTarget() override {}
    // Answers from the same flag as HoldsImage(), so the two cannot differ in a test.
    bool HasPreview() override { return holdsImage; }
    // Only counts: holdsImage keeps its value, and HasPreview() goes on answering as before until
    // the test changes the flag.
    void DeletePreview() override { ++previewsDeleted; }
    void DeletePreviewImage(short) override {}
    void ResetPreviewView() override {}
    void SetViewCrop(const TRect<double>&, bool) override {}
    void UpdateHistogram(bool) override {}
    void ResetAllTone() override {}
    void SetThresholdWindowValue(uint32_t t) override { threshold = t; }
    // Fixed at 75, whereas GetPreviewResolution() answers from a field that merely starts at 75. A
    // test that changes the field makes the two differ.
    void GetPreScanDPI(unsigned long& r) override { r = 75; }
    void SetPreviewGeometry(bool, unsigned long, const TRect<double>&) override {}
    void SetImageFrame(const TRect<double>&) override {}
    void CalcFrameRect(bool) override {}
    void AdjustRulers(bool) override {}
    void RefreshPreviewFrame() override {}
    // CAdvHost
    CImageView* GetPreviewView() override { return previewView; }
    long GetImageViewCount() override { return long(frameViews.size()); }
    // Numbered from 1 like GetImage(), with null outside the range.
    CImageView* GetIndImageView(long i) override {
        return i >= 1 && size_t(i) <= frameViews.size() ? frameViews[size_t(i - 1)] : nullptr;
    }
    // Keeps the net depth of blocking: block, block, release leaves 1, and balanced pairs come
    // back to 0.
    void BlockThumbnailSelection(bool block) override { selectionBlocks += block ? 1 : -1; }
    // Null until Open() has stored the window, so a lookup made while the window is still being
    // built finds nothing.
    LPane* FindMainPane(PaneIDT id) override { return window ? window->FindPaneByID(id) : nullptr; }
    LWindow* GetMainWindow() override { return window; }
    bool IsMainWindowVisible() override { return true; }
    CScanner* GetScanner() override { return scanner; }
    CToneHost* GetToneHost() override { return &toneHost; }
    COutputSizeSettings& GetOutputSettings() override { return settings; }
    bool IsEnglishLayout() override { return !japanese; }
    bool HoldsImage() override { return holdsImage; }
    bool IsZoomMode() override { return zoomed; }
    bool HasZoomPreview() override { return zoomed && holdsImage; }
    // The flag forces the answer; otherwise the preview view decides, and without a view the
    // answer is false.
    bool IsPreviewMultiCrop() override {
        return multiCrop || (previewView && ImageViewMultiCrop(previewView));
    }
    short GetPreviewRotation() override { return rotation; }
    void SetRemovalCropMode(bool) override {}
    unsigned long GetPreviewResolution() override { return previewResolution; }
    TRect<double> GetPreviewCrop() override { return crop; }
    void UpdateControls() override { ++controlUpdates; }
    bool AreControlUpdatesSuspended() override { return false; }
    uint16_t GetCurrentScale() override { return scale; }
    void SetCurrentScale(uint16_t s) override { scale = s; }
    void SetFilmViewMode(bool) override {}
    void SetFilmType(bool, bool, bool) override {}
    void SetThumbnailView() override {}
    void OnZoomPreview() override { ++zoomPreviews; }
    // The array parameter is really a pointer, so the caller must supply kToneWindowCount entries.
    // The flag tells a call that passed nulls from no call at all.
    void SetToneWindows(LWindow* const windows[kToneWindowCount]) override {
        toneWindowsSet = true;
        for (int i = 0; i < kToneWindowCount; ++i)
            toneWindows[i] = windows[i];
    }
    // No flag is kept here: a null entry means either that no call came or that null was passed.
    void SetKeptSections(LView* const sections[kKeptSectionCount]) override {
        for (int i = 0; i < kKeptSectionCount; ++i)
            kept[i] = sections[i];
    }

    COutputSizeSettings settings;
    FakeToneHost toneHost;
    CImageView* previewView = nullptr;
    // The view and image pointers are borrowed; this class deletes none of them.
    std::vector<CImageView*> frameViews;
    std::vector<CImage*> images;
    CImage* currentImage = nullptr;
    int selectionBlocks = 0;
    CAdvOutputPanel* panel = nullptr;
    CScanner* scanner = nullptr;
    LWindow* window = nullptr;
    bool advanced = true;
    bool japanese = false;
    bool cropMode = true;
    bool holdsImage = false;
    bool zoomed = false;
    bool multiCrop = false;
    short rotation = 0;
    unsigned long previewResolution = 75;
    TRect<double> crop;
    uint16_t scale = 100;
    uint32_t threshold = 0;
    int controlUpdates = 0;
    int zoomPreviews = 0;
    int previewsDeleted = 0;
    bool toneWindowsSet = false;
    LWindow* toneWindows[kToneWindowCount] = {};
    LView* kept[kKeptSectionCount] = {};
};

// One object is both the top commander and the event loop: tests call ProcessNextEvent() on it,
// and the page's window is created under it.
class TopCommand : public LCommander, public LEventDispatcher {};

class PageFixture : public ::testing::Test {
protected:
    // The pane classes are registered before any window is made, because building a window from
    // its resource looks its panes up by class ID.
    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        ui::RegisterFrameworkClasses();
        URegistrar::RegisterClass<CFVEditText>();
        CPageAdvanced::RegisterClasses();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
        // A failure here leaves SetUp at once, so the controller is not made and Configure() does
        // not run; the test body is then skipped.
        ASSERT_EQ(OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
        fv::messages::SetAlertsDisplayed(false);
        store_.MakeCapability(sCapDesc, sNumOfCapDesc);
        iop_ = std::make_unique<PageIop>();
        new CMessageSender; // current until the controller ends
        // Assigned before Configure(), so that an override can put another scanner in its place.
        host_.scanner = &scanner_;
        // Kept last: a skip or a fatal failure inside an override returns only from the override,
        // and nothing after it would then run by mistake.
        Configure();
    }
    // Settings that hold before the page is made.
    virtual void Configure() {}

    // The window goes first, while the host, the controller and the class table its panes were
    // made with still exist. Deleting null is harmless when a test never called Open().
    void TearDown() override {
        delete window_;
        window_ = nullptr;
        // A static pointer outlives the fixture, so it must not keep pointing at this test's
        // host_.
        CPageAdvanced::sMainUI = nullptr;
        iop_.reset();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        CloseResFile(file_);
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
    }

    // Makes the host window with the page and initialises the page.
    CPageAdvanced* Open() {
        // Set before the window is built, so that the host is already there for panes that ask for
        // it during construction.
        CPageAdvanced::sMainUI = &host_;
        window_ = LWindow::CreateWindow(CPageAdvanced::kHostWindowID, &top_);
        // EXPECT with an explicit return, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_NE(window_, nullptr);
        if (!window_)
            return nullptr;
        host_.window = window_;
        // Null both when no pane has this ID and when the pane is of another class.
        page_ = dynamic_cast<CPageAdvanced*>(window_->FindPaneByID(CPageAdvanced::class_ID));
        EXPECT_NE(page_, nullptr);
        if (!page_)
            return nullptr;
        // Must come before Initialize(), because the host's GetAdvMain() dereferences this
        // pointer.
        host_.panel = page_->GetAdvMain();
        page_->Initialize();
        return page_;
    }
    CAdvMain& Panel() { return *page_->GetAdvMain(); }

    static void Put(uint32_t id, uint32_t value) { CCapMgr::SetCapValue(id, value, TWTY_UINT32); }
    static uint32_t Get(uint32_t id) { return CCapMgr::GetCapValue(id, TWTY_UINT32); }
    long ValueOf(PaneIDT id) { return page_->FindPaneByID(id)->GetValue(); }
    // Looks in the page first, then in the whole window for panes that lie outside the page.
    std::string TextOf(PaneIDT id) {
        LPane* pane = page_->FindPaneByID(id);
        if (!pane)
            pane = window_->FindPaneByID(id);
        Str255 text;
        pane->GetDescriptor(text);
        // A Pascal string holds its length in byte 0 and its characters from byte 1: "300" is 3,
        // '3', '0', '0'.
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    void SetText(PaneIDT id, const char* text) {
        Str255 p;
        // The length has to fit in one byte, so text may have at most 255 characters.
        p[0] = static_cast<unsigned char>(std::strlen(text));
        std::memcpy(p + 1, text, p[0]);
        page_->FindPaneByID(id)->SetDescriptor(p);
    }
    // Confirms a field as a key press would.
    bool Confirm(PaneIDT id, const char* text) {
        // The text goes in first, so the field already holds it when the panel handles the
        // confirmation. The panel is called directly, without a key event, and its answer is read
        // back from the record.
        SetText(id, text);
        SFVEditConfirm record{dynamic_cast<CFVEditText*>(page_->FindPaneByID(id)), false, true};
        EXPECT_NE(record.field, nullptr);
        Panel().OnConfirmDescriptor(&record);
        return record.result;
    }

    TopCommand top_;
    ResFileRefNum file_ = 0;
    // Constructed with the fixture and destroyed after TearDown, so the store outlives both the
    // window and the controller.
    CCapMgr store_;
    // The controller makes the message bus.
    std::unique_ptr<PageIop> iop_;
    LampScanner scanner_;
    FakeMainWindow host_;
    // Owned by the fixture and deleted in TearDown.
    LWindow* window_ = nullptr;
    // Belongs to the window and is deleted with it, so it is valid only between Open() and
    // TearDown.
    CPageAdvanced* page_ = nullptr;
};

} // namespace fv::test
