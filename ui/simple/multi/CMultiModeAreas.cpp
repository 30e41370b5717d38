// Finding the photos in the multi-photo scan, the scan at 75 dpi, the straightening worker of
// each photo, and the photo's tone.
#include "core/messages/MessageCodes.h"
#include "ui/simple/CMultiMode.h"

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/UGeometry.h"
#include "core/params/COrvikParam.h"
#include "core/params/ToneDataFiles.h"
#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/regions/CBlockSelection.h"
#include "imaging/regions/CMultiCropThread.h"
#include "classlib/LWindow.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/processing/kImgZoom.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "ui/simple/multi/MultiCaps.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

using namespace multicaps;

namespace {

// One entry for each 16-bit sample value, per channel.
constexpr uint32_t kToneEntries = 65536;
// The levels of the threshold file the block selection takes: a photo's, a card's, and the
// darkness limit of the card test.
// (The record's first two bytes are a word of their own; level n is byte n + 1.)
constexpr int kLevelPhotoBlock = 3;
constexpr int kLevelCardBlock = 7;
constexpr int kLevelCardDarkness = 10;

// Lets a unique_ptr own a block that has to go back through kDisposePtr rather than delete.
struct PtrDisposer {
    void operator()(unsigned char* p) const { kDisposePtr(reinterpret_cast<char*>(p)); }
};

short NoMemory() {
    // MemError can be noErr even though an allocation gave null; the fallback keeps such a failure
    // from being returned as 0, which callers take for success.
    const OSErr err = MemError();
    return err != noErr ? err : short(memFullErr);
}

// Bits of a pixel of the scan file in a colour mode (the resampler's pixel format); 0 for line
// art.
uint32_t ZoomBits(EColorMode mode) {
    switch (mode) {
    case kGray8Mode:
        return 8;
    case kGray16Mode:
        return 16;
    case kColor8Mode:
    case kColor8AltMode:
        return 24;
    case kColor16Mode:
        return 48;
    default:
        return 0;
    }
}

} // namespace

// ---- Finding the photos ----------------------------------------------------------------------

void CMultiMode::OnBlockSelection() {
    SetMultiMode(kDetection, true);
    // FindAreas answers two things: its code, and through search whether the photo search has to
    // run. With code 0 and search false, mAreas is already filled and the next step can start;
    // with search true, OnSearchOnImage takes over and does its own reporting, hence the early
    // return.
    bool search = true;
    const short code = FindAreas(search);
    if (code == 0 && search) {
        mSelfAdjust = 0;
        OnSearchOnImage();
        return;
    }
    ReplaceImageBuffer(nullptr);
    if (code != 0)
        SetScanErrorOnce(code);
    if (CIop* iop = CIop::GetIop())
        iop->CloseProgressWindow();
    if (code == 0) {
        mSelfAdjust = 1;
        DoMultipleMode(IsUIOff() ? kStepCorrectSlant : kStepReserved, nullptr);
    } else if (code == userCanceledErr) {
        DoMultipleMode(kStepCancel, nullptr);
    } else {
        MultiExitDriver();
    }
}

