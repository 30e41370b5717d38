// The reduced film window: opening, the automatic preview, the idle task that follows the
// preview and the thumbnail run, keys, closing and the window's geometry. The thumbnails, the
// check boxes, the enlarged frame and the scan are in CFarvellaUIOffThumbnails.cpp.
#include "ui/main/reduced/CFarvellaUIOff.h"
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/reduced/ReducedWindowGeometry.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/StClipRgnState.h"
#include "core/controller/CFIop.h"
#include "core/controller/CIop.h"
#include "core/controller/GammaInfo.h"
#include "core/messages/ProgressWindows.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawDevices.h"
#include "ui/framework/CDialogBackground.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/framework/CSoundThread.h"
#include "ui/framework/UUI.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"

#include <cstring>
#include <new>

namespace {

// The thumbnail worker, as the film mode makes it.
constexpr unsigned long kThreadOptions = 5;
constexpr unsigned long kThreadStack = 131072;
// Ticks are sixtieths of a second, so this is five seconds.
constexpr long kSoundTicks = 300;
// The smallest the window may be made.
constexpr short kMinWidth = 480;
constexpr short kMinHeight = 400;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

CMessageSender* Bus() {
    return CMessageSender::GetCurrentSender();
}

// A failed `new` need not leave an error with the Memory Manager. memFullErr (-108) stands in for
// noErr then, so that Throw_ is not handed a zero.
short MemoryErrorOr108() {
    const OSErr err = MemError();
    return err != noErr ? short(err) : short(memFullErr);
}

Rect PortFrame(const LPane* pane) {
    Rect r{};
    if (pane)
        pane->CalcPortFrameRect(r);
    return r;
}

} // namespace

// While this is null FinishCreateSelf makes a CThumbnailThread itself; a maker set here before the
// window is created supplies the worker instead.
CFarvellaUIOff::ThumbnailThreadMaker CFarvellaUIOff::sThreadMaker = nullptr;

CFarvellaUIOff::CFarvellaUIOff(LStream* inStream) : CFVWindow(inStream) {}

// Takes things down in order of use: idling first, so that SpendTime no longer runs on a
// half-destroyed window, then the threads, then the views, and the preview image last.
CFarvellaUIOff::~CFarvellaUIOff() {
    StopIdling();
    if (mThumbnailThread) {
        // Stopped before it goes: a running search still holds the preview.
        if (mThumbnailThread->GetState() != kStoppedThreadState && mScanner) {
            mScanner->SetScanError(userCanceledErr);
            // Gives the worker up to 1000 turns to reach its stopped state. The bound keeps the
            // destructor from looping for good; DeleteThread follows in either case.
            for (int spins = 0; spins < 1000 && mThumbnailThread->GetState() != kStoppedThreadState;
                 ++spins)
                CThread::Yield(mThumbnailThread);
        }
        mThumbnailThread->DeleteThread();
        mThumbnailThread = nullptr;
    }
    if (mSoundThread) {
        mSoundThread->DeleteThread();
        mSoundThread = nullptr;
    }
    ClosePrevProgressWindow();
    // The enlarged frame's page goes first: its view shows a thumbnail image.
    delete mZoomListView;
    mZoomListView = nullptr;
    CThumbnailListView::Cleanup(true);
    // The pages' focus frames are shown again for whichever window comes next.
    CThumbnailListView::SetFocusOffMode(false);
    if (mScanner) {
        CImage* device = nullptr;
        mScanner->GetPreviewImage(&device);
        // The scanner's pointer is cleared only when it is this window's image, which is deleted
        // just below; another image set there in the meantime is left in place.
        if (device == mPreviewImage)
            mScanner->SetPreviewImage(nullptr);
    }
    delete mPreviewImage;
    mPreviewImage = nullptr;
}

