// The main scanning window: the preview inside its frame, the tool bars, the two pages (simple
// and advanced) behind the mode tabs, and the Preview, Zoom, Clear and Scan buttons. The
// controller makes it from layout 128 when the host asks for the user interface and deletes
// it when the user interface closes; there is one at a time, reachable through sMainUI.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LPeriodical.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/ControllerCommands.h"
#include "core/messages/ProgressWindows.h"
#include "core/runtime/CMessageHandler.h"
#include "core/runtime/CRefCount.h"
#include "core/types/TRect.h"
#include "pipeline/device/CScanFlow.h"
#include "ui/framework/CBalloon.h"
#include "ui/framework/CFVWindow.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/window/ControlFlag.h"
#include "ui/main/window/ProcessingProgress.h"
#include "ui/main/window/ScanWindowPanes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAdvancedPage;
class CAdvMain;
class CAdvTone;
class CFVTabsControl;
class CImage;
class CImageView;
class CRuler;
class CIconDB;
class CInfoWindow;
class CMainAdvHost;
class CPageSimple;
class CPreviewFrame;
class CPreviewToneTarget;
class CScanner;
class CShield;
class CSoundThread;
class CThumbnailListView;
class CThumbnailThread;
class LMultiPanelView;
struct SCapsResult;
struct SThumbnail;
struct SThumbnailRecord;
struct SToneInfo;
struct SMultiWizardData;
struct SUiInfo;
template <typename T>
class TArray;
struct SAspectStatus;

