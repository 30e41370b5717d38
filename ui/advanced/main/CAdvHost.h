// What the advanced page and its input and output panel reach of the main scanning window
// around them: its panes, the scanner object, the preview and its images, the page switches
// and the slots it keeps for the tone windows and the sections. The main window implements
// these narrow calls; the page and the panel depend on nothing else of it.
#pragma once

#include "classlib/PP_Types.h"
#include "ui/main/output/COutputSizeWindow.h"

#include <cstdint>

class CImage;
class CImageView;
class CScanner;
class CSimItem;
struct SCustomItemData;
class CToneHost;
class COutputSizeSettings;
class LPane;
class LView;
class LWindow;

class CAdvHost : public COutputSizeWindow {
public:
    // The number of tone windows and of the sections whose expanded state the window keeps.
    static constexpr int kToneWindowCount = 6;
    static constexpr int kKeptSectionCount = 3;

    ~CAdvHost() override = default;

    // A pane of the window (the section container 'imaP', the size fields, the thumbnail
    // buttons); null when it has none.
    virtual LPane* FindMainPane(PaneIDT id) = 0;
    virtual LWindow* GetMainWindow() = 0;
    virtual bool IsMainWindowVisible() = 0;
    virtual CScanner* GetScanner() = 0;
    virtual CToneHost* GetToneHost() = 0;
    virtual COutputSizeSettings& GetOutputSettings() = 0;
    // The layout language is "English" (inches for print sizes).
    virtual bool IsEnglishLayout() = 0;

    // The preview: whether the window holds an image, is zoomed in and keeps its zoom preview.
    virtual bool HoldsImage() = 0;
    virtual bool IsZoomMode() = 0;
    virtual bool HasZoomPreview() = 0;
    // The preview view: its multi-crop mode and its rotation code (1 and 3 a quarter turn).
    virtual bool IsPreviewMultiCrop() = 0;
    virtual short GetPreviewRotation() = 0;
    virtual void SetRemovalCropMode(bool on) = 0;
    // The preview's resolution and the crop of the current view in its pixels (empty: none).
    virtual unsigned long GetPreviewResolution() = 0;
    virtual TRect<double> GetPreviewCrop() = 0;

    // The image views: the preview view (null without one) and the views 1...count of the
    // film frames; a window without them keeps these answers.
    virtual CImageView* GetPreviewView() { return nullptr; }
    virtual long GetImageViewCount() { return 0; }
    virtual CImageView* GetIndImageView(long) { return nullptr; }
    // Film-thumbnail mode: the focused thumbnail's list stops (true) or resumes reporting
    // selection changes, one resume for each stop.
    virtual void BlockThumbnailSelection(bool) {}
    // The film view was switched to thumbnails: the window rebuilds them from its preview.
    virtual void EnterThumbnailMode(bool) {}
    // The film view was switched back to the strip: the window shows its preview, exposed and
    // toned, in the single view again.
    virtual void ShowSingleFilmView() {}

    // The window's reset (crop, zoom, rotation, mirror, tone and items) and its default crop
    // of the preview view.
    virtual void DoReset(bool, bool) {}
    virtual void SetDefaultCrop(bool) {}
    // The crop a new output size starts from outside film thumbnails, in preview pixels:
    // the zoomed-in area while zoomed in, else none (the whole preview).
    virtual TRect<double> GetNormalDefaultCrop() { return TRect<double>(); }
    // Discards the preview before a calibration (keep: the crop stays for the next preview).
    virtual void ResetPreviewArea(bool, bool, bool) {}
    // A calibration runs: the idle task does no preview work and polls the page's image panel
    // (IsCalibrating) until it ends, then calls its EndCalibration.
    virtual void SetCalibrating(bool) {}
    // Opens the custom-size dialog on the advanced page's purpose (the last entry of the
    // output-size pop-up).
    virtual void OnMakeCustomOutputSizeItem() {}
    // The custom-size window closed: the purpose's custom sizes go to their files, and the
    // page in front rebuilds its output-size menu (3104 to the simple page, 3105 to the panel).
    virtual void OnSaveOutputSizeMenu(CSimItem*) {}
    virtual void DistinguishPurpose(const SCustomItemData&) {}
    // The film exposure file: a locked exposure is saved with the image it was measured on
    // (the window's current image when null); releasing the lock deletes the file.
    virtual void SaveAGData(CImage*) {}
    virtual void DeleteSaveAGFile() {}

    virtual void UpdateControls() = 0;
    // Suspends the window's own control updates while positive.
    virtual bool AreControlUpdatesSuspended() = 0;
    virtual uint16_t GetCurrentScale() = 0;
    virtual void SetCurrentScale(uint16_t percent) = 0;

    // Film: the view mode follows a source change (deleting a discarded preview), the film type
    // came in force, the thumbnail view is built for the adapter.
    virtual void SetFilmViewMode(bool sourceChanged) = 0;
    virtual void SetFilmType(bool sourceChanged, bool resetView, bool keep) = 0;
    virtual void SetThumbnailView() = 0;
    virtual void OnZoomPreview() = 0;

    // The slots the window fills from the page: the tone windows in the order brightness and
    // contrast, gamma, histogram, tone curve, final review, threshold; the sections 'Vie3',
    // 'Vie4' and 'Vie5' whose expanded state it keeps. Null entries stay empty.
    virtual void SetToneWindows(LWindow* const windows[kToneWindowCount]) = 0;
    virtual void SetKeptSections(LView* const sections[kKeptSectionCount]) = 0;
};
