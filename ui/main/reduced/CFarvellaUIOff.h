// The small film window of a scan without the full user interface (layout 600): as soon as it
// is idle after opening it previews the film holder, finds the frames and shows one thumbnail
// per frame (the first one checked and focused), lets the user check frames or look at one
// frame enlarged, and scans the checked frames in one multi-frame scan. It stays hidden while
// the preview runs (only the progress is seen) and shows itself when the thumbnails come.
// Closing it asks the host to close the data source.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LPeriodical.h"
#include "core/controller/ControllerCommands.h"
#include "core/messages/MessageCodes.h"
#include "core/messages/ProgressWindows.h"
#include "core/types/TRect.h"
#include "ui/framework/CFVWindow.h"
#include "ui/main/window/ScanWindowPanes.h"

#include <cstdint>

class CImage;
class CImageValue;
class CImageView;
class CPreviewFrame;
class CScanner;
class CSoundThread;
class CThumbnailListView;
class CThumbnailThread;
class CFVTabsControl;
struct SThumbnail;
struct SThumbnailRecord;

class CFarvellaUIOff : public CFVWindow, public LListener, public LPeriodical {
public:
    static constexpr ClassIDT class_ID = 'fvUf';
    static constexpr ResIDT kLayoutID = 600;
    // Panes of the layout.
    static constexpr PaneIDT kScanButton = 'OfNe';
    static constexpr PaneIDT kBackButton = 'OfBa';
    static constexpr PaneIDT kCheckAll = 'OfCh';
    static constexpr PaneIDT kPreviewButton = 'PrvB';
    // Messages of the user and of the thumbnail run.
    static constexpr MessageT kMsgCheckBox = 'TCBx';
    static constexpr MessageT kMsgDoubleClick = 'TFDc';
    static constexpr MessageT kMsgViewDoubleClick = 'mDbl';
    static constexpr MessageT kMsgFilmCancel = 'MuCl';
    // Alerts and confirmations.
    static constexpr short kConfirmDeepColour = 16001;
    static constexpr short kConfirmLargeImage = 16004;

    explicit CFarvellaUIOff(LStream* inStream);
    ~CFarvellaUIOff() override;

    // Where the window's thumbnail worker comes from; null: the film mode's own worker.
    using ThumbnailThreadMaker = CThumbnailThread* (*)();
    static void SetThumbnailThreadMaker(ThumbnailThreadMaker maker) { sThreadMaker = maker; }

    // --- What the tests and the controller read ---------------------------------------------
    uint32_t GetPreviewFlags() const { return mPreviewFlags; }
    unsigned long GetPreviewDPI() const { return mPreviewRes; }
    const TRect<uint32_t>& GetPreviewArea() const { return mPreviewArea; }
    CImage* GetPreviewImage() const { return mPreviewImage; }
    bool IsZoomed() const { return mZoomed != 0; }
    CThumbnailThread* GetThumbnailThread() const { return mThumbnailThread; }
    int32_t GetShownRows() const { return mShownRows; }

    // --- Events ----------------------------------------------------------------------------
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void SpendTime(const EventRecord& inMacEvent) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    void ClickInGoAway(const EventRecord& inMacEvent) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr) override;
    void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) override;
    // Asked to close by the window server: the same as the close box.
    void AttemptClose() override;

    // --- Preview ---------------------------------------------------------------------------
    void OnPreview();
    void FinishPreview(short error);
    bool ShowPreviewImage();
    void SetPreviewScanArea();
    LWindow* CreatePrevProgressWindow(bool show);
    void ClosePrevProgressWindow();
    void SetPrevProgress(uint32_t value, uint32_t total);

    // --- Thumbnails --------------------------------------------------------------------------
    void StartThumbnail();
    void SetThumbnailImage(const SThumbnailRecord& info);
    bool AddThumbnailImage(CImage* image, SThumbnail& out, bool refresh);
    bool ShowThumbnailImage();
    LWindow* SetThumbnailProgress();
    void ShowThumbProgDialog(LWindow* window);
    void OnThumbnaileCheck();
    void OnSelectionCheck();
    void OnDoubleClick(Point* point);
    void OnZoomIn();
    // The output width and height of a frame (0 x 0: the whole frame) at the scan resolution,
    // each kept between the scanner's smallest crop and the frame.
    void CalcCropSize(double width, double height, CImageValue* outWidth,
                      CImageValue* outHeight, CImageView* view);

    // --- Scan, cancel, close -----------------------------------------------------------------
    void OnScan();
    void DoCancel();
    void OnCloseMainWindow();
    void OnSetFilmType(int32_t negative);

    // --- Geometry ------------------------------------------------------------------------------
    void MoveCenterOfMainScreen();
    void CalcFrameRect(bool refresh);

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;

private:
    // The page shown: the enlarged frame's while one is enlarged, else the current one.
    CThumbnailListView* ShownPage() const;
    // The tab panel, made when a thirteenth thumbnail (or one more than a page holds) comes.
    CFVTabsControl* Tabs() const;
    CThumbnailListView* CreatePage(uint32_t rows, uint32_t columns, uint32_t firstNumber,
                                   bool bind);
    void CreateTabPanel();
    void InsertPage(CThumbnailListView* page);
    void UpdateTab(CThumbnailListView* page, int32_t count);
    void AdjustTabPanel(bool refresh);
    // The panes follow the window's size (the layout's places are for its first size).
    void LayOutPanes();
    // The enlarged frame's check box, copied back to its thumbnail.
    void ReflectZoomCheck();
    void ClickControl(PaneIDT pane);
    bool IsScanning() const;

    CScanner* mScanner = nullptr;
    uint8_t mStartPreview = 0;
    unsigned long mPreviewRes = 72;
    CImage* mPreviewImage = nullptr;
    int32_t mShownRows = 0;
    CSoundThread* mSoundThread = nullptr;
    CPreviewFrame* mPreviewFrame = nullptr;
    CThumbnailThread* mThumbnailThread = nullptr;
    uint32_t mPreviewFlags = 0;
    TRect<uint32_t> mPreviewArea;
    CThumbnailListView* mZoomListView = nullptr;
    uint8_t mZoomed = 0;
    static ThumbnailThreadMaker sThreadMaker;
};