class CFarvellaUI : public CFVWindow,
                    public LListener,
                    public LPeriodical,
                    public CMessageHandler,
                    public CBalloonHandler,
                    public CMainWindowLink {
public:
    static constexpr ClassIDT class_ID = 'FvUI';
    static constexpr ResIDT kLayoutID = 128;
    static constexpr ResIDT kInfoWindowID = 142;
    // Pane ids of the layout.
    static constexpr PaneIDT kModeTabs = 3000;
    static constexpr PaneIDT kPageView = 3001;
    static constexpr PaneIDT kAdvancedToolbar = 'Tool';
    static constexpr PaneIDT kSimpleToolbar = 'SToo';
    static constexpr PaneIDT kImageView = 'ImgV';

    explicit CFarvellaUI(LStream* inStream);
    ~CFarvellaUI() override;

    static CFarvellaUI* sMainUI;
    static long sThumbnailMaximum;

    // --- Accessors ----------------------------------------------------------------------
    CImageView* GetImageView(unsigned char forceMain) const;
    CImage* GetImage(unsigned char forceMain) const;
    CImageView* GetIndImageView(long n) const;
    CImage* GetIndImage(long n) const;
    long GetImageViewCount() const;
    long GetImageCount() const;
    EViewState GetViewState(CImageView* view) const;
    void SetViewState(EViewState state);
    unsigned long GetPreviewDPI() const { return mPreviewRes; }
    bool IsZoomInMode() const { return mZoomed != 0; }
    bool IsAdvancedMode() const override { return mAdvancedMode != 0; }
    bool IsSimpleMode() const { return !mAdvancedMode; }
    static void SetThumbnailMaximum(long n) { sThumbnailMaximum = n; }
    static long GetThumbnailMaximum() { return sThumbnailMaximum; }
    bool IsThumbnailModeChanging() const { return mThumbnailModeChanging != 0; }
    void SetThumbnailModeChanging(unsigned char on) { mThumbnailModeChanging = on; }
    bool IsDisableUpdate() const { return mNoUpdate.Get() != 0; }
    bool IsDisableUpdateControls() const { return mNoUpdateControls.Get() != 0; }
    bool TurnActivating() const { return mActivating != 0; }
    bool IgnoreSizeUpdate() const;
    void CheckEditText();
    void SetDisableUI(unsigned char disable);
    // While a preview runs: every control but the button that started it is disabled, and that
    // button, titled as the stop button, cancels the preview (a click or Escape). Ended by
    // SetDisableUI(0).
    void DisableUIButStop(unsigned char zoom);
    // The button that stops the running preview (0 when none).
    PaneIDT GetStopButton() const { return mStopButton; }
    void UpdatePort();
    bool IsLocaleChanged() const { return mLocaleChanged != 0; }
    // The scales kept for the page mode in force (first) and the other one: the output-size
    // settings' pair, the one the Scale field is shown from and the settings record keeps.
    void ResetSavedScale();
    const uint16_t* GetSavedScale() const;
    void SetSavedScale(uint16_t current);
    void ResetSavedSwapMode() { mSavedSwapItemID = 0; mSavedSwapMode = 0; }
    void SetSavedSwapMode(uint32_t itemId, uint8_t mode) {
        mSavedSwapItemID = itemId;
        mSavedSwapMode = mode;
    }
    CPageSimple* GetPageSimple() const { return mPageSimple; }
    CAdvancedPage* GetPageAdvanced() const { return mPageAdvanced; }
    // The window as its advanced page sees it.
    CMainAdvHost* GetAdvHost() const { return mAdvHost.get(); }
    CScanner* GetScanner() const { return mScanner; }
    CShield* GetShield() const { return mShield; }
    bool IsBlankPreview() const { return mBlankPreview != 0; }
    void SetPreviewImage(CImage* image); // takes ownership

    // --- Progress window 209 ------------------------------------------------------------
    LWindow* CreateProgressWindow(unsigned char showNow, unsigned char noCancel);
    void CloseProgressWindow();
    void ReadtoSetProgress();
    static void ImageProDlgCallBack(unsigned long done, unsigned long total, void* window,
                                    void* steps);
    void ImageProDlgCallBackSelf(unsigned long done, unsigned long total,
                                 SProcessingSteps* steps);

    // --- Controls (tool availability) ---------------------------------------------------
    void UpdateControls();
    void GetAvailableTools(ControlFlag* flags);
    void UpdateControlSelf(ControlFlag* flags);
    SToolInputs ReadToolInputs() const;

    // --- Automatic tone and fading correction -----------------------------------------------
    // Whether automatic tone may run on the view's image (the current view when null).
    bool IsStadAvailable(CImageView* view, bool checkPreference, bool checkArea) const;
    // The view has an image outside multi-crop and automatic tone has no area to measure.
    bool IsInvalidStadArea(CImageView* view) const;
    // The automatic-tone area is no longer the one last used for the image.
    bool IsStadCropChanged(CImageView* view, bool onlyWhenApplied) const;
    bool IsAvailableGercC() const;
    // A cut film preview (the thumbnail tools stay off while it is shown outside thumbnails).
    void SetFilmPreviewCut(uint8_t cut) { mFilmPreviewCut = cut; }
    uint8_t GetGercCIndex() const { return mGercCIndex; }

    // --- Pages and Clear ------------------------------------------------------------------
    void OnPanelMode();
    void SimpleMode();
    void AdvancedMode();
    bool LeaveSimpleMode();
    bool LeaveAdvanceMode();
    void SimpleModeSelf();
    void AdvancedModeSelf();
    void DoResetToolbar();
    void DoRevivalToolbar() {}
    void OnClear();
    // At start-up when the saved record was written under another localisation: views whose
    // output size is a custom one (or cannot be found) go back to the default size, with the
    // localisation's units.
    void LocalizeAdjustSetting();

    // --- Commands and events ------------------------------------------------------------
    Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void HandleMessage(long code, unsigned long p1, unsigned long p2) override;
    void SpendTime(const EventRecord& inMacEvent) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    void ClickInGoAway(const EventRecord& inMacEvent) override;
    // Asked to close by the window server (its close button): the same as the close box;
    // the controller deletes the window.
    void AttemptClose() override;
    void Activate() override;
    // Shown with tone windows that were open, it brings them back (message 4001).
    void Show() override;

    // Help tags.
    bool GetBalloonStrByPaneID(SBalloonTip* tip, LPane* pane) override;
    bool GetBalloonConfirmStrByPaneID(SBalloonTip* tip) override;
    bool GetIgnoreBalloonByPaneID(long paneID) override;

    // --- Settings record, saved previews, film exposure (CFarvellaUISettings.cpp) ---------
    // Saves the capability block, the window's and the simple page's records and the last
    // preview; nothing at all while the source runs without a user interface (0x800A).
    void SaveSettingUIFile(unsigned char resetMultiCrop) override;
    void SaveUiInfo();
    // The window's state as a record, and a record applied (false: of another version).
    void GetUIInfo(SUiInfo& info);
    bool SetUIInfo(const SUiInfo& info);
    void SetDefaultUiInfo(SUiInfo& info);
    // Start-up: the stored records, or the defaults.
    void LoadSettingFile();
    // The last preview (false) or the un-zoomed preview (true).
    void SavePreviewImage(bool unzoomed);
    void LoadPreviewImage(bool unzoomed);
    bool PreviewImageFileExists(bool unzoomed) const;
    void DeletePreviewImage(unsigned long which);
    // The film exposure file: written from a film image (null: the current image), read into
    // one (0 or the error; the record's 44 bytes into agOut and the stored area copy into
    // copyOut when given), applied to all film images, deleted.
    void SaveAGData(CImage* image);
    short LoadAGData(CImage* image, void* agOut, std::unique_ptr<CImage>* copyOut);
    void LoadAGAndApplyImage(CImage* image, bool measure, bool render);
    OSErr DeleteSaveAGFile();
    // The saved preview that was loaded at start was in multi-crop mode.
    bool IsLoadedMultiCrop() const { return mLoadedMultiCrop != 0; }

    // Closing by the user: settings saved, then the close commands to the controller.
    void CloseByUser();
    // How many times the settings were saved for closing (the settings record's writer).
    int GetCloseSaveCount() const { return mCloseSaves; }

    // --- Preview run (CFarvellaUIPreview.cpp) --------------------------------------------
    short OnPreview(unsigned char zoom);
    void DoPreview(unsigned char zoom);
    void ShowPreview(unsigned long first, unsigned long last);
    bool UnderPrescanProcessing(unsigned long first, unsigned long last);
    void ShowPreviewImage();
    void FinishPreview(short error);
    void CleanupPreview();
    void DoCancel();
    CImage* CreateNewImage(const Rect& area, long resolution, long orientation);
    Rect GetPreviewScanArea() const;
    TRect<double> GetPreviewScanRect() const;
    void DeletePreview();
    void RefreshImage(CImageView* view);
    bool IsStartPreview();
    // Shows an image kept from an earlier session (or an earlier preview) as the preview:
    // the window takes it over with the area and resolution it was previewed at.
    void ShowStoredPreview(CImage* image, const TRect<double>& area, unsigned long resolution);
    // The glass or holder area a preview covers, as the output-size settings lay it out.
    void SetPreviewGeometry(unsigned long resolution, const TRect<double>& area);
    short ResetPreviewArea(unsigned char resetTone, unsigned char resetThreshold,
                           unsigned char resetCrop);
    const TRect<double>& GetPreviewArea() const { return mPreviewArea; }
    const TRect<double>& GetZoomCrop() const { return mZoomCrop; }
    int16_t GetShownRows() const { return mShownRows; }
    bool IsPreviewRunning() const { return mPreviewRunning != 0; }
    CAdvMain* GetAdvMain() const;
    CAdvTone* GetAdvTone() const;
    // The main preview view as the tone owner takes it.
    CPreviewToneTarget* GetToneTarget() const { return mToneTarget.get(); }

    // --- Zoom, undo and reset (CFarvellaUIZoom.cpp) -------------------------------------
    // Sizes and places the image area and the preview view to the preview area's proportions
    // inside the preview frame.
    void CalcFrameRect(bool refresh);
    void OnZoomPreview();
    void GetCropAfterUndoZoom(TRect<double>& crop);
    void DoUndo();
    void DoReset(unsigned char resetTone, unsigned char resetThreshold);
    void SetDefaultCrop(unsigned char flag);
    bool InVaildCancelImageCrop();
    bool IsFinalZoomMode(signed char zoom) const;

    // --- Final scan (CFarvellaUIScan.cpp) -----------------------------------------------
    void OnScan();
    bool CheckScanSetting();
    // Film thumbnails: the checked frames go to the film controller with 'MlCp'.
    void ScanCheckedThumbnails();
    bool IsExecuteScan(unsigned long width, unsigned long height, CImage* image);
    void GetScanFlowHeader(unsigned char isPreview, SFlowHeader& header) const;
    bool SetDownload1stGamma();
    short SetScanGamma(unsigned char isPreview);

    // --- Film type, film size and film crops (CFarvellaUIFilm.cpp) -----------------------
    // The window set up for the film holder (or the glass): images back to their default
    // turn, the preview area and resolution of the light path; with clear the preview goes.
    void SetFilmType(unsigned char resetTone, unsigned char clear, unsigned char reprocess);
    void SetFilmViewMode(unsigned char clear);
    void SetFilmSize(unsigned long size);
    // The holder's default frames at a resolution, from the film area's corner.
    void Get35mmFilmDefaultCrop(TArray<TRect<double>>* list, unsigned long resolution);
    // The frame found by the frame search, else the film size's default frame, inside the
    // previewed area; left as it was without a preview view.
    void GetFilmSizeCrop(TRect<double>& crop);
    void SetFilmSizeCrop(unsigned char reset, unsigned char refresh);
    void GetNormalDefaultCrop(TRect<double>& crop);
    void SetCapsCropArea(TRect<double> area);
    void GetCapsCropArea(TRect<double>* area) const;
    void SetCapsResult(const SCapsResult* result);
    // The parameter store's block of the film type for the tone windows, or null.
    const void* GetWindingParam();

    // --- Image tools (CFarvellaUITools.cpp) ---------------------------------------------
    void OnMirrorTool();
    CThumbnailListView* FocusedThumbnailPage() const;
    void DoMirror(unsigned char redraw);
    void OnRotateTool(bool right);
    void DoRotate(unsigned char redraw);
    void OnNegaPosiTool();
    void DoResetNegaPosi();
    void OnAutoCropTool();
    Rect DoApplyAutoCrop(Rect crop);
    void NewAutoCrop(Rect& crop);
    bool IsRatioFixedMode();
    // The keep-aspect state of the image views, one row a view (SUiInfo::kAspectEntries):
    // collected into rows the caller cleared, and given back to the views.
    void GainKeepAspectRatio(SAspectStatus* status) const;
    void ApllyKeepAspectRatio(const SAspectStatus* status);
    // The rulers along the top and the left of the preview ('tRlr'): they take a band of
    // kRulerRoom pixels of the image area, the view moving right and down by as much.
    static constexpr short kRulerRoom = 25;
    void OnRulerTool(bool show);
    void MakeRulers();
    void AdjustRulers(bool refresh);
    void SetCentimeterRulerLabe(double horizontalDPI, double verticalDPI);
    bool IsTempRulers();
    void OnScrollImageView(short h, short v);
    void OnTrackImageView(const Point& point);
    CRuler* GetVertRuler() const { return mVertRuler; }
    CRuler* GetHorzRuler() const { return mHorzRuler; }
    bool IsRulersShown() const { return mRulersShown != 0; }
    bool IsAvailableCropMode() const;
    void OnSetInfoTool();
    void InforWindowTool(unsigned char all);
    void OnCropChanging(const TRect<double>& crop);
    void OnCropChanged(const TRect<double>& crop);
    void OnImageViewClick();
    void OnNonRemovalClick();
    // A double click in the preview ('mDbl'); the point in image pixels, null for a thumbnail.
    void OnDoubleClick(const Point* where);
    // The advanced page's calibration command runs: the idle task polls it instead of the
    // preview until it ends.
    void SetCalibrating(bool on);
    bool IsCalibrating() const { return mCalibrating != 0; }
    // Opens the multi-photo wizard in place of this window; its answer comes back through
    // OnApplyMultiWizard.
    void DoMultiplePhoto();
    void OnApplyMultiWizard(const SMultiWizardData& data);

    // --- Automatic tone and corrections (CFarvellaUIAutoTone.cpp) -----------------------
    bool IsStadAvailable(CImageView* view, bool checkPreference, bool checkArea);
    bool IsInvalidStadArea(CImageView* view);
    bool IsStadCropChanged(CImageView* view, bool onlyWhenApplied);
    void StadProcessing();
    void SetLuFexImageState(CImage* image);
    void OnLuvexImageChanged();
    void OnImageChanged(bool allImages, bool withProgress);
    bool IsAvailableGercC();
    bool IsResetTonetab();
    static void GetInfoToMonitorGamma(double out[4], const SToneInfo* tone);

    // --- Film thumbnails (CFarvellaUIThumbnails.cpp) -------------------------------------
    // Thumbnail mode: the film adapter with the thumbnail view on (0x806D).
    static bool IsThumbnailMode();
    void OnThumbnailTool();
    // The switch itself, with the window and the page not listening; true when it went to the
    // single view, whose strip is still to be made and drawn.
    bool SwitchFilmView();
    void EnterThumbnailMode(bool fromPreferences);
    // Back from the thumbnails: the strip's preview, exposed and toned, in the single view.
    void ShowSingleFilmView();
    void StartThumbnail();
    // At the end of a preview: true when a thumbnail run took over and the end must wait.
    bool CheckContinueIdling(short scannerError);
    bool UnderThumbnailProcessing();
    void AbortThumbnailThread();
    void SetThumbnailFilmSize(uint32_t size);
    void ThumbnailSize(Rect& frame);
    void SetThumbnailImage(const SThumbnailRecord& info);
    void AddThumbnailImage(CImage* image, SThumbnail& out, bool refresh);
    CThumbnailListView* CreateThumbnailView(LView* window);
    CThumbnailListView* CreateThumbnailListView(uint32_t rows, uint32_t columns, LView* window,
                                                uint32_t firstNumber, bool bind);
    void CreateThumbailListTabPanel(LView* window);
    void InsertThumbnailListView(CThumbnailListView* page, LView* window);
    void UpdateThumbnailTab(CThumbnailListView* page, LView* window, int32_t count);
    void AdjustThumbailListTabPanel(CFVTabsControl* tabs, bool refresh);
    void DeleteThumbnailPanes();
    void CalcFrameRectForThumbnail(bool refresh);
    CThumbnailListView* GetCurrentThumbnailView() const;
    void OnThumbnailFocusChanging(const SThumbnail& thumb);
    void OnThumbnailFocusChanged(const SThumbnail& thumb);
    // The advanced page takes the focused frame's own settings: its items, units, kept
    // proportions, output values and scale as the focus moves (CFarvellaUIFocus.cpp), then
    // its scale, backlight and exposure once it has moved.
    void LoadThumbnailPageSettings(const SThumbnail& thumb);
    void ApplyThumbnailPageSettings(const SThumbnail& thumb);
    // The page in force shows the image's output size (and, on the simple page, its purpose).
    void RefrectOutputSize(CImage* image);
    void ForceThumbnailCheck();
    // One frame enlarged in a one-frame page of its own (in when `mZoomed` is set, else out).
    void HandleZoom();
    CThumbnailListView* GetZoomListView() const { return mZoomListView; }
    // The enlarged frame's check box carried back to its thumbnail; `out` takes its record.
    void ReflectImageOfZoom(SThumbnail& out);
    // Every thumbnail's crop kept as its image's selection, and its output values refreshed.
    void SetAllImageValue(TRect<double> rect, SThumbnail& thumb);
    void SetThumbnailView();
    void HideAndShowThumbView(LView* view, PaneIDT paneID);
    LWindow* SetThumbnailProgress(LWindow* window);
    static void SetThumbProgressVal(long value, unsigned long total);
    // The render progress of one new thumbnail of several; `data` is its SProcessingSteps.
    void ThumbnailIPCallback(unsigned long done, unsigned long total, void* data);
    CThumbnailThread* GetThumbnailThread() const { return mThumbnailThread; }

    // Scope guards over the window's counters.
    friend class StDisableUpdate;
    friend class StDisableUpdateControls;
    friend class StEnableAutoToneMenu;
    friend class StDisableAutoToneMenu;
    friend class StDisableImageProDlg;

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;

private:
    void InitializeSetting();
    void Initialize();
    void AllInitializeSetting();
    void PreviewSetting();
    void MovePreviewFrameUnder(PaneIDT toolbar, bool refresh);
    void HideRulers();
    // The window's icons that the controller's registry does not hold yet.
    void RegisterIcons();
    // The grip at the bottom right by which the window is resized.
    void DrawSizeBox();
    void ShowLatentToneWindows();
    void RebuildAutoToneMenu(bool available, CImage* image, bool flatbedMultiCrop);
    bool IsQueueBusy() const;
    bool IsScanning() const;
    bool SetPreviewData(bool unzoomed, const std::string& path);
    // A preview file written in thumbnail mode: the whole holder, then one image per frame.
    bool SetThumbnailPreviewData(const std::string& path);
    // The zoom branch of a preview: the enlarged area around `crop` and its resolution.
    void DoZoomArea(const TRect<double>& crop);
    SBalloonTip ChooseTip(PaneIDT pane) const;
    void ClickButton(PaneIDT pane);
    void EndStopButton();

    CScanner* mScanner = nullptr;
    std::unique_ptr<CMainAdvHost> mAdvHost;
    // The window's own icon registry, when the controller made none.
    std::unique_ptr<CIconDB> mIconDB;
    CBalloon* mBalloon = nullptr;
    CShield* mShield = nullptr;
    CFVTabsControl* mModeTabs = nullptr;
    CImageView* mImageView = nullptr;
    CPreviewFrame* mPreviewFrame = nullptr;
    LMultiPanelView* mPageView = nullptr;
    uint8_t mRulersShown = 0;
    uint8_t mTempRulers = 0;
    CRuler* mVertRuler = nullptr;
    CRuler* mHorzRuler = nullptr;
    CPageSimple* mPageSimple = nullptr;
    CAdvancedPage* mPageAdvanced = nullptr;
    TRect<double> mPreviewArea;
    TRect<double> mZoomCrop;
    unsigned long mPreviewRes = 0;
    uint8_t mBlankPreview = 0;
    CImage* mPreviewImage = nullptr;
    int16_t mShownRows = 0;
    uint32_t mZoomed = 0;
    LCommander* mSavedTarget = nullptr;
    // The stop button of the running preview, its own title, and the panes disabled for the run.
    PaneIDT mStopButton = 0;
    Str255 mStopSavedTitle{};
    std::vector<LPane*> mStopDisabled;
    uint8_t mAdvancedMode = 0;
    uint8_t mFloatersShown = 0;
    CRefCount mNoUpdate;
    CRefCount mNoUpdateControls;
    CRefCount mNoAutoToneMenu;
    CRefCount mAutoToneMenu;
    CRefCount mNoImageProDlg;
    CSoundThread* mSoundThread = nullptr;
    uint8_t mActivating = 0;
    uint8_t mSavedRulers = 0;
    uint32_t mPreviewFlags = 0;
    uint8_t mModeChanging = 0;
    uint8_t mThumbnailModeChanging = 0;
    uint32_t mSavedSwapItemID = 0;
    uint8_t mSavedSwapMode = 0;
    uint8_t mPreviewRunning = 0;
    uint32_t mThumbnailCheck = 1;
    CInfoWindow* mInfoWindow = nullptr;
    uint8_t mResetItemsAtStart = 0;
    uint8_t mLocaleChanged = 0;
    uint8_t mCalibrating = 0;
    uint8_t mLoadedMultiCrop = 0;
    // The stored record was written while the start-up preview preference was "none".
    uint8_t mRecordWithoutPreview = 0;
    TRect<uint32_t> mCapsCropArea;
    int mCloseSaves = 0;
    // The preview run, zoom and final scan.
    uint8_t mSettingZoomCrop = 0;
    uint8_t mFilmPreviewCut = 0;
    uint8_t mGercCIndex = 0;
    uint8_t mNoSoundOnce = 0;
    uint32_t mFrameBackLight[13] = {};
    // The whole-glass preview kept while a zoom preview is shown; undoing the zoom brings it
    // back.
    CImage* mUnzoomedImage = nullptr;
    TRect<double> mUnzoomedArea;
    unsigned long mUnzoomedRes = 0;
    // The parameter store's gamma block copied for the device (three tables of 65536).
    std::unique_ptr<uint16_t[]> mTableGamma;
    std::unique_ptr<CPreviewToneTarget> mToneTarget;
    // Film thumbnails: the worker that makes them, and the view the tone windows work on
    // while a thumbnail has the focus.
    bool ListenToThumbnailMessage(MessageT message, void* param);
    void DeleteThumbnailThread();
    // Keeps the check boxes and backlight settings of the thumbnails for the next run.
    void SaveThumbnailChecks();
    void SetThumbnailButtonIcons();
    CThumbnailThread* mThumbnailThread = nullptr;
    // A run was asked for while the worker was still busy with the one before (the frame
    // search of the single view when the user goes back to the thumbnails at once): it starts
    // as soon as the worker has stopped.
    bool mThumbnailRunWanted = false;
    CThumbnailListView* mZoomListView = nullptr;
    CImageView* mThumbnailToneView = nullptr;
    std::unique_ptr<CPreviewToneTarget> mThumbnailToneTarget;
};

// Guards: each raises its counter for the scope (see CRefCount).
class StDisableUpdate : public StDisableOpr {
public:
    explicit StDisableUpdate(CFarvellaUI* w) : StDisableOpr(w ? &w->mNoUpdate : nullptr) {}
};
class StDisableUpdateControls : public StDisableOpr {
public:
    explicit StDisableUpdateControls(CFarvellaUI* w)
        : StDisableOpr(w ? &w->mNoUpdateControls : nullptr) {}
};
class StEnableAutoToneMenu : public StDisableOpr {
public:
    explicit StEnableAutoToneMenu(CFarvellaUI* w) : StDisableOpr(w ? &w->mAutoToneMenu : nullptr) {}
};
class StDisableAutoToneMenu : public StDisableOpr {
public:
    explicit StDisableAutoToneMenu(CFarvellaUI* w)
        : StDisableOpr(w ? &w->mNoAutoToneMenu : nullptr) {}
};
class StDisableImageProDlg : public StDisableOpr {
public:
    explicit StDisableImageProDlg(CFarvellaUI* w)
        : StDisableOpr(w ? &w->mNoImageProDlg : nullptr) {}
};