short CMultiMode::FindAreas(bool& search) {
    // The block selection finds one document for a host without the window that wants one
    // image; everything else is the photo search's.
    search = !(Cap(kCapSingleScan) != 0 && IsUIOff());
    if (search)
        return 0;
    // Past the return above the window is known to be off, so the tests of this constant below
    // hold.
    const bool noUI = true;
    // Each step from here runs only while code is 0, so the first failure falls through to the
    // message at the end.
    short code = GetFileImage(kMultiScanFile);
    STHRESHOLD_DATA thresholds{};
    uint8_t gammaThreshold = 0;
    if (code == 0)
        code = GetFileThreshold(thresholds);
    if (code == 0) {
        const SScanFlow* row = SetMultiScanFlow(false);
        if (row && row->secondGamma == 2) {
            Create_GammaThreshold(thresholds, 1.8);
            gammaThreshold = 1;
        }
    }
    const EColorMode mode = GetScanColorMode();
    unsigned char card = 0;
    unsigned long resolution = 75, width = 0, height = 0;
    TArray<Rect> blocks;
    bool document = false;
    if (code == 0) {
        // The card test needs the scan at its own resolution and size, so it comes before
        // DoScale75DPI, which may replace mImageBuffer with the 75 dpi picture.
        card = CardPhotoDistinction(mode, mXResolution, mYResolution, mScanWidth, mScanHeight,
                                    mImageBuffer, thresholds.value[kLevelCardDarkness], nullptr);
        code = DoScale75DPI(&resolution, &width, &height);
    }
    // A card skips the document test. A document in turn skips the block selection and is taken as
    // one area covering the whole scan.
    if (code == 0 && !card && noUI)
        document = IsDocumentOnGlass(mode, resolution, width, height);
    if (code == 0 && !document) {
        // The selection gets the size and resolution that DoScale75DPI returned, because
        // mImageBuffer now holds that picture. The threshold is value 7 for a card and 3 for
        // photos.
        CBlockSelection selection(3, false);
        const SBlockSelectionParam param{uint32_t(mode),
                                         uint32_t(resolution),
                                         uint32_t(width),
                                         uint32_t(height),
                                         mImageBuffer,
                                         uint16_t(Is16bitMode(mode) ? 2 : 1),
                                         card,
                                         thresholds.value[card ? kLevelCardBlock : kLevelPhotoBlock],
                                         gammaThreshold};
        code = selection.ExecuteBlockSelection(param);
        // Finding no block is not an error without the window: the whole scan then becomes the
        // single area.
        if (code == kNothingFound && noUI) {
            document = true;
            code = 0;
        } else if (code == 0) {
            selection.GetBlockArea(&blocks);
        }
    }
    if (code == 0 && !document && blocks.GetCount() > 1) {
        // Several blocks: the photo search decides.
        search = true;
        return 0;
    }
    if (code == 0) {
        if (document || blocks.GetCount() == 0) {
            blocks.RemoveAllItemsAfter(0);
            // A Rect lists top, left, bottom, right, so the height comes before the width.
            blocks.AddItem(Rect{0, 0, short(height), short(width)});
        }
        mCurrentArea = 1;
        mAreas.RemoveAllItemsAfter(0);
        for (ArrayIndexT i = 1; i <= ArrayIndexT(blocks.GetCount()); ++i) {
            const Rect& r = blocks[i];
            // Blocks are in pixels of the scaled picture, areas in pixels of the scan. The product
            // is divided in whole numbers and so rounded down: an edge at 10 becomes 10 * 200 / 75
            // = 26 for a 200 dpi scan.
            const auto scale = [&](long v, uint32_t to) { return double(v * long(to) / long(resolution)); };
            TRect<double> box;
            box.SetRect(scale(r.left, mXResolution), scale(r.top, mYResolution),
                        scale(r.right, mXResolution), scale(r.bottom, mYResolution));
            mAreas.AddItem(SPoly(box));
        }
        return 0;
    }
    // After its message this case is turned into userCanceledErr, so that OnBlockSelection takes
    // the cancel step and not MultiExitDriver, as it does for other errors.
    if (code == kNothingFound) {
        unsigned char uiOff = noUI ? 1 : 0;
        ShowMessage(code, &uiOff, false, true);
        code = userCanceledErr;
    } else {
        ShowMessage(code, nullptr, false, true);
    }
    return code;
}

bool CMultiMode::IsDocumentOnGlass(EColorMode mode, unsigned long resolution, unsigned long width,
                                   unsigned long height) {
    // The tone library reads no line art; such a scan goes to the block selection as it is.
    if (mode == kBlackWhiteMode || width == 0 || height == 0)
        return false;
    // Wraps the scaled picture in a CImage for the tone library. A failure to build or fill it
    // answers false, which leaves the decision to the block selection in FindAreas.
    const Rect whole{0, 0, short(height), short(width)};
    std::unique_ptr<CImage> image(CreateNewImage(whole, long(resolution), 0));
    if (!image)
        return false;
    char device[300] = {};
    if (mScanner)
        mScanner->GetDeviceName(reinterpret_cast<unsigned char*>(device));
    CImage::SetDeviceName(device);
    if (image->SetRawData(0, long(height), mImageBuffer) != noErr)
        return false;
    // The mask keeps the top four bits, so that a type such as 0x1234 is compared as 0x1000 and
    // finer distinctions do not matter.
    const uint16_t type = GetDocumentType(image.get(), true, short(resolution), whole,
                                          const_cast<SScanFlow*>(SetMultiScanFlow(false))) &
                          0xF000;
    // Text, or nothing the library recognises, is one document rather than photos.
    return type == kDocTypeText || type == kDocTypeUnknown;
}

