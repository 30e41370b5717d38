// The advanced-mode page of the main scanning window: stacked, collapsible sections holding the
// controls of every input, output, correction and colour setting. It owns the panels that give
// the controls their meaning (the input and output panel and the tone owner), opens the six
// floating tone windows, shows and hides sections as the light path, colour mode and colour
// setting change, and expands or collapses sections on request.
//
// The main window makes it from its layout by class id ('PgAd') after setting the page's host;
// it then calls Initialize once. CAdvScrollView ('AdSV') is the view class of the page's
// scrolling area.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LView.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageHandler.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/tone/owner/CToneFileDialogs.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAdvHost;
class CAdvImage;
class LScrollBar;
class CAdvMain;
class CAdvTone;
class LWindow;

class CPageAdvanced : public LView,
                      public LListener,
                      public CMessageHandler,
                      public CAdvancedPage {
public:
    static constexpr ClassIDT class_ID = 'PgAd';
    // The tone-window layouts, in the order the main window keeps them (the threshold window,
    // 1007, last).
    static constexpr ResIDT kToneWindowIDs[6] = {1003, 1004, 1005, 1006, 1008, 1007};
    // The section layouts, appended in this order.
    static constexpr ResIDT kSectionIDs[10] = {2006, 2007, 2008, 2009, 2010,
                                               2011, 2012, 2004, 2002, 2003};
    // The page's own settings, made inside it, and the plain window that hosts it alone.
    static constexpr ResIDT kSettingsLayoutID = 2001;
    static constexpr ResIDT kHostWindowID = 2000;
    static constexpr PaneIDT kSectionContainer = 'imaP';
    static constexpr PaneIDT kExpandControl = 'vExp';
    static constexpr PaneIDT kInnerView = 'vISt';
    static constexpr PaneIDT kSeparator = 'Sepa';
    static constexpr SInt32 kIconExpanded = 30100;
    static constexpr SInt32 kIconCollapsed = 30200;
    // The scroll bar the page puts along the container's right edge when its sections are
    // taller than the container.
    static constexpr PaneIDT kSectionScrollBar = 'SeSB';
    static constexpr MessageT msg_ScrollSections = 'SeSc';
    static constexpr SInt16 kSectionBarWidth = 15;

    // The main window, set before it makes its pages.
    static CAdvHost* sMainUI;

    explicit CPageAdvanced(LStream* inStream);
    ~CPageAdvanced() override;
    CPageAdvanced(const CPageAdvanced&) = delete;
    CPageAdvanced& operator=(const CPageAdvanced&) = delete;

    // Registers the page and its scrolling view with the class registry.
    static void RegisterClasses();

    void Initialize() override;
    void ListenToMessage(MessageT message, void* param) override;
    void HandleMessage(long code, unsigned long p1, unsigned long p2) override;

    void ShowToneWindow(ResIDT layoutID);
    LView* AppendView(LView* container, ResIDT layoutID);
    void AdjustViews(LView* container);
    // expand: 1 expand, 0 collapse, -1 toggle.
    void OnExpandView(LView* section, long expand);
    void ShowHideView(LView* container, PaneIDT paneID, bool show, bool adjust);
    // The visibility mask from the capability store, bit by bit as the sections are listed.
    static uint32_t CalcSectionMask();
    void HandleShowHideView();

    // What the main window and its simple page ask of the page, handed to its panel.
    void InitializeSetting() override;
    void EnterAdvanceMode() override;
    bool LeaveAdvanceMode() override;
    void StatusColorMode() override;
    void UpdateScaleValue(unsigned char) override;
    void SetUnitsFlag(uint32_t flags) override;
    void OnScaleArrow(long percent, bool show, bool focus) override;
    void ResetSavedCrop() override;
    void SetSavedCrop(const TRect<double>& crop) override;
    void OnCropChanged(const TRect<double>& crop) override;
    void OnResetMultipleCrop() override;
    void OnKeepProportions(long on, bool, CImageView* view) override;
    void ScaleAdjust(CImage* image, unsigned char keep) override;
    void StartReleaseCrop() override;
    void StopReleaseCrop() override;
    void OnImageSource(long index, bool checkAdapter, unsigned char fromUser) override;
    void GetCurrentItemID(uint32_t* purposeId, uint32_t* outputId, CImage* image) override;
    void SetCurrentPurposeItemID(uint32_t id) override;
    void ChangeToAdaptationItem() override;
    const TItem<unsigned long>& GetResolutionItems() override;
    void OnResolution(long index, bool fromUser) override;
    void OnCommonOutputSizeItem(long index, bool resetCrop, bool refresh,
                                LPopupButton* purposePopup, LPopupButton* outputPopup,
                                bool allImages, bool resetResolutions, bool) override;
    short GetColorModeIndex(EColorMode mode) override;
    void OnColorMode(long index, unsigned char showProgress, unsigned char) override;
    void OutSizeProportion() override;
    void BuildPurposeItem(unsigned char useDefault, unsigned char setCrop, unsigned char resetCrop,
                          unsigned char buildResolution, unsigned char appendCustom) override;
    void CheckAndApplyOtherImage() override;
    void ApplyOtherImageforCustom() override;
    void ApplyLivePreviewOtherImage(unsigned char force, unsigned char post) override;
    void ApplyUnitsOtherImage() override;
    void OnFilterDescreen(long index, unsigned char) override;
    void OnFilterUnSharp(long index, unsigned char, unsigned char) override;

    CAdvMain* GetAdvMain() const { return mAdvMain.get(); }
    CAdvTone* GetAdvTone() const { return mAdvTone.get(); }
    CAdvImage* GetAdvImage() const { return mAdvImage.get(); }
    const std::vector<LView*>& GetSections() const { return mSections; }
    uint32_t GetSectionMask() const { return mSectionMask; }
    // How far the sections are scrolled up (0: the first at the container's top).
    SInt32 GetSectionScroll() const { return mSectionTop; }
    LWindow* GetToneWindow(ResIDT layoutID) const;
    // Finds panes of the page's sections as well (they sit in the main window's container).
    LPane* FindPaneByID(PaneIDT id) override;

protected:
    void FinishCreateSelf() override;
    // The captions erase to the port's background: the page's own, whatever drew before it.
    void DrawSelf() override;

private:
    LView* FindSection(PaneIDT id) const;
    LView* Container() const;
    void LinkListeners(LView* view);

    std::unique_ptr<CAdvMain> mAdvMain;
    std::unique_ptr<CAdvImage> mAdvImage;
    CToneFileDialogs mToneFiles; // before the tone owner, which keeps its address
    std::unique_ptr<CAdvTone> mAdvTone;
    std::vector<LView*> mSections;
    uint32_t mSectionMask = 0;
    LPane* mHiddenSeparator = nullptr;
    LScrollBar* mSectionBar = nullptr;
    SInt32 mSectionTop = 0;
    LWindow* mToneWindows[6] = {};
};

// The view class of the page's scrolling area: every update redraws all of it.
class CAdvScrollView : public LView {
public:
    static constexpr ClassIDT class_ID = 'AdSV';
    explicit CAdvScrollView(LStream* inStream) : LView(inStream) {}
    void Draw(RgnHandle inSuperDrawRgn) override;
};
