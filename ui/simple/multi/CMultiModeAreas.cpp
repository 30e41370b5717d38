// Finding the photos in the multi-photo scan, the scan at 75 dpi, the straightening worker of
// each photo, and the photo's tone.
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
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/processing/kImgZoom.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "ui/simple/multi/MultiCaps.h"

#include <algorithm>
#include <cstring>

using namespace multicaps;

namespace {

constexpr short kCancelled = -128;
constexpr short kNothingFound = -20015;
constexpr short kNoImageMemory = -20013;
constexpr uint32_t kToneEntries = 65536;
// The levels of the threshold file the block selection takes: a photo's, a card's, and the
// darkness limit of the card test.
// (The record's first two bytes are a word of their own; level n is byte n + 1.)
constexpr int kLevelPhotoBlock = 3;
constexpr int kLevelCardBlock = 7;
constexpr int kLevelCardDarkness = 10;

short NoMemory() {
    const OSErr err = MemError();
    return err != noErr ? err : short(memFullErr);
}

// The resampler's pixel format for a colour mode; 0 for modes it does not take.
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
    } else if (code == kCancelled) {
        DoMultipleMode(kStepCancel, nullptr);
    } else {
        MultiExitDriver();
    }
}

short CMultiMode::FindAreas(bool& search) {
    // The block selection finds one document for a host without the window that wants one
    // image; everything else is the photo search's.
    search = !(Cap(kSingleImage) != 0 && IsUIOff());
    if (search)
        return 0;
    const bool noUI = true;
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
        card = CardPhotoDistinction(mode, mXResolution, mYResolution, mScanWidth, mScanHeight,
                                    mImageBuffer, thresholds.value[kLevelCardDarkness], nullptr);
        code = DoScale75DPI(&resolution, &width, &height);
    }
    if (code == 0) {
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
            blocks.AddItem(Rect{0, 0, short(height), short(width)});
        }
        mCurrentArea = 1;
        mAreas.RemoveAllItemsAfter(0);
        for (ArrayIndexT i = 1; i <= ArrayIndexT(blocks.GetCount()); ++i) {
            const Rect& r = blocks[i];
            const auto scale = [&](long v, uint32_t to) { return double(v * long(to) / long(resolution)); };
            TRect<double> box;
            box.SetRect(scale(r.left, mXResolution), scale(r.top, mYResolution),
                        scale(r.right, mXResolution), scale(r.bottom, mYResolution));
            mAreas.AddItem(SPoly(box));
        }
        return 0;
    }
    if (code == kNothingFound) {
        unsigned char uiOff = noUI ? 1 : 0;
        ShowMessage(code, &uiOff, false, true);
        code = kCancelled;
    } else {
        ShowMessage(code, nullptr, false, true);
    }
    return code;
}

short CMultiMode::SearchOnImage(const SMCImageInfo& info, bool single, unsigned long& count) {
    return short(CMultiCropThread::DoSearchOnImage(
        info, single ? kCropModeUnion : kCropModePictures, &mAreas, &count));
}

void CMultiMode::OnSearchOnImage() {
    SetMultiMode(kSearched, true);
    short code = GetFileImage(kMultiScanFile);
    if (code == 0) {
        const EColorMode mode = GetScanColorMode();
        SMCImageInfo info{uint32_t(mode), mScanWidth,   mScanHeight, RowBytes(mode, mScanWidth),
                          mXResolution,   mYResolution, 0,           0,
                          mImageBuffer};
        const bool single = Cap(kSingleImage) != 0;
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
            all = SPoly(converted);
            mSelfAdjust = 1;
        }
        if (IsUIOff() && code == kNothingFound) {
            // A host without the window still gets the whole scan as one image.
            mAreas.RemoveAllItemsAfter(0);
            const double res = double(CScanner::GetDPI(kDefaultResPreview, 0));
            TRect<double> whole;
            whole.SetRect(0, 0, double(mScanWidth) * res / double(mXResolution),
                          double(mScanHeight) * res / double(mYResolution));
            mAreas.AddItem(SPoly(whole));
            mSelfAdjust = 1;
            code = 0;
        }
        if (code != 0) {
            if (code == kNothingFound)
                if (CIop* iop = CIop::GetIop())
                    iop->CloseProgressWindow();
            ShowMessage(code, nullptr, false, true);
            if (code == kNothingFound)
                code = kCancelled;
        }
    }
    ReplaceImageBuffer(nullptr);
    if (code != 0)
        SetScanErrorOnce(code);
    if (CIop* iop = CIop::GetIop())
        iop->CloseProgressWindow();
    if (code == 0) {
        mCurrentArea = 1;
        DoMultipleMode(IsUIOff() ? kStepCorrectSlant : kStepReserved, nullptr);
    } else if (code == kCancelled) {
        DoMultipleMode(kStepCancel, nullptr);
    } else {
        MultiExitDriver();
    }
}