uint16_t CMultiMode::GetDocumentType(CImage* image, bool flatbedDocument, short resolution,
                                     const Rect& area, SScanFlow* row) {
    // Each failure in this method gives type 0 and no error code, so callers cannot tell a failure
    // from a type that was not recognised.
    if (!image)
        return 0;
    TRect<double> where(area);
    // An empty area stands for the whole image, moved to the origin: bounds from (20, 10) to (120,
    // 60) become (0, 0) to (100, 50).
    if (where.IsEmpty()) {
        where = TRect<double>(image->GetBounds());
        where.OffsetRect(-where.left, -where.top);
    }
    tagSTAD_IMAGE_INFO info{};
    std::unique_ptr<unsigned char, PtrDisposer> pixels;
    try {
        pixels.reset(image->MakeStadImageInfo(resolution, &where, info, 0, row));
    } catch (...) {
        return 0;
    }
    if (!pixels)
        return 0;
    // A light path other than 0 gives 0x3200 for tone kind 1 and 0x3100 otherwise. Without one,
    // the caller's flag decides: IsDocumentOnGlass passes true and gets 0x1000, while
    // RecognizeStadImage uses 0x1080 for its photos.
    info.DevType = Cap(ICAP_LIGHTPATH) != 0 ? (Cap(kToneKind) == 1 ? 0x3200 : 0x3100)
                   : flatbedDocument        ? 0x1000
                                            : 0x1080;
    info.GammaInputBits = 16;
    info.GammaOutputBits = 16;
    unsigned short type = 0;
    if (RecognizeDocument(info, pixels.get(), type) != 0)
        return 0;
    return type;
}

short CMultiMode::RecognizeDocument(tagSTAD_IMAGE_INFO& info, const unsigned char* pixels,
                                    unsigned short& type, const ToneLibraryStep& then) {
    type = 0;
    StReadParamFile param;
    // A parameter file that gives no data is the one error this method raises itself. NoMemory
    // stands in when the reader reports no code of its own, so the result is not mistaken for
    // success.
    if (!param.GetData())
        return param.GetError() != 0 ? param.GetError() : NoMemory();
    char device[300] = {};
    if (mScanner)
        mScanner->GetDeviceName(reinterpret_cast<unsigned char*>(device));
    unsigned short recognized = 0;
    // The low byte of the answer is the status. When it is not 0 the type stays 0, yet the method
    // goes on and does not fail.
    if ((DocumentTypeRecognize(0, device, &info, pixels, &recognized, param.GetDataSize(),
                               param.GetData()) &
         0xFF) == 0)
        type = recognized;
    // The further step runs while param is in scope, because it is handed a pointer to the
    // parameter data. Its result becomes the result of the whole call, and type is already set
    // when it starts.
    if (then)
        return then(info, device, param.GetData(), param.GetDataSize());
    return 0;
}

// The areas go into mAreas and the number found into count. They can differ: in single mode
// OnSearchOnImage expects one area around everything together with a count above 1.
short CMultiMode::SearchOnImage(const SMCImageInfo& info, bool single, unsigned long& count) {
    return short(CMultiCropThread::DoSearchOnImage(
        info, single ? kCropModeUnion : kCropModePictures, &mAreas, &count));
}

