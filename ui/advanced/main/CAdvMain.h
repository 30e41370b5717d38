// The input and output settings panel of the advanced page: image source, colour mode, paper
// size, film type and film size, output resolution, the output-size menu of its own purpose,
// units and scale, and the information lines of those settings. Every setting lives in the
// capability store; the panel keeps only user-interface state: the tables behind its pop-ups,
// the item ids of both light paths, the correction choices per light path and four locks.
//
// Its constructor builds the scan-setting item tree that the simple page uses too, so the
// advanced page is made before either page is shown. Main thread only.
#pragma once

#include "classlib/LListener.h"
#include "core/messages/MessageCodes.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageHandler.h"
#include "core/runtime/CRefCount.h"
#include "core/twain/PrivateCaps.h"
#include "core/types/EColorMode.h"
#include "core/types/TItem.h"
#include "core/types/TRect.h"
#include "ui/advanced/main/CAdvOutputPanel.h"
#include "ui/advanced/main/CSimItemFactory.h"
#include "ui/advanced/preview/CLivePreviewQueue.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/window/ScanWindowPanes.h"
#include "ui/simple/CImageValue.h"

#include <cstdint>

class CAdvHost;
class CAdvTone;
class CImageView;
class CPageAdvanced;
class LPane;
class LPopupButton;
struct SCustomItemData;
struct SFVEditConfirm;

// One correction choice per light-path slot, and the slot in force.
template <class T>
struct SCorrectionChoice {
    uint32_t value[2];
    uint32_t slot;
    void SetCurrent(uint32_t v) { value[slot] = v; }
    uint32_t GetCurrent() const { return value[slot]; }
    void Flip() { slot = slot ? 0 : 1; }
};

