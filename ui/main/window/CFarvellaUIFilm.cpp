// The film adapter in the scanning window: the window set up for a film type and a view mode,
// the film-size capability and its pop-up kept in step, the default frames of the holders and
// the default crop of the current film size (or of the frame the frame search found), and the
// tone windows' parameter block of the film type.
#include "core/twain/PrivateCaps.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/ScanWindowPanes.h"

#include "core/controller/CIopCaps.h"
#include "core/params/CParamDB.h"
#include "core/twain/CCapMgr.h"
#include "core/types/UGeometry.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "classlib/LControl.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/windows/CHalftoneWindow.h"

#include <algorithm>

namespace {

// The tone windows' block of the parameter store.
constexpr uint32_t kWindingDataSet = 0x10000;
// The threshold window among the tone windows the page hands over.
constexpr int kThresholdWindow = 5;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

// Light path 1 is the film adapter; 0 is the glass.
bool FilmPath() {
    return Cap(ICAP_LIGHTPATH) == 1;
}

// The thumbnail capability counts only together with the film path, so a value left set while the
// glass is in use has no effect here.
bool FilmThumbnails() {
    return FilmPath() && Cap(kCapThumbnailView) != 0;
}

// Types 0 and 2 are the negative ones. CreateNewImage() builds its film image by the same rule, so
// a new negative type has to be added in both places.
bool NegativeFilmType() {
    const uint32_t type = Cap(kCapFilmType);
    return type == 0 || type == 2;
}

// Models with film holders only choose the holder by the film type; the others by the size.
const TItem<Rect32>& HolderTable(uint32_t filmSize) {
    if (CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) != 0)
        return NegativeFilmType() ? sFilm35mmSleeveItems : sFilm35mmMountItems;
    if (filmSize == 0)
        return sFilm35mmSleeveItems;
    if (filmSize == 1)
        return sFilm35mmMountItems;
    // The callers index this table with a position taken from sSupportedFilmSizeItems, so the two
    // tables have to keep their sizes in the same order.
    return sFilmSizeItems;
}

// A holder frame moved to the film area's corner and taken from the area's basic resolution
// to `resolution`.
TRect<double> FrameAt(const Rect32& frame, const TRect<uint32_t>& filmArea,
                      unsigned long basicRes, unsigned long resolution) {
    // Each coordinate becomes a double before the subtraction because the film area is unsigned. A
    // frame edge at 100 with the area's corner at 150 gives -50; in unsigned arithmetic it would
    // wrap to a huge number.
    const TRect<double> moved(double(frame.left) - double(filmArea.left),
                              double(frame.top) - double(filmArea.top),
                              double(frame.right) - double(filmArea.left),
                              double(frame.bottom) - double(filmArea.top));
    TRect<double> out;
    // Both resolutions are narrowed to 16 bits here, so neither may exceed 32767.
    GetContrastBounds(short(basicRes), moved, short(resolution), out);
    return out;
}

} // namespace