// Builds the window's working parts but does not scan. The order matters: SetPreviewScanArea needs
// mScanner, and the layout at the end needs mPreviewFrame.
void CFarvellaUIOff::FinishCreateSelf() {
    CFVWindow::FinishCreateSelf();
    for (PaneIDT id : {kScanButton, kBackButton, kCheckAll, kPreviewButton})
        if (auto* b = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
            b->AddListener(this);
    if (CIop* iop = CIop::GetIop())
        mScanner = iop->GetScanner();
    // Only a request: the first SpendTime sees the flag and runs OnPreview, outside the window's
    // construction.
    mStartPreview = 1;
    // The hint below the frames sits on the window's background.
    if (LPane* statusLine = FindPaneByID(PaneIDT('stPl')))
        statusLine->AddAttachment(new CDialogBackground, nullptr, true);
    StartIdling();

    try {
        mThumbnailThread = sThreadMaker ? sThreadMaker()
                                        : new CThumbnailThread(kThreadOptions, kThreadStack);
    } catch (const std::bad_alloc&) {
        Throw_(MemoryErrorOr108());
    }
    if (!mThumbnailThread)
        Throw_(MemoryErrorOr108());
    mThumbnailThread->AddListener(this);
    try {
        mSoundThread = new CSoundThread();
    } catch (const std::bad_alloc&) {
        Throw_(MemoryErrorOr108());
    }
    // Must be set before the centring below, which resizes the window and so reaches
    // CalcFrameRect; with a null frame that returns without laying anything out.
    mPreviewFrame = dynamic_cast<CPreviewFrame*>(FindPaneByID(kPreviewFrame));
    SetPreviewScanArea();
    MoveCenterOfMainScreen();
    CalcFrameRect(false);
    CThumbnailListView::SetFocusOffMode(true);
}

// Works out the preview's resolution and its area in pixels at that resolution. The table's DPI is
// the starting value, which the scanner may replace. Without a scanner, or with a basic resolution
// of 0, the area stays empty.
void CFarvellaUIOff::SetPreviewScanArea() {
    SetCap(kCapThumbnailView, 1);
    unsigned long resolution = (unsigned long)CScannerTables::GetDPI(kDefaultResPreview, 0);
    if (mScanner)
        mScanner->GetPreScanDPI(resolution, 1, 0);
    mPreviewRes = resolution;
    mPreviewArea = TRect<uint32_t>();
    if (!mScanner)
        return;
    unsigned long basic = 0;
    TRect<uint32_t> adapter;
    mScanner->GetFilmScanArea(&basic, &adapter);
    if (basic == 0)
        return;
    TRect<uint32_t> area;
    GetContrastBounds(short(basic), adapter, short(mPreviewRes), area);
    // Only the size is kept, moved to the origin: a left of 20 and a right of 620 become 0 and
    // 600.
    mPreviewArea = TRect<uint32_t>(0, 0, area.right - area.left, area.bottom - area.top);
}

// Sizes the window for the main screen and centres it in the room below the menu bar. Were the bar
// 22 high on a 1024 x 768 screen at the origin, an 800 x 600 window would land at left 112 and top
// 22 + (746 - 600) / 2 = 95.
void CFarvellaUIOff::MoveCenterOfMainScreen() {
    WindowRef mac = GetMacWindow();
    if (!mac)
        return;
    GDHandle device = GetMainDevice();
    if (!device)
        return;
    Rect screen = (*device)->gdRect;
    const short menuBar = fv::qd::kMenuBarHeight;
    Rect content{};
    GetWindowBounds(mac, kWindowContentRgn, &content);
    const SDimension16 size = fv::reduced::CenteredWindowSize(
        uint32_t(screen.right - screen.left), uint32_t(screen.bottom - screen.top),
        uint32_t(content.right - content.left), uint32_t(content.bottom - content.top),
        kMinWidth, kMinHeight);
    // Taken off only after the size was computed, so CenteredWindowSize gets the full screen
    // height while the centring below uses the reduced one.
    screen.top = short(screen.top + menuBar);
    SizeWindow(mac, size.width, size.height, true);
    // SizeWindow changes the system's window; this brings the pane tree to the same size and lays
    // the panes out.
    ResizeFrameTo(size.width, size.height, false);
    const int left = screen.left + (screen.right - screen.left - size.width) / 2;
    const int top = screen.top + (screen.bottom - screen.top - size.height) / 2;
    MoveWindow(mac, short(left), short(top), false);
}

// May be null, either because no page is current or because the enlarged view does not exist;
// callers test the result.
CThumbnailListView* CFarvellaUIOff::ShownPage() const {
    return mZoomed ? mZoomListView : CThumbnailListView::GetCurrentListView();
}

// Fits the image area into the preview frame, less the margins for the shown page's number of
// cells (rows times columns). Without a page the margins are 0 and the image area fills the frame.
// It measures the frame, so the frame must have its final size and place by now.
void CFarvellaUIOff::CalcFrameRect(bool refresh) {
    LPane* image = FindPaneByID(kImageArea);
    if (!image || !mPreviewFrame)
        return;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    if (CThumbnailListView* page = ShownPage()) {
        uint32_t rows = 0, columns = 0;
        page->GetDimension(rows, columns);
        CThumbnailListView::GetViewMargin(top, left, bottom, right, int32_t(rows * columns));
    }
    const Rect frame = PortFrame(mPreviewFrame);
    const auto width = SInt16(frame.right - frame.left - left - right);
    const auto height = SInt16(frame.bottom - frame.top - top - bottom);
    image->ResizeFrameTo(width, height, false);
    if (Tabs()) {
        AdjustTabPanel(refresh);
    } else if (CThumbnailListView* page = ShownPage()) {
        // A page outside the tabs fills the image area.
        page->ResizeFrameTo(width, height, false);
    }
    // Without tabs the enlarged view is the shown page and got its size above; with tabs that
    // branch is passed over, so it is sized here.
    if (mZoomed && mZoomListView && Tabs())
        mZoomListView->ResizeFrameTo(width, height, false);
    // 'Imge' sits inside the frame pane: its place is relative to the frame's own corner.
    const Rect inside = PortFrame(image);
    // MoveBy takes a distance, not a place: with the frame at 10, a margin of 4 and the image area
    // now at 30, it moves by 10 + 4 - 30 = -16.
    image->MoveBy(SInt32(frame.left + left - inside.left), SInt32(frame.top + top - inside.top),
                  true);
}

void CFarvellaUIOff::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) {
    CFVWindow::ResizeFrameTo(inWidth, inHeight, inRefresh);
    // LayOutPanes has to come first, as it sets the preview frame that CalcFrameRect then
    // measures.
    LayOutPanes();
    CalcFrameRect(inRefresh);
    if (inRefresh)
        Refresh();
}