void CMultiMode::OnSearchOnImage() {
    SetMultiMode(kSearched, true);
    // The picture is loaded here in any case: FindAreas either returned before loading it or may
    // have left its 75 dpi version in the buffer, whereas the search is given the full size and
    // resolution.
    short code = GetFileImage(kMultiScanFile);
    if (code == 0) {
        const EColorMode mode = GetScanColorMode();
        SMCImageInfo info{uint32_t(mode), mScanWidth,   mScanHeight, RowBytes(mode, mScanWidth),
                          mXResolution,   mYResolution, 0,           0,
                          mImageBuffer};
        const bool single = Cap(kCapSingleScan) != 0;
        unsigned long count = 0;
        code = SearchOnImage(info, single, count);
        if (code == 0 && single && count > 1 && mAreas.GetCount() > 0) {
            // One image of everything found: the area around all photos, cut out as it lies.
            unsigned long dpi = (unsigned long)CScanner::GetDPI(kDefaultResPreview, 0);
            if (mScanner)
                mScanner->GetPreScanDPI(dpi, -1, 0);
            SPoly& all = mAreas[1];
            TRect<double> converted;
            GetContrastBounds(short(dpi), short(dpi), all.rect, short(mXResolution),
                              short(mYResolution), converted);
            // mAreas[1] is a reference, so this replaces the stored area. The new polygon is built
            // from the converted rectangle alone.
            all = SPoly(converted);
            mSelfAdjust = 1;
        }
        if (IsUIOff() && code == kNothingFound) {
            // A host without the window still gets the whole scan as one image. The area is
            // cut out as it lies, so it is given in pixels of the scan itself.
            mAreas.RemoveAllItemsAfter(0);
            TRect<double> whole;
            whole.SetRect(0, 0, double(mScanWidth), double(mScanHeight));
            mAreas.AddItem(SPoly(whole));
            mSelfAdjust = 1;
            // Clearing the code skips the message below and lets the flow go on as if one area had
            // been found.
            code = 0;
        }
        if (code != 0) {
            if (code == kNothingFound)
                if (CIop* iop = CIop::GetIop())
                    iop->CloseProgressWindow();
            ShowMessage(code, nullptr, false, true);
            // As in FindAreas, finding nothing ends in the cancel step once the message was shown;
            // other errors go to MultiExitDriver.
            if (code == kNothingFound)
                code = userCanceledErr;
        }
    }
    // The buffer is not needed beyond the search, since MakeMCImageInfo loads the scan again for
    // the worker.
    ReplaceImageBuffer(nullptr);
    if (code != 0)
        SetScanErrorOnce(code);
    if (CIop* iop = CIop::GetIop())
        iop->CloseProgressWindow();
    if (code == 0) {
        mCurrentArea = 1;
        DoMultipleMode(IsUIOff() ? kStepCorrectSlant : kStepReserved, nullptr);
    } else if (code == userCanceledErr) {
        DoMultipleMode(kStepCancel, nullptr);
    } else {
        MultiExitDriver();
    }
}