// Brings each view back to its neutral state for the film type, then works out the preview area
// anew. `clear` also throws away the preview and the crops, `resetTone` puts the tone settings and
// the threshold back to their defaults, and `reprocess` runs the changed images through processing
// again. The order matters: the images go first, then the views are reset, and the area is
// computed last.
void CFarvellaUI::SetFilmType(unsigned char resetTone, unsigned char clear,
                              unsigned char reprocess) {
    CAdvTone* tone = GetAdvTone();
    CAdvMain* adv = GetAdvMain();
    // Remembered because the scale can be reset only at the end, once the new preview area is in
    // place.
    bool deleted = false;
    if (clear) {
        if (tone)
            tone->SetTargetImage(nullptr, nullptr);
        if (mPreviewImage || mBlankPreview) {
            DeletePreview();
            DeletePreviewImage(0);
            DeletePreviewImage(1);
            deleted = true;
        }
    }
    // Asked after the deletion above, so that with `clear` it tells whether an image is still
    // there, not whether there was one before.
    const bool thumbnails = FilmThumbnails() && GetImage(0) != nullptr;

    // Ends up with the rotation of the last view in the list, which then becomes the orientation
    // capability. Views turned 0, 90 and 90 give 90; a missing last view gives 0.
    long lastRotation = 0;
    for (long n = 1, count = GetImageViewCount(); n <= count; ++n) {
        CImageView* view = GetIndImageView(n);
        long rotation = 0;
        if (!view) {
            lastRotation = 0;
            continue;
        }
        if (CImage* image = view->GetImage()) {
            // A thumbnail goes back to its own default rotation rather than to zero; an ordinary
            // preview goes back to upright.
            rotation = thumbnails ? long(image->GetDefaultRotate()) : 0;
            image->RotateImage(rotation, 0);
            image->MirrorImage(false, false, nullptr);
            image->NegaPosiImage(false, false);
            // An image whose settings did not change is not dirty and is spared the processing of
            // its full height.
            if (reprocess && image->IsDirty())
                image->ImageProcessing(0, long(image->GetHeight()), 1, 1);
        }
        if (clear) {
            view->SetCropRect(TRect<double>(), false);
            if (adv)
                adv->OnKeepProportions(0, true, nullptr);
        }
        view->ResetZoom(false);
        view->SetRotate(rotation);
        view->SetMirror(0);
        lastRotation = rotation;
    }

    if (FilmThumbnails() && clear && adv)
        adv->OnKeepProportions(0, true, nullptr);
    if (thumbnails)
        CThumbnailListView::UpdateAllThumbnail();
    else if (!FilmPath() && adv)
        adv->OnResetMultipleCrop();

    SetCap(ICAP_ORIENTATION, uint32_t(lastRotation));
    SetCap(kCapMirror, 0);
    SetCap(kCapNegaPosi, 0);
    if (tone)
        tone->UpdateHistogram(true);

    if (resetTone) {
        if (tone)
            tone->OnAllReset();
        // A negative default reads as no threshold at all.
        const auto stored = int32_t(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
        // A stored default of 0xFFFFFFFF reads as -1 and becomes 0, while 128 stays 128.
        const uint32_t threshold = stored < 0 ? 0u : uint32_t(stored);
        SetCap(ICAP_THRESHOLD, threshold);
        // The cast of a null pointer gives null, so a missing host, a window not yet made and a
        // window of another kind all end here quietly. The capability has been set by then in each
        // case.
        if (auto* window = dynamic_cast<CHalftoneWindow*>(
                mAdvHost ? mAdvHost->GetToneWindow(kThresholdWindow) : nullptr))
            window->SetThreshold(long(threshold), false);
    }

    if (mImageView && mImageView->GetZoomRatio() == 1.0)
        SetViewState(EViewState(0));
    // The zoom flag survives in one case only: thumbnails are on show and nothing was cleared.
    if (!(thumbnails && !clear))
        mZoomed = 0;

    // The table's preview resolution is the starting value and stands when there is no scanner to
    // ask.
    unsigned long resolution = (unsigned long)CScannerTables::GetDPI(kDefaultResPreview, 0);
    if (mScanner)
        mScanner->GetPreScanDPI(resolution, -1, 0);
    mPreviewRes = resolution;

    // Without the advanced page both stay 0 and the preview area becomes empty. The resolution has
    // to be stored before this call, which measures the area in it.
    double width = 0, height = 0;
    if (adv)
        adv->GetMaxAreaSize(EColorMode(3), mPreviewRes, &width, &height, nullptr, nullptr, true);
    mPreviewArea = TRect<double>(0, 0, width, height);
    if (mImageView)
        mImageView->SetImageFrame(mPreviewArea);
    CalcFrameRect(false);

    if (deleted && adv)
        adv->OnScaleArrow(100, true, true);
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
}

// Thumbnails replace the single preview's scroller, so one is hidden while the other is in use.
// Without `clear` nothing but the panes and the tone target changes; with it the preview, crop,
// zoom, rotation and histogram start afresh.
void CFarvellaUI::SetFilmViewMode(unsigned char clear) {
    if (!FilmThumbnails()) {
        if (CAdvTone* tone = GetAdvTone())
            tone->SetTargetImage(nullptr, nullptr);
        if (LPane* scroller = FindPaneByID('ImgS'))
            scroller->Show();
    } else if (LPane* scroller = FindPaneByID('ImgS')) {
        scroller->Hide();
    }
    if (!clear)
        return;
    // Held to the end of the method, so the window does not draw the half-reset states in between.
    StDisableUpdate noUpdate(this);
    DeletePreview();
    DeletePreviewImage(0);
    DeletePreviewImage(1);
    CAdvMain* adv = GetAdvMain();
    if (adv)
        adv->OnScaleArrow(100, true, false);
    if (mImageView) {
        mImageView->SetCropRect(TRect<double>(), false);
        mImageView->ResetZoom(false);
        mImageView->SetRotate(0);
        mImageView->SetMirror(0);
    }
    if (adv) {
        adv->OnKeepProportions(0, true, nullptr);
        adv->OnResetMultipleCrop();
    }
    if (CAdvTone* tone = GetAdvTone())
        tone->UpdateHistogram(true);
}

void CFarvellaUI::SetFilmSize(unsigned long size) {
    // The advanced page does not listen while the pop-up is set from code, so the new value is not
    // taken for a choice made by the user.
    StStopListener quiet(GetAdvMain());
    SetCap(kCapFilmSize, uint32_t(size));
    if (auto* popup = dynamic_cast<LControl*>(FindPaneByID(kFilmSizePopup)))
        popup->SetValue(sSupportedFilmSizeItems.GetIndex(size));
}

// Fills the list with default frames at `resolution`. The 35 mm sizes 0 and 1 give one rectangle
// for each frame of the holder, another size gives at most one. The former contents go even when
// no frame can be worked out.
void CFarvellaUI::Get35mmFilmDefaultCrop(TArray<TRect<double>>* list, unsigned long resolution) {
    if (!list || !mScanner)
        return;
    unsigned long basicRes = 0;
    TRect<uint32_t> filmArea;
    mScanner->GetFilmScanArea(&basicRes, &filmArea);
    const uint32_t size = Cap(kCapFilmSize);
    // Items count from 1, so this removes the whole list.
    list->RemoveItemsAt(list->GetCount(), 1);
    // Without a basic resolution there is nothing to scale from, and the list stays empty.
    if (basicRes == 0)
        return;
    const TItem<Rect32>& table = HolderTable(size);
    if (size == 0 || size == 1) {
        for (short n = 1; n <= table.GetCount(); ++n)
            list->AddItem(FrameAt(table.GetValue(n), filmArea, basicRes, resolution));
        return;
    }
    const short index = sSupportedFilmSizeItems.GetIndex(size);
    if (table.IsValidIndex(index))
        list->AddItem(FrameAt(table.GetValue(index), filmArea, basicRes, resolution));
}

// Tries three sources in turn: the area kept from the frame search, the holder frame of the film
// type or size, and the whole previewed area. The result is cut to the previewed area.
void CFarvellaUI::GetFilmSizeCrop(TRect<double>& crop) {
    if (!mImageView || !mScanner)
        return;
    unsigned long basicRes = 0;
    TRect<uint32_t> filmArea;
    mScanner->GetFilmScanArea(&basicRes, &filmArea);
    TRect<double> rect(mCapsCropArea);
    if (rect.IsEmpty()) {
        rect = TRect<double>();
        const bool holderOnly = CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) != 0;
        const Rect32* frame = nullptr;
        if (holderOnly) {
            // On these models the film type alone picks the table, so the size passed here plays
            // no part, and the first frame of the holder is taken.
            frame = &HolderTable(0).GetValue(1);
        } else {
            const short index = sSupportedFilmSizeItems.GetIndex(Cap(kCapFilmSize));
            if (sFilmSizeItems.IsValidIndex(index))
                frame = &sFilmSizeItems.GetValue(index);
        }
        if (frame && basicRes != 0)
            rect = FrameAt(*frame, filmArea, basicRes, mPreviewRes);
    }
    // A found frame that lies partly or wholly outside the previewed area is pulled inside it.
    const TRect<double> limit(GetPreviewScanArea());
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    rect.left = std::clamp(rect.left, limit.left, std::max(limit.left, limit.right));
    rect.top = std::clamp(rect.top, limit.top, std::max(limit.top, limit.bottom));
    rect.right = std::min(rect.right, limit.right);
    rect.bottom = std::min(rect.bottom, limit.bottom);
    // With an area from 0 to 1000, a frame from -50 to 200 becomes 0 to 200. One from 1200 to 1500
    // becomes 1000 to 1000, has no width left, and gives way to the whole area.
    crop = rect.IsEmpty() ? limit : rect;
}