void CFarvellaUIOff::LayOutPanes() {
    // The frame takes the room the strips below it leave; the strips and the buttons keep
    // to the bottom, the buttons to the right.
    SDimension16 size{};
    GetFrameSize(size);
    const int w = size.width, h = size.height;
    auto place = [this](PaneIDT id, int left, int top, int width, int height) {
        LPane* pane = FindPaneByID(id);
        // A pane whose computed size is not positive keeps its old frame. The hint's width is w -
        // 230, so it stays as it was in a window 230 wide or less.
        if (!pane || width <= 0 || height <= 0)
            return;
        const Rect r = PortFrame(pane);
        pane->ResizeFrameTo(SInt16(width), SInt16(height), false);
        pane->MoveBy(left - r.left, top - r.top, false);
    };
    // In an 800 x 600 window the frame runs from 10 to 526 down, the strip from 534 to 554 and the
    // hint from 558 to 578. The buttons run from 564 to 588 down, the first from 604 to 690 across
    // and the second from 700 to 786.
    place(kPreviewFrame, 10, 10, w - 20, h - 84);
    place(PaneIDT(1000), 10, h - 66, w - 20, 20);
    place(PaneIDT('stPl'), 10, h - 42, w - 230, 20);
    place(kBackButton, w - 196, h - 36, 86, 24);
    place(kScanButton, w - 100, h - 36, 86, 24);
}

void CFarvellaUIOff::DrawSelf() {
    // The frame and the hint draw their own background; the background goes round them. The
    // check-all strip has none: its check box's title, drawn again on what it left, would
    // darken to bold.
    RgnHandle clip = NewRgn();
    RgnHandle cut = NewRgn();
    if (clip && cut) {
        GetClip(clip);
        for (PaneIDT id : {kPreviewFrame, PaneIDT('stPl')}) {
            if (LPane* pane = FindPaneByID(id)) {
                const Rect r = PortFrame(pane);
                RectRgn(cut, &r);
                DiffRgn(clip, cut, clip);
            }
        }
        // Restores the port's clip at the end of this block, so the cut-out clip applies to the
        // inherited drawing alone.
        StClipRgnState keep;
        SetClip(clip);
        CFVWindow::DrawSelf();
    } else {
        CFVWindow::DrawSelf();
    }
    if (cut)
        DisposeRgn(cut);
    if (clip)
        DisposeRgn(clip);
}