short CMultiMode::DoScale75DPI(unsigned long* resolution, unsigned long* width,
                               unsigned long* height) {
    // A scan already at 75 dpi is used as it lies in mImageBuffer, which the caller must have
    // loaded. Otherwise the method reads the scan file row by row through the resampler, so the
    // full picture and the scaled one need not be in memory together.
    if (mXResolution == 75 && mYResolution == 75) {
        *resolution = 75;
        *width = mScanWidth;
        *height = mScanHeight;
        return 0;
    }
    ReplaceImageBuffer(nullptr);
    const EColorMode mode = GetScanColorMode();
    const uint32_t bits = ZoomBits(mode);
    // 64-bit products cannot overflow here, and the lower limit of 1 avoids a division by zero.
    // The result is rounded down: 2550 pixels at 300 dpi become 637, and 3300 rows become 825.
    const uint32_t targetWidth = uint32_t(uint64_t(mScanWidth) * 75 / std::max<uint32_t>(1, mXResolution));
    const uint32_t targetHeight =
        uint32_t(uint64_t(mScanHeight) * 75 / std::max<uint32_t>(1, mYResolution));
    short code = 0;
    kZoomInfo* zoom = nullptr;
    char* row = nullptr;
    const uint32_t sourceBytes = RowBytes(mode, mScanWidth);
    const uint32_t targetBytes = RowBytes(mode, targetWidth);
    // Line art has no resampler format (0 bits) and ends here, as does a scan so small that a side
    // shrinks to 0.
    if (bits == 0 || targetWidth == 0 || targetHeight == 0) {
        code = paramErr;
    } else if (kImg_ZoomOpen(&zoom, targetWidth, targetHeight, mScanWidth, mScanHeight, bits) != 0) {
        code = kNoImageMemory;
    } else {
        row = kNewPtr(long(sourceBytes));
        auto* target = reinterpret_cast<unsigned char*>(kNewPtr(long(uint64_t(targetBytes) * targetHeight)));
        // Both allocations are tried before the test, so one may have succeeded. The target is
        // released here because nothing owns it yet; row is released at the end on each path.
        if (!row || !target) {
            kDisposePtr(reinterpret_cast<char*>(target));
            code = NoMemory();
        } else {
            // From here on the target belongs to mImageBuffer and must not be disposed of
            // separately, even when a later row fails.
            ReplaceImageBuffer(target);
            code = MultiCreateFile(kMultiScanFile, false);
            uint32_t made = 0;
            for (uint32_t y = 0; code == 0 && y < mScanHeight; ++y) {
                code = MultiReadFile(kMultiScanFile, 1, sourceBytes, row);
                if (code != 0)
                    break;
                uint32_t ready = 0;
                if (kImg_ZoomSend(zoom, row, &ready) != 0) {
                    code = kNoImageMemory;
                    break;
                }
                // One row sent may complete no target row or several; at 300 dpi, 3300 rows sent
                // make 825. The limit on made keeps writes inside the target. The break leaves
                // this inner loop only, and the code it set then ends the outer one.
                while (ready > 0 && made < targetHeight) {
                    if (kImg_ZoomRead(zoom, target + uint64_t(made) * targetBytes, &ready) != 0) {
                        code = kNoImageMemory;
                        break;
                    }
                    ++made;
                }
            }
        }
    }
    // Brings the allocator's error in line with the resampler's failures, so that callers see one
    // code for lack of memory.
    if (code == memFullErr)
        code = kNoImageMemory;
    MultiDeleteFile(kMultiScanFile, false);
    if (zoom) {
        const unsigned long closed = kImg_ZoomClose(&zoom);
        // A failure on closing counts only when nothing failed earlier, so the first error is the
        // one returned.
        if (code == 0 && closed != 0)
            code = kNoImageMemory;
    }
    kDisposePtr(row);
    *resolution = 75;
    *width = targetWidth;
    *height = targetHeight;
    return code;
}

// ---- Straightening ---------------------------------------------------------------------------

CMultiCropThread* CMultiMode::CreateMultiThread() {
    return new CMultiCropThread(mScanner, 5, 65536);
}

short CMultiMode::CreateAndStartThread() {
    short code = 0;
    try {
        // A worker left from an earlier photo, or from a start that failed, is removed before a
        // new one takes its place.
        if (mWorker) {
            mWorker->DeleteThread();
            mWorker = nullptr;
        }
        mWorker = CreateMultiThread();
        if (!mWorker)
            Throw_(NoMemory());
        // The order matters: the listener is added and the parameters are set while the worker is
        // still stopped, since SetMultiImageInfo does nothing in another state. Only then is it
        // resumed.
        mWorker->AddListener(this);
        ThrowIfError_(SetMultiImageInfo());
        mWorker->Resume();
        StartRepeating();
    } catch (const LException& e) {
        code = short(e.GetErrorCode());
    } catch (...) {
    }
    if (code != 0)
        ShowMessage(code, nullptr, false, true);
    return code;
}

short CMultiMode::SetMultiImageInfo() {
    // Without a worker, or with one that is not stopped, nothing is changed and 0 is returned, so
    // success does not prove that parameters were set.
    if (!mWorker || mWorker->GetState() != kStoppedThreadState)
        return 0;
    // The worker gets a copy because the conversion below changes coordinates. Changing mAreas
    // itself would convert an area again at the next call.
    TArray<SPoly> copy;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mAreas.GetCount()); ++i)
        copy.AddItem(mAreas[i]);
    SMCImageInfo info{};
    if (short err = MakeMCImageInfo(info))
        return err;
    // Only the current photo is converted, and only when its 1-based number lies within the list;
    // the others keep their coordinates.
    if (mRunKind == 1 && mSelfAdjust && mCurrentArea >= 1 && mCurrentArea <= copy.GetCount()) {
        SPoly& poly = copy[ArrayIndexT(mCurrentArea)];
        TRect<double> converted;
        GetContrastBounds(short(mAreaResolution), short(mAreaResolution), poly.rect,
                          short(mXResolution), short(mYResolution), converted);
        poly.rect = converted;
    }
    mWorker->SetAdjustImageParam(info, copy, uint8_t(Cap(kCapWhiteFrame) & 0xFF),
                                 long(mCurrentArea), long(mCurrentArea), mSelfAdjust);
    return 0;
}