short CMultiMode::DoScale75DPI(unsigned long* resolution, unsigned long* width,
                               unsigned long* height) {
    if (mXResolution == 75 && mYResolution == 75) {
        *resolution = 75;
        *width = mScanWidth;
        *height = mScanHeight;
        return 0;
    }
    ReplaceImageBuffer(nullptr);
    const EColorMode mode = GetScanColorMode();
    const uint32_t bits = ZoomBits(mode);
    const uint32_t targetWidth = uint32_t(uint64_t(mScanWidth) * 75 / std::max<uint32_t>(1, mXResolution));
    const uint32_t targetHeight =
        uint32_t(uint64_t(mScanHeight) * 75 / std::max<uint32_t>(1, mYResolution));
    short code = 0;
    kZoomInfo* zoom = nullptr;
    char* row = nullptr;
    const uint32_t sourceBytes = RowBytes(mode, mScanWidth);
    const uint32_t targetBytes = RowBytes(mode, targetWidth);
    if (bits == 0 || targetWidth == 0 || targetHeight == 0) {
        code = paramErr;
    } else if (kImg_ZoomOpen(&zoom, targetWidth, targetHeight, mScanWidth, mScanHeight, bits) != 0) {
        code = kNoImageMemory;
    } else {
        row = kNewPtr(long(sourceBytes));
        auto* target = reinterpret_cast<unsigned char*>(kNewPtr(long(uint64_t(targetBytes) * targetHeight)));
        if (!row || !target) {
            kDisposePtr(reinterpret_cast<char*>(target));
            code = NoMemory();
        } else {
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
    if (code == memFullErr)
        code = kNoImageMemory;
    MultiDeleteFile(kMultiScanFile, false);
    if (zoom) {
        const unsigned long closed = kImg_ZoomClose(&zoom);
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
        if (mWorker) {
            mWorker->DeleteThread();
            mWorker = nullptr;
        }
        mWorker = CreateMultiThread();
        if (!mWorker)
            Throw_(NoMemory());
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
    if (!mWorker || mWorker->GetState() != kStoppedThreadState)
        return 0;
    TArray<SPoly> copy;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mAreas.GetCount()); ++i)
        copy.AddItem(mAreas[i]);
    SMCImageInfo info{};
    if (short err = MakeMCImageInfo(info))
        return err;
    if (mRunKind == 1 && mSelfAdjust && mCurrentArea >= 1 && mCurrentArea <= copy.GetCount()) {
        SPoly& poly = copy[ArrayIndexT(mCurrentArea)];
        TRect<double> converted;
        GetContrastBounds(short(mAreaResolution), short(mAreaResolution), poly.rect,
                          short(mXResolution), short(mYResolution), converted);
        poly.rect = converted;
    }
    mWorker->SetAdjustImageParam(info, copy, uint8_t(Cap(kStraighten) & 0xFF), long(mCurrentArea),
                                 long(mCurrentArea), mSelfAdjust);
    return 0;
}

short CMultiMode::MakeMCImageInfo(SMCImageInfo& info) {
    info = SMCImageInfo{};
    if (short err = GetFileImage(kMultiScanFile))
        return err;
    TRect<uint32_t> area;
    GetMultiScanArea(area, nullptr, nullptr);
    const EColorMode mode = GetScanColorMode();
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
    if (mark)
        mCorrected = 1;
    return 0;
}

// ---- Tone of a delivered photo ---------------------------------------------------------------

short CMultiMode::GetStadImage(EColorMode& mode, uint32_t& rowBytes) {
    // The controller's idle timer waits while the picture is read and analysed.
    struct StIdleHalt {
        StIdleHalt() { CIop::AppliedIdleHalt(); }
        ~StIdleHalt() { CIop::CanceledIdleHalt(); }
    } halt;
    mode = GetScanColorMode();
    const uint32_t width = mCorrected ? mCorrectedWidth : mScanWidth;
    const uint32_t height = mCorrected ? mCorrectedHeight : mScanHeight;
    const uint32_t packed = RowBytes(mode, width);
    if (short err = GetFileImage(mCorrected ? kMultiCorrectedFile : kMultiScanFile))
        return err;
    rowBytes = (packed + 3) / 4 * 4;
    if (rowBytes == packed)
        return 0;
    // The analysis takes rows of whole words.
    auto* padded = reinterpret_cast<unsigned char*>(kNewPtr(long(uint64_t(rowBytes) * height)));
    if (!padded)
        return NoMemory();
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(padded + uint64_t(y) * rowBytes, mImageBuffer + uint64_t(y) * packed, packed);
        std::memset(padded + uint64_t(y) * rowBytes + packed, 0, rowBytes - packed);
    }
    ReplaceImageBuffer(padded);
    return 0;
}