// --- Idle ------------------------------------------------------------------------------------

void CFarvellaUIOff::SpendTime(const EventRecord&) {
    // Each idle call does one thing: start the requested preview, end the run on a scanner error,
    // or poll the phase in progress. mPreviewFlags holds the phase: 0x1 once the preview runs,
    // with 0x2 added for the thumbnails.
    if (mStartPreview) {
        // Idling stops and the flag is cleared before OnPreview, so an idle call arriving while it
        // works cannot start a second preview. OnPreview turns idling on again when it succeeds.
        StopIdling();
        mStartPreview = 0;
        try {
            OnPreview();
        } catch (const LException& e) {
            // What went wrong before the scanner started is told here; the source then
            // closes.
            const auto err = short(e.GetErrorCode());
            if (mScanner && mScanner->GetScanError() == 0)
                mScanner->SetScanError(err);
            if (err != userCanceledErr)
                ShowMessage(err, nullptr, 0, 1);
            // With the flags at 0 FinishPreview does not treat the preview as pending: a cancel
            // then stops the run only if there are no thumbnail images, while other errors stop it
            // regardless.
            mPreviewFlags = 0;
            FinishPreview(err);
        }
        return;
    }
    if (mScanner && mScanner->GetScanError() != 0) {
        StopIdling();
        FinishPreview(mScanner->GetScanError());
        return;
    }
    const bool done = (mPreviewFlags & 0x2) ? ShowThumbnailImage() : ShowPreviewImage();
    if (done) {
        // Idling stops before FinishPreview because that call may start it again for the
        // thumbnails.
        StopIdling();
        FinishPreview(mScanner ? mScanner->GetScanError() : short(0));
    } else if ((mPreviewFlags & 0x3) == 0x1 && mPreviewImage) {
        SetPrevProgress(uint32_t(mShownRows), uint32_t(mPreviewImage->GetHeight()));
    }
}

bool CFarvellaUIOff::ShowPreviewImage() {
    if (!mScanner)
        return false;
    CImage* image = nullptr;
    const long rows = mScanner->GetPreviewImage(&image);
    // Another image from the scanner is adopted only before any row has been shown. From then on
    // this window owns it and the earlier one is gone.
    if (mShownRows == 0 && image && image != mPreviewImage) {
        delete mPreviewImage;
        mPreviewImage = image;
    }
    // Answers true once, on the call where the row count reaches the height. For 600 rows, a count
    // of 200 gives false, 600 gives true, and 600 again gives false because nothing changed.
    if (rows != mShownRows && mPreviewImage) {
        mShownRows = int32_t(rows);
        return rows >= long(mPreviewImage->GetHeight());
    }
    return false;
}

bool CFarvellaUIOff::ShowThumbnailImage() {
    // Hands time to other threads from the idle task, so the worker can move on before its state
    // is read.
    CThread::Yield(nullptr);
    return mThumbnailThread && mThumbnailThread->GetState() == kStoppedThreadState;
}

// --- Preview ---------------------------------------------------------------------------------