short CMultiMode::MakeMCImageInfo(SMCImageInfo& info) {
    info = SMCImageInfo{};
    // Loading the file first makes mImageBuffer valid. The record borrows that buffer and holds no
    // copy, so it can be used only as long as the buffer is kept.
    if (short err = GetFileImage(kMultiScanFile))
        return err;
    TRect<uint32_t> area;
    GetMultiScanArea(area, nullptr, nullptr);
    const EColorMode mode = GetScanColorMode();
    // Width, height and row length come from the multi-scan area, whose left and top are passed on
    // as the picture's origin.
    const uint32_t width = uint32_t(area.right - area.left);
    info = SMCImageInfo{uint32_t(mode),
                        width,
                        uint32_t(area.bottom - area.top),
                        RowBytes(mode, width),
                        mXResolution,
                        mYResolution,
                        uint32_t(area.left),
                        uint32_t(area.top),
                        mImageBuffer};
    return 0;
}

short CMultiMode::SetCorrectSlantImage(const SMCImageInfo* info, bool mark) {
    short err = 0;
    if (!info || !info->pixels) {
        err = paramErr;
    } else {
        // The corrected size is kept beside the file because GetStadImage and RecognizeStadImage
        // need it to read the picture back.
        mCorrectedWidth = info->width;
        mCorrectedHeight = info->height;
        err = MultiCreateFile(kMultiCorrectedFile, true);
        if (err == 0)
            err = MultiWriteFile(kMultiCorrectedFile, uint64_t(info->height) * info->rowBytes,
                                 info->pixels);
        MultiDeleteFile(kMultiCorrectedFile, false);
    }
    if (err != 0) {
        if (mScanner)
            mScanner->SetScanError(err);
        return err;
    }
    // Set only after the file was written. From then on the tone methods use the corrected file
    // and its size in place of the scan.
    if (mark)
        mCorrected = 1;
    return 0;
}

// ---- Tone of a delivered photo ---------------------------------------------------------------