class CAdvMain : public LListener,
                 public CMessageHandler,
                 public CInfoProvider,
                 public CAdvOutputPanel,
                 private CSimItemContext {
public:
    // Messages of the page's controls and of the preview view.
    static constexpr MessageT msg_ImageSource = 'ImSr';
    static constexpr MessageT msg_ColorMode = 'CrMd';
    static constexpr MessageT msg_PaperSize = 'PSiz';
    static constexpr MessageT msg_FilmSize = 'FSiz';
    static constexpr MessageT msg_Resolution = 'Reso';
    static constexpr MessageT msg_OutputSize = 'SOSz';
    static constexpr MessageT msg_Units = 'Unit';
    static constexpr MessageT msg_ScaleArrows = 'ArrS';
    // Pane ids of the page.
    static constexpr PaneIDT kImageSourcePopup = 'aIms';
    static constexpr PaneIDT kColorModePopup = 'aCMd';
    static constexpr PaneIDT kPaperSizePopup = 'aPSz';
    static constexpr PaneIDT kResolutionPopup = 'aRes';
    static constexpr PaneIDT kResolutionField = 'aCRs';
    static constexpr PaneIDT kOutputSizePopup = 'SOSz';
    static constexpr PaneIDT kUnitsPopup = 'aUnt';
    static constexpr PaneIDT kScaleField = 'aSca';
    static constexpr PaneIDT kScaleArrows = 'arSc';
    static constexpr PaneIDT kInputWidthField = 'aWid';
    static constexpr PaneIDT kInputHeightField = 'aHei';
    static constexpr PaneIDT kOutputWidthField = 'aWiS';
    static constexpr PaneIDT kOutputHeightField = 'aHeS';
    static constexpr PaneIDT kKeepProportionsButton = 'KPro';
    static constexpr MessageT msg_KeepProportions = 'Prop';
    static constexpr MessageT msg_MultiCrop = 'MuCp';
    static constexpr MessageT msg_SwapOutputSize = 'mOSI';
    static constexpr MessageT msg_ResetMultiCrop = 'RsMc';
    static constexpr PaneIDT kMultiCropButton = 'MuCp';
    static constexpr PaneIDT kResetMultiCropButton = 'RsMc';
    static constexpr SInt32 kIconProportionsOn = 20002;
    static constexpr SInt32 kIconProportionsOff = 20003;
    // Panes of the main window.
    static constexpr PaneIDT kDataSizeField = 'DaSi';
    static constexpr PaneIDT kHorizontalSize = 'stHz';
    static constexpr PaneIDT kVerticalSize = 'stVt';
    static constexpr PaneIDT kColorModeIcon = 'stCI';
    static constexpr PaneIDT kColorModeCaption = 'stCM';
    static constexpr PaneIDT kResolutionCaption = 'stRs';
    static constexpr PaneIDT kSourceCaption = 'stPt';
    static constexpr PaneIDT kThumbnailButton = 'ThuB';
    static constexpr PaneIDT kThumbnailSizeButton = 'SThu';
    // The custom-size window's verdict.
    static constexpr MessageT msg_CustomSizes = 'ROsm';
    // The entry after the sizes that opens the custom-size window: string list 17083, item 1.
    static constexpr short kCustomEntryList = 17083;
    // Purposes and sizes both light paths start with.
    static constexpr uint32_t kDefaultPurposeID = 0xA0000001;
    static constexpr uint32_t kDefaultOutputSizeID = 0x4B000001;
    static constexpr uint32_t kAdvPurposeID = 0xA0000008;
    // How the units were set.
    static constexpr uint32_t kUnitsFromCapability = 0xFF000004;
    static constexpr uint32_t kUnitsFromCapabilityTyped = 0xFF000008;
    static constexpr uint32_t kUnitsFromItemTyped = 0xFF000006;
    static constexpr uint32_t kUnitsFromItem = 2;
    static constexpr uint32_t kUnitsFromImage = 1;

    CAdvMain(CPageAdvanced* page, CAdvHost* host, CAdvTone* tone);
    ~CAdvMain() override;
    CAdvMain(const CAdvMain&) = delete;
    CAdvMain& operator=(const CAdvMain&) = delete;

    static CPageAdvanced* GetPageAdvanced() { return sPageAdvanced; }

    // Builds the items of a descriptor table; the last one built, or null.
    CSimItem* CreateSimItems(const SSimItemDesc* table, long count);
    void Initialize();
    void InitializeSetting();
    void EnterAdvanceMode();
    // False keeps the page: a needed change failed or was declined.
    bool LeaveAdvanceMode();

    void ListenToMessage(MessageT message, void* param) override;
    void HandleMessage(long code, unsigned long p1, unsigned long p2) override;
    bool GetInfo(EInfoTag tag, StringPtr label, StringPtr value, long* state, long* style,
                 long* format) override;
    void OnConfirmDescriptor(SFVEditConfirm* confirm);

    // --- Image source, colour mode, paper ------------------------------------------------
    void OnImageSource(long position, bool init, bool fromUser);
    bool AvailableFAU(bool setMenu);
    void OnColorMode(long position, bool showProgress, bool keepAutoToneMenu);
    void AdjustColorMode();
    void DoAdjustColorMenu(bool apply);
    void SetMultiCropModeColorType();
    void SelectMultiCropModeColorType();
    void StatusColorMode();
    void SetResolutionType(unsigned long oldLightPath, unsigned long oldFilmType);
    void OnPaperSize(long position, bool apply, bool reshape, bool resetCrop, bool confirm);

    // --- Film type and size ---------------------------------------------------------------
    void OnFilmType(long position, bool sourceChanged, bool fromUser, bool init);
    void OnFilmSize(long position, bool update);
    // Film type changed: the tone starts afresh and every film frame's view turns negative
    // or positive and renders again.
    void HandleChangeFilmType(bool negative, bool showProgress);
    void HandleFilmViewModeChanged();
    // Renders the previews again with the corrections in force.
    void HandleDummyImageProcessing();

    // --- Resolution -----------------------------------------------------------------------
    void OnResolution(long position, bool fromUser) override;
    bool OnResolutionEdit(bool report);
    static bool IsValidResolution(long value, long maximum);
    static void ShowResolutionError(const long* maximum);
    // The largest typed resolution in multi-crop mode.
    long GetMultiCropMaxResolution();

    // --- Crop limits ------------------------------------------------------------------------
    // The largest scannable width and height in pixels at the resolution, and its rectangle
    // when asked: the paper size cut to the glass on the flatbed, the film holder on the film
    // adapter, the thumbnail image (the argument, else the current one) in film-thumbnail mode
    // unless ignoreThumbnail. Zero without a scanner. The colour mode does not count.
    void GetMaxAreaSize(EColorMode, unsigned long resolution, double* width, double* height,
                        TRect<double>* area, CImage* image, bool ignoreThumbnail);

    // --- Live preview (film adapter) -----------------------------------------------------
    // Schedules a render of the preview view's crop: after the double-click time when the
    // crop is empty, else at the next idle.
    void ExecuteLivePreview();
    // Film-thumbnail mode: every frame other than the current one whose crop changed (all of
    // them with force) takes its crop as its selection and renders (queued with post).
    void ApplyLivePreviewOtherImage(bool force, bool post);
    // A pending render is queued again for the preview view, without delay.
    void DeferLivePreview(long);
    // Renders the view's crop of its film image now; 0 or the rendering error (also posted
    // as message 1800). Other images are not rendered.
    short DoLivePreview(CImageView* view, bool skipAutoTone, bool refresh);
    // Automatic tone for one view's image (skip: nothing), or its reset where it is not
    // available; render re-processes an image that keeps its tone.
    void ApplyStadProcessing(bool skip, CImageView* view, bool render, bool forceReset);
    // A view going away: a render still queued for it is dropped.
    void ForgetImageView(CImageView* view) { mLivePreview.Forget(view); }
    // Message 2000: resumes thumbnail selection and renders the named view, if it still is.
    void HandleLivePreviewMessage(unsigned long p1, unsigned long p2);

    // --- Information rows and sizes -------------------------------------------------------
    uint64_t GetCurrentImageSize(const CImageValue& width, const CImageValue& height,
                                 unsigned long resolution, CImage* image);
    // The data size as shown: its text and whether it is a large one (text traits 131).
    static void FormatDataSize(uint64_t bytes, Str255 text, bool& large);
    void StatusNum(const CImageValue& width, const CImageValue& height);
    void DrawCropSize(const CImageValue& width, const CImageValue& height);
    bool IgnoreDrawCropSize();
    void UpdateInfo(EInfoTag tag);
    // Asks the information window again for the lines that follow from an answered one.
    void RefreshFollowingLines(EInfoTag tag);

    // --- Units and scale ------------------------------------------------------------------
    void OnUnits(long position);
    bool IsDrawScaleMode();
    long GetScaleValue();
    void UpdateScaleValue(long percent);
    void IgnoreUpdateScale(bool on) { mIgnoreUpdateScale = on; }
    void OnScaleArrow(long percent, bool focus, bool force) override;
    bool OnScaleEdit(bool showError, bool selectText);
    bool OnPrintSizeEdit(PaneIDT paneID, bool showError);
    void ScaleAdjust(CImage* image, bool keep);
    void SetScaleMax();
    void CorrectScale(COutputSizeItem* item, CImage* image);

    // --- Output size of the page ----------------------------------------------------------
    void GetImageValue(CImageValue& width, CImageValue& height) const {
        width = mOutWidth;
        height = mOutHeight;
    }
    void SetImageValue(const CImageValue& width, const CImageValue& height) {
        mOutWidth = width;
        mOutHeight = height;
    }

    // --- Item ids and tables (also what the main window's output-size operations use) ----
    CPurposeItem* ReturnAdvPurposeSizeItem() override { return mAdvPurposeItem; }
    COutputSizeItem* ReturnAdvOutputSizeItem() override;
    LControl* GetAdvOutputSizeMenuPtr() override;
    LControl* GetAdvPurposeMenuPtr() { return nullptr; }
    uint32_t GetCurrentPurposeItemID() override { return mPurposeItemID[0]; }
    uint32_t GetCurrentOutputSizeItemID() override { return mOutputSizeItemID[0]; }
    void SetCurrentPurposeItemID(uint32_t id) { mPurposeItemID[0] = id; }
    void SetCurrentOutputSizeItemID(uint32_t id) { mOutputSizeItemID[0] = id; }
    void SetCurrentItemID(uint32_t purpose, uint32_t output, CImage* image) override;
    // Another image shown (a film frame taking the focus): its output size is selected in the
    // page's pop-up without a broadcast, and the resolution pop-up follows the image.
    void RefrectOutputSize(CImage* image);
    // The size in force before a change of the output size.
    void SetBeforeItemID(uint32_t id) { mBeforeItemID = id; }
    void GetPurposeItemIDAndUnits(uint32_t* purpose, uint32_t* units, CImage* image, bool) override;
    bool GetCurrentSwapMode(CImage* image, short mode) override;
    // A fixed size that does not fit the preview area in either direction (null: invalid).
    bool IsInvalidOutputSizeItem(COutputSizeItem* item, short swapHint, CImageView* view);
    void OnCommonOutputSizeItem(long index, bool resetCrop, bool setCrop, LControl* purposePopup,
                                LControl* outputPopup, bool allImages, bool resetResolutions,
                                bool) override;
    // The item asks for a new crop although none was asked for: a fixed size or film outside
    // thumbnails, with no crop on the view.
    bool IsForceResetCrop(COutputSizeItem* item);
    // Rebuilds the output-size pop-up from the page's purpose (its sizes sorted into free,
    // print and screen, each group ending in a separator, then the custom-size entry) and
    // applies the current size again, or the free crop when the purpose has no such size.
    void BuildPurposeItem(bool useDefault, bool setCrop, bool resetCrop, bool buildResolution,
                          bool appendCustom);
    void SortAdvOutputSize(CPurposeItem* purpose);
    // The custom-size window's sizes replace the purpose's own (when saved) and the page in
    // front rebuilds its menu.
    void OnRebuildOutputSizeMenu(const SCustomItemData* data);
    // Film thumbnails: the other frames whose custom size was renamed fall back to the free
    // crop, those whose size changed take it again (marked to be applied).
    void CheckOtherImageforCustom(CPurposeItem* purpose, const SCustomItemData& data);
    // Film thumbnails: the other frames get their own items' default crops and scale, and a
    // live preview where one is due.
    void CheckAndApplyOtherImage();
    void ApplyOtherImageforCustom();
    void ApplyUnitsOtherImage();
    // Puts the item's default crop (or the crop kept aside) into the view; false when the
    // item cannot be used there, nothing changed then.
    bool SetSimpleDefaultCrop(bool redraw, COutputSizeItem* item, CImageView* view);
    uint64_t GetAdvPurposeItemID() const;
    void SetAdvPurposeItemID(uint64_t ids);
    uint64_t GetAdvOutPutItemID() const;
    void SetAdvOutPutItemID(uint64_t ids);
    void ChangeToAdaptationItem();
    static uint32_t GetDefaultPurposeItemID() { return kDefaultPurposeID; }
    static uint32_t GetDefaultOutputSizeItemID() { return kDefaultOutputSizeID; }

    const TItem<EColorMode>& GetColorModeItems() const { return *mColorModeItems; }
    const TItem<unsigned long>& GetResolutionItems() override { return *mResolutionItems; }
    void SetResolutionItems(const TItem<unsigned long>& table);
    const TItem<unsigned long>& GetSupportedSizeItems() override { return *mSupportedSizeItems; }
    const TItem<SDim32>& GetPaperSizeItems() override { return *mPaperSizeItems; }
    TRect<double> GetSavedCrop() override { return mSavedCrop; }
    void SetSavedCrop(const TRect<double>& crop) { mSavedCrop = crop; }
    void ResetSavedCrop() override { mSavedCrop = TRect<double>(); }
    void SetUnitsFlag(uint32_t flags) override { mUnitsFlags = flags; }
    uint32_t GetUnitsFlag() const { return mUnitsFlags; }

    // --- Crop and output size ----------------------------------------------------------------
    // The output size of a crop of w x h preview pixels (an empty crop: the whole area), with
    // the view's proportions and the limits; null outputs are skipped. A passed view counts
    // its image's output resolution, else the resolution in force counts.
    void CalcCropSize(double w, double h, CImageValue* outW, CImageValue* outH, CImageView* view);
    // Output width and height that both equal the largest output size make the crop cover the
    // whole preview.
    void AdjustMaximumCrop(const CImageValue& width, const CImageValue& height);
    // A new output resolution: the output size keeps its physical length, the crop is held in
    // the area and above the minimum; the values are stored and left in the arguments.
    void SetAdjustResolutionCrop(CImageValue& width, CImageValue& height, CImageView* view);
    void ApplyImageValue(CImageView* view);
    void OnCropChanging(const TRect<double>& crop);
    void OnCropChanged(const TRect<double>& crop) override;
    // Raises a dragged crop to the minimum; true when the view's crop was enlarged.
    bool CorrectMinCropSize(double w, double h);
    // A confirmed 'aWid' or 'aHei'; true when the value was refused (the field shows the
    // stored one again).
    bool OnImageSizeEdit(PaneIDT paneID, bool report);
    // One side of the view's crop from an output pixel count; false, crop unchanged, when a
    // checked edge would leave the scannable area.
    bool SetCropWH(bool width, double pixels, CImageView* view, bool redraw);
    void KeepProportions(bool on, CImageView* view, long index);
    void OnKeepProportions(long on, bool updateIcon, CImageView* view) override;
    void SettingKeepProIcon(long value);
    void KeepAspectRatio(COutputSizeItem* item, CImageView* view);
    // Applies a crop held inside the scannable area (centred in it on request), and the
    // output size, proportions and scale that follow.
    void SetCrop(COutputSizeItem* item, const TRect<double>& crop, bool redraw, CImageView* view,
                 bool centre);
    // Swaps portrait and landscape of the output size and turns the crop with it.
    void OutSizeProportion();
    // Enlarges the crop from its top-left corner to the proportion of a fixed size (the
    // argument, else the current one) and, with apply, puts it on the active view. Nothing
    // happens for the free crop or without an active view.
    void CropAfterAdjustingRatio(TRect<double>& crop, bool fit, COutputSizeItem* item, bool apply);
    // Whether a click outside the crop may remove it.
    bool IsRemovableCropMode(COutputSizeItem* item);
    // A single click outside the crop removes it once the double-click time has passed; a
    // double click in that time cancels the removal.
    void StartReleaseCrop();
    void StopReleaseCrop();
    void ExecuteReleaseCrop(CImageView* view);

    // --- Multi-crop ----------------------------------------------------------------------
    // Finds the photographs on the preview and gives each its own crop frame.
    void OnMultipleCrop();
    void OnResetMultipleCrop() override;
    void OnEndMultiCrop();

    // --- Correction choices per light path -------------------------------------------------
    SCorrectionChoice<ERemoveDust>& RemoveDustChoice() { return mRemoveDustItem; }
    SCorrectionChoice<EGercC>& GercCChoice() { return mGercCItem; }
    SCorrectionChoice<EGercG>& GercGChoice() { return mGercGItem; }
    SCorrectionChoice<EBackLight>& BackLightChoice() { return mBackLightItem; }
    void ChangeAdaptationItemMenu();
    // The current light path's choices applied to the capabilities and the pop-ups.
    void SetUpAdaptationMenu();

    // --- Locks ----------------------------------------------------------------------------
    CRefCount* LivePreviewLock() { return &mLivePreviewLock; }
    CRefCount* DimensionsCropLock() { return &mDimensionsCropLock; }
    CRefCount* CalcCropLock() { return &mCalcCropLock; }
    CRefCount* DrawCropSizeLock() { return &mDrawCropSizeLock; }

private:
    // CSimItemContext
    bool IsJapaneseLayout() const override;
    bool IsEnglishLayout() const override;
    bool IsFilmAdapterEnabled() const override;
    void AppendCustomOutputSizeItem(CSimItem* purpose) override;

    LPane* FindPane(PaneIDT id) const;
    LPane* FindMainPane(PaneIDT id) const;
    static uint32_t Cap(uint32_t id);
    static void PutCap(uint32_t id, uint32_t value);
    static bool ProgramStarted();
    static void RepostSizeChecks();
    void SetPopup(PaneIDT id, long position, bool hideMeanwhile = true);
    void SetPaneText(LPane* pane, const char* text);
    void SetPaneText(PaneIDT id, const char* text) { SetPaneText(FindPane(id), text); }
    void SetMainPaneText(PaneIDT id, const char* text) { SetPaneText(FindMainPane(id), text); }
    void SetPaneIcon(LPane* pane, SInt32 icon);
    void ResetThreshold();
    void ResetToneOfImages(bool showProgress);
    void ChangeTheLampOrExit(bool film, unsigned long filmType, bool checkOnly, bool init,
                             bool& ended);
    static long SourcePosition(unsigned long lightPath, unsigned long filmType);
    // The text of the current item of a pop-up of the page or the main window.
    static void CurrentItemText(LPane* popup, std::string& text);

    // The tone controller holds automatic tone off.
    bool AutoToneLocked() const;
    CImageView* ActiveView() const;
    bool InFilmThumbnailMode();
    void SetResolutionMenu(const TItem<unsigned long>& table, SInt32 menuID);
    // The view behind a token of the message bus, when it still is one of the window's views.
    CImageView* ViewOfToken(uint32_t token);
    double PreviewResolution() const;
    double OutputResolution(CImageView* passedView);
    // The largest output size at R: the zoomed preview, else the scannable area.
    void MaxOutputSize(double R, CImage* image, double& maxW, double& maxH);

    static CPageAdvanced* sPageAdvanced;

    CPageAdvanced* mPage;
    CAdvHost* mHost;
    CAdvTone* mTone;
    CSimItemFactory mFactory;

    CImageValue mOutWidth;
    CImageValue mOutHeight;
    const TItem<EColorMode>* mColorModeItems;
    const TItem<unsigned long>* mResolutionItems;
    const TItem<SDim32>* mPaperSizeItems;
    const TItem<unsigned long>* mSupportedSizeItems;
    bool mResolutionTableChanged = false;
    bool mIgnoreUpdateScale = false;
    TRect<double> mSavedCrop;
    SCorrectionChoice<ERemoveDust> mRemoveDustItem{{3, 3}, 0};
    SCorrectionChoice<EGercC> mGercCItem{{0, 0}, 0};
    SCorrectionChoice<EGercG> mGercGItem{{0, 0}, 0};
    SCorrectionChoice<EBackLight> mBackLightItem{{0, 0}, 0};
    CPurposeItem* mAdvPurposeItem = nullptr;
    LPopupButton* mOutputSizePopup = nullptr;
    uint32_t mOutputSizeItemID[2] = {0, 0};
    uint32_t mPurposeItemID[2] = {0, 0};
    uint32_t mBeforeItemID = 0;
    uint32_t mUnitsFlags = kUnitsFromCapability;
    CRefCount mLivePreviewLock;
    CRefCount mDimensionsCropLock;
    CRefCount mCalcCropLock;
    CRefCount mDrawCropSizeLock;
    bool mListening = true;
    CLivePreviewQueue mLivePreview{this};
};

// Scope guards on the panel's locks.
class StDisableLivePreview : public StDisableOpr {
public:
    explicit StDisableLivePreview(CAdvMain* panel)
        : StDisableOpr(panel ? panel->LivePreviewLock() : nullptr) {}
};
class StDisableDimensionsCrop : public StDisableOpr {
public:
    explicit StDisableDimensionsCrop(CAdvMain* panel)
        : StDisableOpr(panel ? panel->DimensionsCropLock() : nullptr) {}
};
class StIgnoreCalcCrop : public StDisableOpr {
public:
    explicit StIgnoreCalcCrop(CAdvMain* panel)
        : StDisableOpr(panel ? panel->CalcCropLock() : nullptr) {}
};
class StIgnoreDrawCropSize : public StDisableOpr {
public:
    explicit StIgnoreDrawCropSize(CAdvMain* panel)
        : StDisableOpr(panel ? panel->DrawCropSizeLock() : nullptr) {}
};