void CFarvellaUIOff::OnPreview() {
    // Prepares the scanner and the image, starts the preview and returns without waiting for the
    // rows, which ShowPreviewImage polls from the idle task. Failures are thrown; SpendTime
    // catches them and ends the run.
    CIop* iop = CIop::GetIop();
    if (!iop || !mScanner)
        Throw_(paramErr);
    unsigned char name[256] = {};
    mScanner->GetDeviceName(name);
    // The name is a Pascal string: its first byte is the length and the text starts at the second,
    // so 3, 'a', 'b', 'c' gives "abc".
    const std::string device(reinterpret_cast<const char*>(name + 1), name[0]);
    CImage::SetDeviceName(device.c_str());

    ThrowIfOSErr_(iop->SetUIOffScanGamma());
    GammaInfo gamma{};
    ThrowIfOSErr_(iop->MakeUIOffGammaInfo(gamma, 1));
    iop->SetDownloadGammaAndMasking(gamma);
    TRect<double> area(mPreviewArea);
    iop->SetScanParameter(true, mPreviewRes, &area);

    CImage* image = iop->CreateNewImage(Rect(mPreviewArea), long(mPreviewRes), 0);
    if (!image)
        Throw_(MemoryErrorOr108());
    delete mPreviewImage;
    mPreviewImage = image;
    // The window keeps ownership and the scanner merely points at the image. Whoever deletes the
    // image has to clear this pointer, as the destructor does.
    mScanner->SetPreviewImage(image);

    // The progress, with its cancel button, is all that is seen of the preview.
    CreatePrevProgressWindow(true);
    if (const short err = mScanner->Preview()) {
        mScanner->SetPreviewImage(nullptr);
        Throw_(err);
    }
    image->ConvertColor(EColorMode(Cap(kCapColorMode)), false);
    image->MirrorImage(false, false, nullptr);
    image->NegaPosiImage(false, false);
    image->SetThreshold(Cap(ICAP_THRESHOLD), false);
    image->SetColorSetting(EColorSetting(Cap(kCapColorSetting)), false,
                           mScanner->GetCMProf(kInputProfile, 1),
                           mScanner->GetCMProf(kOutputProfile, 1));
    image->SetUnsharp(Cap(kCapUnsharp) != 0, false);

    // Starts the first phase. The row count goes back to 0 so that ShowPreviewImage counts afresh,
    // and idling resumes last, when the image is fully set up.
    mPreviewFlags = 0x1;
    mShownRows = 0;
    SetPrevProgress(0, uint32_t(image->GetHeight()));
    StartIdling();
}

// Returns the progress window already open, or makes one and listens to its cancel button. Null
// means it could not be made; the preview then runs without it, since SetPrevProgress looks for
// the window before it writes.
LWindow* CFarvellaUIOff::CreatePrevProgressWindow(bool show) {
    if (LWindow* open = LWindow::FindWindowByID(kPreviewProgressWindowID))
        return open;
    LWindow* dialog = nullptr;
    try {
        dialog = LWindow::CreateWindow(kPreviewProgressWindowID, nullptr);
    } catch (...) {
        return nullptr;
    }
    if (!dialog)
        return nullptr;
    SetWindowKind(dialog->GetMacWindow(), kFVWindowKind);
    if (LPane* cancel = dialog->FindPaneByID(kPreviewProgressCancel)) {
        cancel->Show();
        if (auto* b = dynamic_cast<LBroadcaster*>(cancel))
            b->AddListener(this);
    }
    if (show) {
        dialog->Show();
        dialog->Select();
        // Draws the window now instead of at the next update event, as OnPreview goes straight on
        // to start the scanner.
        dialog->UpdatePort();
    }
    return dialog;
}

void CFarvellaUIOff::ClosePrevProgressWindow() {
    // Looked up by ID rather than through a kept pointer, so closing it twice does no harm.
    if (LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID))
        delete dialog;
}

void CFarvellaUIOff::SetPrevProgress(uint32_t value, uint32_t total) {
    if (LWindow::FindWindowByID(kPreviewProgressWindowID))
        CPreProgDialog::SetProgress(long(value), total, 1);
}