short CMultiMode::GetStadImage(EColorMode& mode, uint32_t& rowBytes) {
    // The controller's idle timer waits while the picture is read and analysed.
    struct StIdleHalt {
        StIdleHalt() { CIop::AppliedIdleHalt(); }
        // Being a destructor, it ends the halt on each of the returns below.
        ~StIdleHalt() { CIop::CanceledIdleHalt(); }
    } halt;
    const EColorMode source = GetScanColorMode();
    const uint32_t width = mCorrected ? mCorrectedWidth : mScanWidth;
    const uint32_t height = mCorrected ? mCorrectedHeight : mScanHeight;
    mode = source;
    rowBytes = RowBytes(mode, width);
    const SScanFlow* row = SetMultiScanFlow(false);
    // The picture is analysed as the final scan delivers it: colour made gray, 8-bit samples
    // widened through the default de-gamma, the soft masking applied.
    const bool toGray = row && row->toGray != 0 && IsColorMode(source);
    // Mode and row length are worked out in the order gray, widening, padding. An 8-bit colour row
    // of 1001 pixels made gray takes 1001 bytes, widened 2002, padded 2004; without the gray step
    // it takes 6006 and then 6008.
    if (toGray) {
        mode = Is16bitMode(source) ? kGray16Mode : kGray8Mode;
        rowBytes = width * (Is16bitMode(source) ? 2 : 1);
    }
    // The source mode is tested because mode may already have become gray. Inside the branch mode
    // is used instead, so that the target keeps the gray decision.
    const bool widen = row && row->widening != 0 && (source == kGray8Mode || IsColorMode(source)) &&
                       !Is16bitMode(source);
    if (widen) {
        mode = IsColorMode(mode) ? kColor16Mode : kGray16Mode;
        rowBytes = width * (IsColorMode(mode) ? 3 : 1) * 2;
    }
    const bool masked = row && row->softMasking != 0;
    const bool padded = rowBytes % 4 != 0;
    if (padded)
        rowBytes = (rowBytes + 3) / 4 * 4;
    // When the stored rows already have the wanted form, the file is loaded as it is and the row
    // loop is not needed.
    if (!widen && !masked && !padded && !toGray)
        return GetFileImage(mCorrected ? kMultiCorrectedFile : kMultiScanFile);

    // Line art (0 bits) is not converted.
    const uint32_t sourceBits = ZoomBits(source);
    if (sourceBits == 0)
        return -1;
    const uint32_t sourceBytes = RowBytes(source, width);
    const uint16_t* degamma = UImage::GetDefDegammaCurve16();
    const SMasking* masking = nullptr;
    if (masked)
        masking = UImage::GetSoftMaskingData(uint16_t(Cap(ICAP_LIGHTPATH)), uint8_t(Cap(kToneKind)),
                                             IsColorMode(source) ? 2 : 1, false);
    // Widening cannot do without its curve, whereas a missing masking table only means that the
    // loop leaves the masking out.
    if (widen && !degamma)
        return NoMemory();
    ReplaceImageBuffer(nullptr);
    const uint64_t bytes = uint64_t(rowBytes) * height;
    // Refuses an empty picture and a size that the long argument of kNewPtr could not hold.
    if (bytes == 0 || bytes > uint64_t(LONG_MAX))
        return kNoImageMemory;
    auto* target = reinterpret_cast<unsigned char*>(kNewPtr(long(bytes)));
    if (!target)
        return NoMemory();
    // Gives the padding bytes a defined value, as the loop writes only the samples: 2002 of 2004
    // bytes in the gray example.
    std::memset(target, 0, bytes);
    ReplaceImageBuffer(target);
    // One row of the file, and one of the widened samples.
    std::vector<unsigned char> line(sourceBytes);
    // Sized by the source's channels, because widening comes before the change to gray: 1001
    // colour pixels need 3003 samples.
    std::vector<uint16_t> wide(widen ? size_t(width) * (IsColorMode(source) ? 3 : 1) : 0);
    if (short err = OpenFileImage())
        return err;
    CIop* iop = CIop::GetIop();
    // Progress windows are made only when the multi-scan dialog is not open.
    if (!LWindow::FindWindowByID(GetMultiScanDlog())) {
        MultiCreateProgress();
        if (iop)
            iop->CreateProgressWindow(true);
    }
    const long start = mScanner ? long(mScanner->GetStartPercentVal()) : 0;
    // The analysis fills the bar to 60 when it starts at 50 or below, and by 10 otherwise: 40 runs
    // to 60, 70 runs to 80.
    const long end = start <= 50 ? 60 : start + 10;
    short code = 0;
    for (uint32_t y = 0; code == 0 && y < height; ++y) {
        // Stops only when an error code is set as well, so a cancelled read does not return 0.
        if (iop && iop->IsScanCancel() && ScanError() != 0) {
            code = ScanError();
            break;
        }
        if ((code = ReadFileImage(1, sourceBytes, line.data())) != 0)
            break;
        // Describes the row in its current form. Widening redirects it to the 16-bit samples, so
        // masking and the gray step work on whichever buffer holds the newest data.
        SImageParam now{sourceBits, width, 1, sourceBytes, line.data()};
        if (widen) {
            if (!UImage::DoApplyGammaAnd8bitTo16bit(now, degamma, degamma, degamma, wide.data())) {
                code = NoMemory();
                break;
            }
            now = SImageParam{sourceBits * 2, width, 1, uint32_t(wide.size() * 2),
                              reinterpret_cast<unsigned char*>(wide.data())};
        }
        if (masking)
            UImage::DoMaskingImage(now, masking);
        unsigned char* into = target + uint64_t(y) * rowBytes;
        if (toGray) {
            // Follows the row after widening: 48 bits give 16-bit gray, 24 bits give 8-bit gray.
            // For 1001 pixels at 16 bits the row is 2002 bytes.
            const uint32_t grayBits = now.bits == 48 ? 16 : 8;
            SImageParam gray{grayBits, width, 1, width * grayBits / 8, into};
            UImage::DoColorToGray(now, gray, row->toGray == 2);
        } else {
            // The smaller length keeps the copy within both rows: 3003 bytes go into a padded row
            // of 3004.
            std::memcpy(into, now.data, std::min<uint64_t>(now.rowBytes, rowBytes));
        }
        MultiSetProgress(long(y) + 1, long(height), start, end);
    }
    // Errors in the loop break and do not return, so that this call is reached after each
    // successful OpenFileImage.
    DeleteFileImage(false);
    return code;
}

