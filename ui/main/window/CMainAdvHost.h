// The scanning window as its advanced page and the tone settings owner see it: the window's panes, images and views, its
// scanner, its control updates and the slots it keeps for the tone windows and the sections.
// The window owns one and makes it the page's host before the page is made from the layout;
// keeping these narrow calls apart leaves the window's own accessors as they are.
#pragma once

#include "ui/advanced/image/CPrefsWindowOpener.h"
#include "ui/advanced/main/CAdvHost.h"
#include "core/runtime/CRefCount.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/tone/owner/CToneHost.h"
#include "ui/tone/owner/CToneWindowLink.h"

class CAdvImage;
class CFarvellaUI;
class CPageAdvanced;
struct SCustomItemData;

class CMainAdvHost : public CAdvHost, public CToneHost, public CPrefsWindowOpener {
public:
    explicit CMainAdvHost(CFarvellaUI& window);
    ~CMainAdvHost() override;
    CMainAdvHost(const CMainAdvHost&) = delete;
    CMainAdvHost& operator=(const CMainAdvHost&) = delete;

    // What the page handed over.
    LWindow* GetToneWindow(int n) const { return n >= 0 && n < kToneWindowCount ? mTone[n] : nullptr; }
    LView* GetKeptSection(int n) const { return n >= 0 && n < kKeptSectionCount ? mKept[n] : nullptr; }

    // COutputSizeWindow
    bool IsAdvancedMode() override;
    CImage* GetCurrentImage() override;
    long GetImageCount() override;
    CImage* GetImage(long index) override;
    CAdvOutputPanel& GetAdvMain() override;
    bool IsJapaneseLayout() override;
    CPurposeItem* ReturnSimPurposeSizeItem(CImage* image) override;
    COutputSizeItem* ReturnSimOutputSizeItem() override;
    LControl* GetSimPurposeMenuPtr() override;
    LControl* GetSimOutputSizeMenuPtr() override;
    uint32_t GetSimItemResolution(CImage* image) override;
    void ResetSimplePurposeItem(uint32_t) override {}
    // The user's own sizes of the layout language's files replace the purpose's custom sizes.
    void AppendCustomOutputSizeItem(CSimItem* purpose) override;
    bool IsRatioFixedMode() override;
    bool IsAvailableCropMode() override { return true; }
    bool IsOtherLanguageSettings() override { return false; }
    bool IsListening() override { return mListening; }
    void SetListening(bool on) override { mListening = on; }
    void ClearToneTarget() override {}
    bool HasPreview() override;
    void DeletePreview() override;
    void DeletePreviewImage(short) override {}
    void ResetPreviewView() override {}
    void SetViewCrop(const TRect<double>& crop, bool quietly) override;
    void UpdateHistogram(bool) override {}
    void ResetAllTone() override {}
    void SetThresholdWindowValue(uint32_t) override {}
    void GetPreScanDPI(unsigned long& resolution) override;
    void SetPreviewGeometry(bool zoomed, unsigned long resolution,
                            const TRect<double>& area) override;
    void SetImageFrame(const TRect<double>& area) override;
    void CalcFrameRect(bool refresh) override;
    void AdjustRulers(bool refresh) override;
    void RefreshPreviewFrame() override;

    // CAdvHost
    LPane* FindMainPane(PaneIDT id) override;
    LWindow* GetMainWindow() override;
    bool IsMainWindowVisible() override;
    CScanner* GetScanner() override;
    CToneHost* GetToneHost() override { return this; }
    COutputSizeSettings& GetOutputSettings() override { return mSettings; }
    bool IsEnglishLayout() override;
    bool HoldsImage() override;
    bool IsZoomMode() override;
    bool HasZoomPreview() override;
    bool IsPreviewMultiCrop() override;
    short GetPreviewRotation() override;
    void SetRemovalCropMode(bool on) override;
    unsigned long GetPreviewResolution() override;
    TRect<double> GetPreviewCrop() override;
    TRect<double> GetNormalDefaultCrop() override;
    CImageView* GetPreviewView() override;
    long GetImageViewCount() override;
    CImageView* GetIndImageView(long n) override;
    void UpdateControls() override;
    bool AreControlUpdatesSuspended() override;
    uint16_t GetCurrentScale() override;
    void SetCurrentScale(uint16_t percent) override;
    void SetFilmViewMode(bool clear) override;
    void SetFilmType(bool resetTone, bool clear, bool reprocess) override;
    void SetThumbnailView() override;
    void EnterThumbnailMode(bool fromPreferences) override;
    void ShowSingleFilmView() override;
    void BlockThumbnailSelection(bool block) override;
    void OnZoomPreview() override {}
    void SaveAGData(CImage* image) override;
    void DeleteSaveAGFile() override;
    void SetToneWindows(LWindow* const windows[kToneWindowCount]) override;
    void SetKeptSections(LView* const sections[kKeptSectionCount]) override;
    void DoReset(bool resetTone, bool resetThreshold) override;
    void SetDefaultCrop(bool redraw) override;
    void ResetPreviewArea(bool resetTone, bool resetThreshold, bool resetCrop) override;
    void SetCalibrating(bool on) override;
    // Opens the custom-size window on the advanced page's purpose; its panel hears the result.
    void OnMakeCustomOutputSizeItem() override;

    // The custom-size window closed: its sizes are written to the files (when saved), and the
    // page in front rebuilds its output-size menu (messages 3104 and 3105).
    void OnSaveOutputSizeMenu(CSimItem* purpose) override;
    void DistinguishPurpose(const SCustomItemData& data) override;

    // CPrefsWindowOpener: the preferences window as a sub-window of the scanning window.
    bool OpenPrefsWindow(const SPrefsData& data, LListener* listener) override;

    // After the page is made: it opens the preferences window through this host.
    void ConnectPage();
    // The idle task's poll of a calibration run: true once the run's thread has finished (the
    // window then ends the run with EndCalibration).
    bool CalibrationFinished();
    void EndCalibration();

    // CToneHost
    CToneTargetView* GetCurrentImageView() override;
    EToneViewState GetViewState() override;
    void SetViewState(EToneViewState state) override;
    void RefreshImage(CToneTargetView* view) override;
    const void* GetWindingParam() override;
    CRefCount* GetAutoToneMenuCount() override { return &mAutoToneMenu; }
    const CToneWindowValues& GetToneWindows() override { return mToneSet; }
    // The final review reads the pixel under the pointer from this window's previews.
    CToneTargetView* GetPointedImageView() override;
    void SetFetchPixelMode(bool on) override;

    // The tone windows the page made, as links.
    const std::vector<CToneWindowLink*>& GetToneLinks() const { return mToneSet.GetWindows(); }

private:
    CPageAdvanced* Page() const;
    CAdvImage* AdvImage() const;

    CFarvellaUI& mWindow;
    COutputSizeSettings mSettings;
    bool mListening = true;
    LWindow* mTone[kToneWindowCount] = {};
    LView* mKept[kKeptSectionCount] = {};
    CToneWindowSet mToneSet;
    CRefCount mAutoToneMenu;
    CImageView* mPointed = nullptr; // the preview under the pointer, as last asked
    CPreviewToneTarget mPointedTarget{mPointed};
};