// Ends a phase. On film with thumbnails wanted it runs twice: once after the preview, where it
// starts the thumbnails, and again when their thread has stopped, where it selects the first one
// and closes the progress window.
void CFarvellaUIOff::FinishPreview(short error) {
    // True for flags 0x1, when the preview has run and the thumbnails have not begun; false for
    // 0x3 and for 0.
    const bool pending = (mPreviewFlags & 0x3) == 0x1;
    // A cancel during the preview stops the run, but a cancel during the thumbnails with three
    // images made goes on with those three. Ending the thumbnails with no image at all stops it
    // even without an error.
    const bool stop = (pending && error != 0) ||
                      (!pending && error != 0 && error != userCanceledErr) ||
                      (!pending && CThumbnailListView::GetImageCount() == 0);
    if (stop) {
        ClosePrevProgressWindow();
        unsigned long code = 0;
        // The alert's code is fetched before the message is removed, because the message posted in
        // its place carries the same code.
        if (Bus() && Bus()->ContainsMessage(kMsgShowAlert, &code, nullptr)) {
            Bus()->RemoveMessage(kMsgShowAlert, 0);
            Bus()->PostMessage(nullptr, kMsgShowAlert, code, (unsigned long)-1, 0);
        } else {
            CIop::SetExitDriverFlag(false);
        }
        return;
    }
    // In TWAIN 1 is the transmissive light path, where light passes through the original, as with
    // film.
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    if (film) {
        if (pending && mScanner && mPreviewImage) {
            CFImage::AgData ag{};
            mScanner->GetUploadAGData(ag.data());
            // Passed to the controller before StartThumbnail below, so it is in place when the
            // worker begins.
            if (auto* controller = dynamic_cast<CFIop*>(CIop::GetIop()))
                controller->SetFilmScanInfo(ag.data());
            SetPrevProgress(uint32_t(mShownRows), uint32_t(mPreviewImage->GetHeight()));
        }
        if (Cap(kCapThumbnailView) == 0) {
            mPreviewFlags = 0;
        } else if (pending) {
            StartThumbnail();
            // The flags go from 0x1 to 0x3: SpendTime now polls the thread instead of the rows,
            // and the next FinishPreview is no longer pending.
            mPreviewFlags |= 0x2;
            StartIdling();
        } else {
            mPreviewFlags = 0;
            if (CThumbnailListView::GetImageCount() > 0) {
                CThumbnailListView::SetSelect(1, true);
                CThumbnailListView::SetFocus(1, true);
                OnSelectionCheck();
            }
        }
    }
    // Passed over when the thumbnails have just started, as the flags are 0x3 then; the progress
    // window stays open and the sound waits for the second call.
    if (!film || mPreviewFlags == 0) {
        ClosePrevProgressWindow();
        Refresh();
        if (error == 0 && Cap(kCapSoundOn) != 0 && mSoundThread) {
            FSSpec spec{};
            if (const void* file = CCapMgr::GetCapPtr(kCapSoundFile))
                std::memcpy(&spec, file, sizeof spec);
            // The file name is a Pascal string, so a zero first byte means no name. That is also
            // the case when the capability has no data, since the record starts zeroed.
            if (spec.name[0] != 0) {
                mSoundThread->SetPlayInfo(spec, kSoundTicks);
                mSoundThread->Resume();
            }
        }
    }
}

// --- Messages, keys, closing -----------------------------------------------------------------

void CFarvellaUIOff::ListenToMessage(MessageT inMessage, void* ioParam) {
    // The meeting point for the buttons and the worker thread. Button messages use the same
    // numbers as their pane IDs, and what ioParam points to depends on the message, so each case
    // casts it its own way.
    switch (inMessage) {
    case kMsgCheckBox:
        OnSelectionCheck();
        break;
    case kCheckAll:
        OnThumbnaileCheck();
        break;
    case kScanButton:
        OnScan();
        break;
    case kBackButton:
        if (mZoomed) {
            // Cleared before the call, so ShownPage already answers the ordinary page while
            // OnZoomIn runs.
            mZoomed = 0;
            OnZoomIn();
        } else {
            OnCloseMainWindow();
        }
        break;
    case kPreviewProgressCancel:
    case kMsgFilmCancel:
        DoCancel();
        break;
    case CThumbnailThread::kMsgFilmType:
        if (ioParam)
            OnSetFilmType(*static_cast<int32_t*>(ioParam));
        break;
    case CThumbnailThread::kMsgCount:
        if (ioParam)
            CFarvellaUI::SetThumbnailMaximum(*static_cast<int32_t*>(ioParam));
        break;
    case CThumbnailThread::kMsgProgress:
        ShowThumbProgDialog(static_cast<LWindow*>(ioParam));
        break;
    case CThumbnailThread::kMsgThumbnail:
        if (ioParam)
            SetThumbnailImage(*static_cast<const SThumbnailRecord*>(ioParam));
        break;
    case kMsgDoubleClick:
    case kMsgViewDoubleClick:
        OnDoubleClick(static_cast<Point*>(ioParam));
        break;
    default:
        break;
    }
}

bool CFarvellaUIOff::IsScanning() const {
    return mScanner && mScanner->IsScanMode();
}