short CMultiMode::RecognizeStadImage(unsigned short& type, const ToneLibraryStep& then) {
    type = 0;
    EColorMode mode = kColor8Mode;
    uint32_t rowBytes = 0;
    short code = GetStadImage(mode, rowBytes);
    // Line art can pass GetStadImage when its rows need no change, so it is stopped here before
    // the library sees it.
    if (code == 0 && mode == kBlackWhiteMode)
        code = paramErr;
    if (code == 0) {
        const uint32_t width = mCorrected ? mCorrectedWidth : mScanWidth;
        const uint32_t height = mCorrected ? mCorrectedHeight : mScanHeight;
        tagSTAD_IMAGE_INFO info{};
        const uint32_t lightPath = Cap(ICAP_LIGHTPATH);
        info.DevType = lightPath == 0 ? 0x1080 : Cap(kToneKind) == 1 ? 0x3200 : 0x3100;
        info.Colors = IsColorMode(mode) ? 3 : 1;
        info.BitsPerSample = Is16bitMode(mode) ? 16 : 8;
        info.ByteOrder16 = 1;
        // Mode and row length are those GetStadImage returned, not the scan's, because they
        // describe what mImageBuffer now holds.
        info.ColorOrder = 1;
        info.ImageWidth = width;
        info.BytesPerLine = rowBytes;
        info.ImageLength = height;
        info.ResolutionX = mXResolution;
        info.ResolutionY = mYResolution;
        info.AreaPixels = width;
        info.AreaLines = height;
        info.GammaInputBits = 16;
        info.GammaOutputBits = 16;
        code = RecognizeDocument(info, mImageBuffer, type, then);
    }
    return code;
}

short CMultiMode::GetStadGamma(unsigned short* type) {
    if (Cap(kCapAutoToneApplied) == 0)
        return 0;
    unsigned short recognized = 0;
    // The step captures recognized by reference, and RecognizeDocument fills that same variable
    // before calling it, so the type is known inside the step.
    const short code = RecognizeStadImage(
        recognized, [&](tagSTAD_IMAGE_INFO& info, const char* device, const void* param,
                        uint32_t size) -> short {
            if (type)
                *type = recognized;
            const uint32_t channels = info.Colors == 3 ? 3 : 1;
            // Tables of an earlier photo are released first. The new block holds one table per
            // channel: 3 * 65536 * 2 = 393216 bytes for colour, 131072 for gray.
            kDisposePtr(reinterpret_cast<char*>(mStadTables));
            mStadTables = reinterpret_cast<uint16_t*>(
                kNewPtr(long(channels * kToneEntries * sizeof(uint16_t))));
            if (!mStadTables)
                return NoMemory();
            tagSTAD_GAMMA_INFO gamma{recognized, 2, kToneEntries, channels};
            unsigned char kind = 0;
            // When the library fails to make the curves, only the automatic tone is switched off.
            // The step still returns 0, so the recognised type is kept, unlike in the error case
            // below.
            if ((AdaptiveGammaGenerate(&kind, device, &info, mImageBuffer, &gamma, mStadTables,
                                       size, param) &
                 0xFF) != 0)
                SetCap(kCapAutoToneApplied, 0);
            return 0;
        });
    // Comes after the step has run, because the curves are computed from mImageBuffer.
    ReplaceImageBuffer(nullptr);
    // A photo whose tone cannot be analysed is still delivered, with the parameter file's tone.
    if (code != 0) {
        SetCap(kCapAutoToneApplied, 0);
        if (type)
            *type = 0;
    }
    return 0;
}

short CMultiMode::GetDocType(unsigned short* type) {
    unsigned short recognized = 0;
    // No further step is given, so only the type is determined. A failure leaves it at 0 and its
    // code is not passed on.
    RecognizeStadImage(recognized, {});
    ReplaceImageBuffer(nullptr);
    // An unknown type (0) is no reason to hold the photo back.
    if (type)
        *type = recognized;
    return 0;
}