namespace {

// The library's description of a picture of the mode, rows `rowBytes` apart.
tagSTAD_IMAGE_INFO StadInfo(EColorMode mode, uint32_t width, uint32_t height, uint32_t rowBytes,
                            uint32_t xResolution, uint32_t yResolution) {
    tagSTAD_IMAGE_INFO info{};
    const uint32_t lightPath = multicaps::Cap(multicaps::kLightPath);
    info.DevType = lightPath == 0 ? 0x1080 : multicaps::Cap(multicaps::kToneKind) == 1 ? 0x3200
                                                                                        : 0x3100;
    info.Colors = IsColorMode(mode) ? 3 : 1;
    info.BitsPerSample = Is16bitMode(mode) ? 16 : 8;
    info.ByteOrder16 = 1;
    info.ColorOrder = 1;
    info.ImageWidth = width;
    info.BytesPerLine = rowBytes;
    info.ImageLength = height;
    info.ResolutionX = xResolution;
    info.ResolutionY = yResolution;
    info.AreaPixels = width;
    info.AreaLines = height;
    info.GammaInputBits = 16;
    info.GammaOutputBits = 16;
    return info;
}

} // namespace

short CMultiMode::GetStadGamma(unsigned short* type) {
    if (Cap(kAutoTone) == 0)
        return 0;
    EColorMode mode = kColor8Mode;
    uint32_t rowBytes = 0;
    short code = GetStadImage(mode, rowBytes);
    if (code == 0 && mode == kBlackWhiteMode)
        code = paramErr;
    if (code == 0) {
        StReadParamFile param;
        if (!param.GetData()) {
            code = param.GetError() != 0 ? param.GetError() : NoMemory();
        } else {
            char device[300] = {};
            if (mScanner)
                mScanner->GetDeviceName(reinterpret_cast<unsigned char*>(device));
            const uint32_t width = mCorrected ? mCorrectedWidth : mScanWidth;
            const uint32_t height = mCorrected ? mCorrectedHeight : mScanHeight;
            tagSTAD_IMAGE_INFO info =
                StadInfo(mode, width, height, rowBytes, mXResolution, mYResolution);
            unsigned short recognized = 0;
            if ((DocumentTypeRecognize(0, device, &info, mImageBuffer, &recognized,
                                       param.GetDataSize(), param.GetData()) &
                 0xFF) != 0)
                recognized = 0;
            if (type)
                *type = recognized;
            const uint32_t channels = IsColorMode(mode) ? 3 : 1;
            kDisposePtr(reinterpret_cast<char*>(mStadTables));
            mStadTables = reinterpret_cast<uint16_t*>(
                kNewPtr(long(channels * kToneEntries * sizeof(uint16_t))));
            if (!mStadTables) {
                code = NoMemory();
            } else {
                tagSTAD_GAMMA_INFO gamma{recognized, 2, kToneEntries, channels};
                unsigned char kind = 0;
                if ((AdaptiveGammaGenerate(&kind, device, &info, mImageBuffer, &gamma,
                                           mStadTables, param.GetDataSize(), param.GetData()) &
                     0xFF) != 0)
                    SetCap(kAutoTone, 0);
            }
        }
    }
    ReplaceImageBuffer(nullptr);
    // A photo whose tone cannot be analysed is still delivered, with the parameter file's tone.
    if (code != 0) {
        SetCap(kAutoTone, 0);
        if (type)
            *type = 0;
    }
    return 0;
}

short CMultiMode::GetDocType(unsigned short* type) {
    if (type)
        *type = 0;
    EColorMode mode = kColor8Mode;
    uint32_t rowBytes = 0;
    short code = GetStadImage(mode, rowBytes);
    if (code == 0 && mode != kBlackWhiteMode) {
        StReadParamFile param;
        if (!param.GetData()) {
            code = param.GetError() != 0 ? param.GetError() : NoMemory();
        } else {
            char device[300] = {};
            if (mScanner)
                mScanner->GetDeviceName(reinterpret_cast<unsigned char*>(device));
            const uint32_t width = mCorrected ? mCorrectedWidth : mScanWidth;
            const uint32_t height = mCorrected ? mCorrectedHeight : mScanHeight;
            tagSTAD_IMAGE_INFO info =
                StadInfo(mode, width, height, rowBytes, mXResolution, mYResolution);
            unsigned short recognized = 0;
            if ((DocumentTypeRecognize(0, device, &info, mImageBuffer, &recognized,
                                       param.GetDataSize(), param.GetData()) &
                 0xFF) == 0 &&
                type)
                *type = recognized;
        }
    }
    ReplaceImageBuffer(nullptr);
    // An unknown type (0) is no reason to hold the photo back.
    (void)code;
    return 0;
}