// Goes through the button instead of calling its action, so a key does nothing while the button is
// missing or inactive.
void CFarvellaUIOff::ClickControl(PaneIDT pane) {
    if (auto* control = dynamic_cast<LControl*>(FindPaneByID(pane)))
        if (control->IsActive())
            control->SimulateHotSpotClick(kControlButtonPart);
}

Boolean CFarvellaUIOff::HandleKeyPress(const EventRecord& inKeyEvent) {
    // With another window in front, keys pass up the command chain and none of the shortcuts below
    // apply.
    if (UUI::FrontWindow() != GetMacWindow())
        return LCommander::HandleKeyPress(inKeyEvent);
    const char c = char(inKeyEvent.message & charCodeMask);
    const bool command = (inKeyEvent.modifiers & cmdKey) != 0;
    const bool scanning = IsScanning();
    // `scanning` is tested before mScanner is used: IsScanning is true only with a scanner
    // present.
    if ((c == char_Escape || (command && c == '.')) && scanning && mScanner->IsPreScan()) {
        ClickControl(kPreviewButton);
        return true;
    }
    // The key counts as handled during a scan too, so it goes no further up the chain, but the
    // window stays open.
    if (command && (c == 'w' || c == 'W')) {
        if (!scanning)
            OnCloseMainWindow();
        return true;
    }
    if (!scanning && ((command && c == '2') || c == char_Return || c == char_Enter)) {
        ClickControl(kScanButton);
        return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

void CFarvellaUIOff::OnCloseMainWindow() {
    // An answer of 0 keeps the window open.
    if (ShowMessage(kAskClose, nullptr, 0, 0) == 0)
        return;
    ProcessCommand(kCmdClose, nullptr);
    CIop::SetExitDriverFlag(false);
}

void CFarvellaUIOff::ClickInGoAway(const EventRecord& inMacEvent) {
    if (IsScanning())
        return;
    (void)inMacEvent;
    // The window server has tracked the close box already: the click was released inside.
    OnCloseMainWindow();
}

// Like the close box and Command-W, it does nothing during a scan; otherwise the user is asked
// first.
void CFarvellaUIOff::AttemptClose() {
    if (!IsScanning())
        OnCloseMainWindow();
}

Boolean CFarvellaUIOff::ObeyCommand(CommandT inCommand, void* ioParam) {
    // The controller turns command 10 into the host's close request.
    if (inCommand == kCmdClose)
        LCommander::ObeyCommand(kCmdBeforeClose, nullptr);
    return CFVWindow::ObeyCommand(inCommand, ioParam);
}

// Stores whether the film is negative and derives the film type from that and the colour mode:
// colour negative 0, colour positive 1, gray negative 2, gray positive 3.
void CFarvellaUIOff::OnSetFilmType(int32_t negative) {
    SetCap(kCapNegativeFilm, uint32_t(negative));
    const bool gray = IsGrayMode(EColorMode(Cap(kCapColorMode)));
    uint32_t type = 0;
    // Read back instead of using the argument, so the type follows the value the capability holds.
    if (Cap(kCapNegativeFilm) == 0)
        type = gray ? 3 : 1;
    else
        type = gray ? 2 : 0;
    SetCap(kCapFilmType, type);
}

void CFarvellaUIOff::DoCancel() {
    if (!mScanner)
        return;
    // Set first in both phases: the next SpendTime finds the error, stops idling and calls
    // FinishPreview with it.
    mScanner->SetScanError(userCanceledErr);
    // No thumbnails yet: the cancel button is dimmed against a second press and the scan is ended.
    // The method returns at once and leaves the rest to the idle task.
    if ((mPreviewFlags & 0x2) == 0) {
        if (LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID))
            if (auto* cancel = dynamic_cast<LControl*>(dialog->FindPaneByID(kPreviewProgressCancel)))
                cancel->Disable();
        mScanner->FinishScan();
        FlushEvents(mDownMask, 0);
        return;
    }
    // Drops mouse presses queued so far, so that they do not act on the window once the run has
    // ended.
    FlushEvents(mDownMask, 0);
    // In the thumbnail phase the cancel returns only when the worker has stopped, so no thumbnail
    // arrives from it afterwards.
    while (mThumbnailThread && mThumbnailThread->GetState() != kStoppedThreadState)
        CThread::Yield(mThumbnailThread);
}
