// The film-capable scan controller, the one the data source creates. Its settings block
// carries the film adapter's settings after the controller's own.
#pragma once

#include "core/controller/CIop.h"

class CImage;
class CFMultiMode;

class CFIop : public CIop {
public:
    explicit CFIop(NotifyProc notify = nullptr);
    ~CFIop() override;

    // The film's data files and profiles are required as well.
    short CheckSubFileExistence() override;
    // The film adapter's saved scan area goes to the device before the settings are set up.
    short SetupCapabilities() override;
    // The film profiles are named as the flatbed's are.
    short SetDefaultCapabilities() override;
    // For film, the input profile is the negative or the positive film's.
    short SetCurrentProfile() override;
    // The film windows are registered once they exist.
    void SetRegisterUIClass() override;
    // A film scan shows the film progress dialog (210), a flatbed scan the controller's.
    short GetScanDlog() override;

    // 2996: the controller's block and the film part after it.
    unsigned long GetFVCapDataSize() override;
    // The film part is applied, with the controller's, only when its marker is right; a block
    // with a damaged film part changes nothing.
    bool LoadCapabilitiesSelf(const void* block) override;
    bool SaveCapabilitiesSelf(void* block) override;
    void LoadCapSwapBigToHost(void* block) override;
    void SaveCapSwapHostToBig(void* block) override;

    // ---- Film scanning (CFIopFilm.cpp): with light path 0 each does what the controller does.
    // At the first image information: automatic detection of what lies in the scanner, and
    // for a host without the window scanning one frame of film, the film preview.
    TW_UINT16 GetImageInfo(TW_IMAGEINFO* info) override;
    // Film: the preview's first gamma is the identity; the final scan's is the film preview's
    // live preview of its selection, with its exposure record.
    short MakeUIOffGammaInfo(GammaInfo& info, unsigned char preview) override;
    short SetDownloadGammaAndMasking(GammaInfo& info) override;
    void GetPrevParam(void* record, unsigned long resolution, const TRect<double>& area) override;
    void GetScanParam(void* record) override;
    // While the film preview runs, its rows fill the first half of the progress.
    void SetProgress(long done) override;
    // Film images for film, else the controller's.
    CImage* CreateNewImage(const Rect& bounds, long resolution, long rotation) override;
    short GetMainUIWindowID() override;
    // The film multi-frame mode in place of the flatbed's multi-photo mode.
    CMultiMode* CreateMultiObject() override;
    // A film multi-frame run tells the frames still to come; a reset ends the run.
    TW_UINT16 GetPendingXfer(TW_UINT16* count) override;
    TW_UINT16 GetPendingReset() override;
    // The index sheet of a host without the window is read from the sheet's file, not
    // scanned; every other image goes the usual way.
    TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer) override;

    // The progress as a share of the whole in per cent, for steps that count no scan lines
    // (the index sheet's cells and rows).
    void ShowPercent(uint32_t percent);
    // The film preview of a host without the window: 0, -128 when cancelled, or the error
    // (shown). The preview image stays with the controller.
    short OnFilmPreview();
    // The periodical's task during the film preview: true once the preview has ended.
    bool SpendTime();
    // True once the preview image holds every row; the progress follows the rows.
    bool GetPrevImage();
    void FinishOffPreview();
    // The final film scan's resolution and depth, with the exposure record (or none), to the
    // film images.
    void SetFilmScanInfo(const void* agData);
    // The whole page for automatic detection mode 2: US Letter in English, else A4.
    void SetScanPaperSize();
    // The film preview: the chosen frames' while the film window's frames are scanned.
    CImage* GetFilmPreviewImage() const;
    bool IsFilmPreviewRunning() const { return mFilmPreviewRunning; }

private:
    bool IsFilm() const;
    CFMultiMode* FilmMultiMode() const;
    // The first image information of a film multi-frame run: the pre-scan once, then the
    // current frame's area. A TWAIN return code.
    TW_UINT16 PrepareFilmFrame();
    // A host without the window asking for the index sheet (film mode 6).
    bool IsIndexSheetRequest() const;
    // The first image information of an index sheet: the pre-scan and the sheet, once.
    TW_UINT16 PrepareIndexSheet();
    // One strip of the index sheet from its file; the sheet's run ends with its last row or a
    // cancel.
    TW_UINT16 IndexSheetMemXfer(CFMultiMode& multi, TW_IMAGEMEMXFER& xfer);
    void DeleteFilmPreviewImage();

    bool mFilmPreviewRunning = false;
    CImage* mFilmPreviewImage = nullptr;
    unsigned long mPreviewResolution = 0;
    bool mPeriodicalIdling = false;
    // The index sheet has been handed over whole; the host ends its transfer next.
    bool mIndexSheetDelivered = false;
};