// With `reset` the view's crop is not read, so the rectangle stays empty and the default is
// fetched. Without it a crop already drawn is kept, and the default fills in only where there is
// none.
void CFarvellaUI::SetFilmSizeCrop(unsigned char reset, unsigned char refresh) {
    CImage* image = mImageView ? mImageView->GetImage() : nullptr;
    if (!image)
        return;
    image->ResetStadError();
    TRect<double> rect;
    if (!reset)
        mImageView->GetCropRect(rect);
    if (rect.IsEmpty())
        GetFilmSizeCrop(rect);
    mImageView->SetCropRect(rect, refresh != 0);
    if (refresh && mPreviewFrame)
        mPreviewFrame->Refresh();
}

// A zoom outside the thumbnail view keeps its own crop, plain film gets the frame of its size, and
// both the glass and the thumbnails get an empty rectangle, meaning no crop.
void CFarvellaUI::GetNormalDefaultCrop(TRect<double>& crop) {
    const bool thumbnails = FilmThumbnails();
    if (mZoomed && !thumbnails)
        crop = mZoomCrop;
    else if (FilmPath() && !thumbnails)
        GetFilmSizeCrop(crop);
    else
        crop = TRect<double>();
}

// Kept in whole numbers, so fractions do not come back from GetCapsCropArea(). An empty area makes
// GetFilmSizeCrop() fall back to the holder frames.
void CFarvellaUI::SetCapsCropArea(TRect<double> area) {
    mCapsCropArea = TRect<uint32_t>(area);
}

void CFarvellaUI::GetCapsCropArea(TRect<double>* area) const {
    if (area)
        *area = TRect<double>(mCapsCropArea);
}

void CFarvellaUI::SetCapsResult(const SCapsResult* result) {
    if (result)
        mCapsCropArea = result->area;
}

// Looks up the block by light path and by whether the film is negative. Returns null when there is
// no store, so callers have to check.
const void* CFarvellaUI::GetWindingParam() {
    CParamDB* store = CParamDB::GetDB();
    if (!store)
        return nullptr;
    const bool film = FilmPath();
    uint8_t negative = 0;
    // On the glass the negative mark stays 0 whatever the film capabilities still hold, so one
    // block serves it.
    if (film) {
        // In the thumbnail view the image itself says whether it is negative; without one the
        // capability decides.
        CImage* image = FilmThumbnails() ? GetImage(0) : nullptr;
        negative = image ? uint8_t(image->IsNegativeFilm() ? 1 : 0)
                         : uint8_t(Cap(kCapNegativeFilm));
    }
    const SPDBHeader key{0, uint16_t(Cap(ICAP_LIGHTPATH)), 0, negative, kWindingDataSet};
    return store->GetData(key);
}
