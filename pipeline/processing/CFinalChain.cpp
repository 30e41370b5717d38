/*
 * Turns a scan into the final image band by band: rows come from the host, pass through
 * resampling, tone and colour conversion, dust removal, descreening and line filters, and leave
 * through a deliver callback. Prepare must come first, as it derives the working geometry and
 * opens the resamplers. ProcessScan then drives the bands, usually through FirstHalf and
 * SecondHalf in a single pass. For backlight correction it makes two: BetweenHalves collects the
 * first pass in a temporary file, CorrectBacklight has it corrected as a whole, and the second
 * pass reads it through mSpool. The steps share mFinalImage as their working band.
 */
#include "pipeline/processing/CFinalChain.h"

#include "classlib/LException.h"
#include "core/messages/MessageCodes.h"
#include "core/messages/ShowMessage.h"
#include "core/params/ToneDataFiles.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/UGeometry.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cstring>

namespace {

// Results of the backlight library that the chain tells apart.
constexpr int32_t kLuFexNoMemory = 18;
// These two results still leave a usable image: CorrectBacklight reports success and the second
// pass runs on the uncorrected file.
constexpr int32_t kLuFexNothingToDo = 26;
constexpr int32_t kLuFexCancelled = 1;
// The row-buffer budget (KiB) handed to the backlight correction.
constexpr uint32_t kLuFexBudget = 80;

bool IsColorMode(uint32_t bits) {
    return bits == 24 || bits == 48;
}

bool Is16bitMode(uint32_t bits) {
    return bits == 16 || bits == 48;
}

// A depth other than 1, 24 or 48 counts as gray, so 12 bits is gray too.
uint32_t ClassOf(uint32_t bits) {
    if (bits == 1)
        return kClassLineArt;
    return IsColorMode(bits) ? kClassColor : kClassGray;
}

uint32_t BytesPerZoomPixel(uint32_t format) {
    return format / 8;
}

// A full disk or folder is told to the user at once, as when the scan is spooled.
short FileError(OSErr err) {
    if (err == dskFulErr || err == dirFulErr)
        ShowMessage(err, nullptr, 0, 1);
    return err;
}

struct LuFexProgress {
    uint32_t tickMark = 0;
    CFinalChainHost* host = nullptr;
};

// Dust-removal modes of the settings 0, 1 and 2.
uint16_t DustMode(uint32_t setting) {
    switch (setting) {
    case 1:
        return 1;
    case 2:
        return 0;
    default:
        return 2;
    }
}

} // namespace

// Shortens the name in the chain's own copy of the settings; the caller's copy keeps its length.
CFinalChain::CFinalChain(CFinalChainHost& host, const SFinalChainSettings& settings)
    : mHost(host), mSettings(settings) {
    if (mSettings.deviceName.size() > 255)
        mSettings.deviceName.resize(255);
}

CFinalChain::~CFinalChain() {
    FreeBufferMemory();
}

// The width must be set before the call, since rowBytes follows from it. Depths are rounded up to
// a storable one: a gray image of 12 bits becomes 16 bits with 2 bytes per pixel. Line art packs 8
// pixels to a byte, so 10 pixels take 2 bytes. An unknown class leaves the record unchanged.
void CFinalChain::SetImageInfo(uint32_t colourClass, uint32_t bits, SImageInfo& info) {
    switch (colourClass) {
    case kClassLineArt:
        info.bits = 1;
        info.bytesPerPixel = 0;
        info.rowBytes = (info.width + 7) / 8;
        break;
    case kClassGray:
        info.bits = bits <= 8 ? 8 : 16;
        info.bytesPerPixel = info.bits / 8;
        info.rowBytes = info.width * info.bytesPerPixel;
        break;
    case kClassColor:
        info.bits = bits <= 24 ? 24 : 48;
        info.bytesPerPixel = info.bits / 8;
        info.rowBytes = info.width * info.bytesPerPixel;
        break;
    default:
        break;
    }
}

// Aims at 512 KiB per band, in multiples of 16 lines, held between 24 and 64. Rows of 10200 bytes
// give 51, rounded down to 48; rows of 30000 bytes give 17, then 16, raised to 24. An empty row
// takes 64 and avoids the division by zero.
uint32_t CFinalChain::CalcBandPixel(uint32_t rowBytes) {
    const uint32_t b = rowBytes == 0 ? 64 : (0x80000 / rowBytes) & ~15u;
    return std::max<uint32_t>(24, std::min<uint32_t>(64, b));
}

short CFinalChain::Prepare(const SImageInfo& scanInfo, const SImageInfo& outputInfo,
                           const SImageInfo& finalInfo) {
    // Deletes the files and closes the resamplers of an earlier job before their members are set
    // again.
    FreeBufferMemory();
    // Keeps the geometry in which the host delivers rows; MakeScaleInfo goes on to change
    // mScanInfo, and ProcessScan still has to read by the original one.
    mDeviceInfo = scanInfo;
    mScanInfo = scanInfo;
    mOutputInfo = outputInfo;
    mFinalInfo = finalInfo;
    mTempFolder = mSettings.tempFolder;
    if (mTempFolder.empty()) {
        short vRefNum = 0;
        long dirID = 0;
        if (short err = kFindTempFolder(&vRefNum, &dirID))
            return err;
        if (OSErr err = fv::files::PathForDirID(int32_t(dirID), mTempFolder))
            return err;
    }
    if (short err = MakeScaleInfo())
        return err;
    try {
        mFinalImage = std::make_unique<FImage>();
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
    return 0;
}

// Backlight correction needs the whole image in a file, hence the extra pass. Smaller images,
// 1-bit results and colour settings other than 0 go through in one pass even when a backlight
// level is set.
bool CFinalChain::TakesTwoPasses() const {
    return mSettings.backlightLevel != 0 && mOutputInfo.width >= 64 && mOutputInfo.height >= 64 &&
           mFinalInfo.bits != 1 && mSettings.colorSetting == 0;
}

// Rewrites mScanInfo to the geometry the bands have inside the chain and opens a resampler for
// each change of size that needs one. A 1-bit scan is never resampled.
short CFinalChain::MakeScaleInfo() {
    if (mScanInfo.bits == 1)
        return 0;
    const SImageInfo kept = mScanInfo;
    bool descreenPath = false;
    if (mFinalInfo.bits != 1) {
        if (!mSettings.filmMode && mSettings.descreen) {
            // A factor of 0 counts as 1, which keeps the divisions valid. With factors of 2, a
            // scan of 5101 pixels at 600 dpi is carried on as 2550 pixels at 300 dpi. DoMoire is
            // later given the same factors, so no pre-resampler is opened for this path.
            const uint32_t rx = std::max<uint16_t>(mSettings.descreenX, 1);
            const uint32_t ry = std::max<uint16_t>(mSettings.descreenY, 1);
            mScanInfo.xResolution /= rx;
            mScanInfo.yResolution /= ry;
            mScanInfo.width /= rx;
            mScanInfo.height /= ry;
            descreenPath = true;
        } else if ((!mSettings.filmMode && mSettings.dustRemoval != kDustRemovalOff) ||
                   mSettings.unsharp) {
            // Dust removal and unsharp masking get square pixels: the lower resolution is raised
            // to the higher one, so a 600 × 300 dpi scan is treated as 600 × 600 with its height
            // converted to match.
            if (mScanInfo.yResolution < mScanInfo.xResolution) {
                mScanInfo.height =
                    ConvertRes_(mScanInfo.height, mScanInfo.yResolution, mScanInfo.xResolution);
                mScanInfo.yResolution = mScanInfo.xResolution;
            } else if (mScanInfo.xResolution < mScanInfo.yResolution) {
                mScanInfo.width =
                    ConvertRes_(mScanInfo.width, mScanInfo.xResolution, mScanInfo.yResolution);
                mScanInfo.xResolution = mScanInfo.yResolution;
            }
        }
    }
    // The width may have changed above, so the row size has to be worked out again before the
    // resamplers and the band size depend on it.
    SetImageInfo(ClassOf(mScanInfo.bits), mScanInfo.bits, mScanInfo);

    if (!descreenPath && kept.xResolution != kept.yResolution) {
        if (unsigned long err = kImg_ZoomOpen(&mPreResampler, mScanInfo.width, mScanInfo.height,
                                              kept.width, kept.height, kept.bits))
            return short(err);
    }
    if (mScanInfo.width != mFinalInfo.width || mScanInfo.height != mFinalInfo.height) {
        // A 1-bit output is resampled at the scan's own depth, because SecondHalf reduces to black
        // and white only after scaling.
        const uint32_t bits = mOutputInfo.bits == 1 ? mScanInfo.bits : mOutputInfo.bits;
        if (unsigned long err =
                kImg_ZoomOpen(&mOutputResampler, mOutputInfo.width, mOutputInfo.height,
                              mScanInfo.width, mScanInfo.height, bits))
            return short(err);
    }
    return 0;
}

short CFinalChain::GetImageData(unsigned long lines, unsigned char* buffer,
                                unsigned long rowBytes) {
    // The second backlight pass reads the corrected file, whatever the first pass read.
    if (mSpool) {
        // The file is read in sequence from where CorrectBacklight rewound it, so bands must be
        // asked for in order.
        if (OSErr err = mSpool->Read(buffer, uint64_t(lines) * rowBytes))
            return err;
        return 0;
    }
    return mHost.GetImageData(lines, buffer, rowBytes);
}

// bandLines goes in as the wanted count and comes back as the count read: with 100 rows and bands
// of 48, the calls give 48, 48 and 4. From firstLine = height on it is 0 and nothing is read.
// firstLine serves just to clip the count; it does not position the source.
short CFinalChain::MakeFinalImage(const SImageInfo& info, unsigned long& bandLines,
                                  unsigned long firstLine) {
    const unsigned long n =
        firstLine >= info.height ? 0 : std::min<unsigned long>(bandLines, info.height - firstLine);
    const uint64_t size = uint64_t(n) * info.rowBytes;
    if (mReadBuffer.size() < size)
        mReadBuffer.resize(size);
    short err = n == 0 ? 0 : GetImageData(n, mReadBuffer.data(), info.rowBytes);
    if (err == 0)
        err = mFinalImage->SetFImage(info.width, uint32_t(n), info.rowBytes, info.bits,
                                     mReadBuffer.data(), info.xResolution, info.yResolution);
    bandLines = n;
    return err;
}

// Replaces the band in mFinalImage by its resampled rows; without a resampler the band already has
// the right size and stays as it is. The resampler keeps its state from band to band, so bands
// must come in order.
short CFinalChain::Scale(const SImageInfo& source, const SImageInfo& destination,
                         kZoomInfo* resampler) {
    if (!resampler)
        return 0;
    FImage& image = *mFinalImage;
    const uint32_t h = image.GetHeight();
    const uint32_t w = image.GetWidth();
    if (h == 0 || w == 0)
        return 0;
    // Rows go in as the resampler reads them and come out as wide as it writes them, which
    // may be wider than the destination's rows when the depths differ.
    const uint32_t pixelBytes = BytesPerZoomPixel(resampler->format);
    // The resampler reads srcWidth pixels from each row, so a shorter row would make it read past
    // the band.
    if (uint64_t(image.GetRowBytes()) < uint64_t(resampler->srcWidth) * pixelBytes)
        return kGeneralErr;
    // A 1-bit destination counts packed bytes, while the rows here still hold at least a byte per
    // pixel, hence the factor 8.
    const uint64_t destinationRow =
        uint64_t(destination.rowBytes) * (destination.bits == 1 ? 8 : 1);
    const uint64_t rowBytes =
        std::max<uint64_t>(destinationRow, uint64_t(resampler->dstWidth) * pixelBytes);
    // The band's share of the output: 48 rows out of 300, scaled to 600, give 96 lines. The buffer
    // starts at twice that, and 64-bit arithmetic keeps the product from overflowing.
    const uint64_t estimate = std::max<uint64_t>(
        1, source.height == 0 ? 1 : uint64_t(destination.height) * h / source.height);
    if (mScaleBuffer.size() < rowBytes * estimate * 2)
        mScaleBuffer.resize(rowBytes * estimate * 2);

    uint64_t lines = 0;
    const unsigned char* row = image.GetImage();
    for (uint32_t y = 0; y < h; ++y, row += image.GetRowBytes()) {
        uint32_t ready = 0;
        if (unsigned long err = kImg_ZoomSend(resampler, row, &ready))
            return short(err);
        // One input row can release no line, one or several, so the count is known only at the end
        // and the buffer may have to grow on the way; resize keeps the lines already stored.
        while (ready != 0) {
            if (mScaleBuffer.size() < (lines + 1) * rowBytes)
                mScaleBuffer.resize((lines + 1) * rowBytes * 2);
            if (unsigned long err =
                    kImg_ZoomRead(resampler, mScaleBuffer.data() + lines * rowBytes, &ready))
                return short(err);
            ++lines;
        }
    }
    image.SetWidth(destination.width);
    image.SetRowBytes(uint32_t(rowBytes));
    // This can be 0 when the resampler still waits for more rows. Later steps therefore test
    // GetHeight before they start line processing.
    image.SetHeight(uint32_t(lines));
    image.SetXResolution(destination.xResolution);
    image.SetYResolution(destination.yResolution);
    return image.SetImage(mScaleBuffer.data(), lines * rowBytes);
}

// Bit 2 of flags asks for descreening and bit 1 for scaling straight to the final size, in that
// order. An error is both returned and recorded with the host.
short CFinalChain::MultiDescreenAndScale(unsigned long bandCount, unsigned long bandIndex,
                                         unsigned char flags) {
    short err = 0;
    if ((flags & 2) && !mSettings.filmMode && mFinalInfo.bits != 1 && mSettings.descreen)
        err = mFinalImage->DoMoire(mSettings.deviceName.c_str(), uint32_t(bandCount),
                                   uint32_t(bandIndex), std::max<uint16_t>(mSettings.descreenX, 1),
                                   std::max<uint16_t>(mSettings.descreenY, 1));
    if (err == 0 && (flags & 1))
        err = Scale(mScanInfo, mFinalInfo, mOutputResampler);
    if (err != 0)
        mHost.SetScanError(err);
    return err;
}

short CFinalChain::CreateMonitorGamma() {
    switch (mSettings.row.widening) {
    case 3:
        mMonitorGamma = UImage::GetDefDegammaCurve16();
        return 0;
    case 4:
        // The table is built once and kept until FreeBufferMemory, with mMonitorGamma pointing
        // into it. A gamma that is not positive falls back to 1.8, an exponent of about 0.56.
        if (mOwnMonitorGamma.empty()) {
            mOwnMonitorGamma.assign(256, 0);
            const double gamma = mSettings.monitorGamma > 0 ? mSettings.monitorGamma : 1.8;
            if (short err = Create_GammaTable(mOwnMonitorGamma.data(), 256, 0x10000, 1.0 / gamma))
                return err;
        }
        mMonitorGamma = mOwnMonitorGamma.data();
        return 0;
    default:
        return 0;
    }
}

bool CFinalChain::IsFilmDustPath() const {
    // The infrared dust-removal step of a film scan applies these conversions itself.
    return mSettings.filmMode && mSettings.dustRemoval != kDustRemovalOff;
}

// Brings a band from the scan's form to the output geometry and depth. The steps change the
// image's type as they go, so each test asks the image itself rather than the settings: after
// DoColorToGray, for example, masking and colour matching no longer apply.
short CFinalChain::FirstHalf(unsigned long bandIndex) {
    FImage& image = *mFinalImage;
    const SScanFlow& row = mSettings.row;
    const bool dustOff = mSettings.dustRemoval == kDustRemovalOff;

    if (!IsFilmDustPath()) {
        // Opened at the first band and then shared by the rest; SecondHalf disposes of it after
        // the last one.
        if (bandIndex == 0 && mSettings.colorSetting == 1 && !mColorWorld)
            mHost.OpenColorWorld(&mColorWorld);
        if (row.toGray != 0 && IsColorMode(image.GetImageype()))
            if (short err = image.DoColorToGray(row.toGray == 2))
                return err;
    }
    // This test and the one at the end of the method are exact opposites, so a band is scaled
    // once. Without dust removal or descreening it happens here; otherwise it waits, because those
    // filters have to see the rows in the scan's geometry.
    if ((dustOff || mFinalInfo.bits == 1) && !mSettings.descreen)
        if (short err = Scale(mScanInfo, mOutputInfo, mOutputResampler))
            return err;
    // The curve is chosen at band 0 and reused. Values of widening other than 3 and 4 select none,
    // and the band keeps its depth here.
    if (row.widening != 0) {
        if (bandIndex == 0)
            if (short err = CreateMonitorGamma())
                return err;
        if (mMonitorGamma)
            if (short err =
                    image.DoApplyGammaAnd8bitTo16bit(mMonitorGamma, mMonitorGamma, mMonitorGamma))
                return err;
    }
    if (!IsFilmDustPath()) {
        if (row.softMasking != 0 && IsColorMode(image.GetImageype())) {
            if (bandIndex == 0)
                mMasking = mSettings.softMasking;
            if (mMasking)
                image.DoMaskingImage(mMasking);
        }
        if (row.softGamma != 0) {
            // The user curves work on 16-bit samples, so a band not widened above is widened now.
            if (!Is16bitMode(image.GetImageype()))
                if (short err = image.Do8bitTo16bit())
                    return err;
            const uint16_t* const* user = mSettings.userGamma;
            const uint16_t* const* stad = mSettings.stadGamma;
            const uint16_t* soft = UImage::GetSoftGamma18Curve();
            // A set of curves counts only when all three channels are there; a partial set is
            // treated as absent.
            const bool haveUser = user[0] && user[1] && user[2];
            const bool haveStad = stad[0] && stad[1] && stad[2];
            // With setting 0 the stad curves are used only together with the user curves, never
            // alone. With setting 1 the user curves are ignored: softGamma 3 applies the soft
            // curve, and 2 applies it along with the stad curves.
            switch (mSettings.colorSetting) {
            case 0:
                if (haveUser && haveStad)
                    image.DoApply16bitUserGamma(user[0], user[1], user[2], stad[0], stad[1],
                                                stad[2]);
                else if (haveUser)
                    image.DoApply16bitUserGamma(user[0], user[1], user[2]);
                break;
            case 1:
                if (row.softGamma == 3 && soft)
                    image.DoApply16bitUserGamma(soft, soft, soft);
                else if (row.softGamma == 2 && soft && haveStad)
                    image.DoApply16bitUserGamma(soft, soft, soft, stad[0], stad[1], stad[2]);
                break;
            default:
                if (haveUser)
                    image.DoApply16bitUserGamma(user[0], user[1], user[2]);
                break;
            }
        }
        if (IsColorMode(image.GetImageype()) && mSettings.colorSetting == 1) {
            if (!Is16bitMode(image.GetImageype()))
                if (short err = image.Do8bitTo16bit())
                    return err;
            image.DoColorSync(mColorWorld);
        }
    }
    // Narrowing waits until the tone and colour steps are done, so that they compute with 16-bit
    // precision.
    if (Is16bitMode(image.GetImageype()) && !Is16bitMode(mOutputInfo.bits))
        if (short err = image.Do16bitTo8bit())
            return err;
    if (!mSettings.filmMode && mFinalInfo.bits != 1) {
        // The band count and index only mark the first and last bands for the filters.
        const uint32_t count = uint32_t(mBandCount);
        const uint32_t index = uint32_t(bandIndex);
        if (!dustOff)
            if (short err = image.DoDera2(mSettings.deviceName.c_str(), count, index,
                                          DustMode(mSettings.dustRemoval), mSettings.documentType))
                return err;
        if (mSettings.descreen)
            if (short err = image.DoMoire(mSettings.deviceName.c_str(), count, index,
                                          std::max<uint16_t>(mSettings.descreenX, 1),
                                          std::max<uint16_t>(mSettings.descreenY, 1)))
                return err;
    }
    if ((!dustOff && mFinalInfo.bits != 1) || mSettings.descreen)
        if (short err = Scale(mScanInfo, mOutputInfo, mOutputResampler))
            return err;
    return 0;
}

// Runs once per pass, at the first band that has rows; DoFinalImageProcessing clears the flag at
// band 0. The first of two passes sets up the fading correction alone, and grain and unsharp
// masking are left to the pass that delivers.
short CFinalChain::StartLineProcessing(bool firstPass) {
    FImage& image = *mFinalImage;
    mSetupLineAPI = true;
    image.BeginImageProcessing(mSettings.deviceName.c_str(), mSettings.filmMode ? 1 : 0,
                               uint8_t(mSettings.filmParameter & 0xFF), mSettings.documentType,
                               mFinalInfo.height);
    const bool fading =
        mSettings.fadingRecord && IsColorMode(mFinalInfo.bits) && mSettings.colorSetting == 0;
    if (firstPass)
        return fading ? short(image.InitGercC(mSettings.fadingRecord)) : 0;
    if (mSettings.grainLevel != 0 && mFinalInfo.bits != 1)
        if (int32_t err = image.InitGercG(mSettings.grainLevel))
            return short(err);
    // Two passes need a nonzero backlight level, and the first of them has already set up the
    // fading correction, so it must not be applied again to the corrected file.
    if (fading && mSettings.backlightLevel == 0)
        if (int32_t err = image.InitGercC(mSettings.fadingRecord))
            return short(err);
    if (mFinalInfo.bits != 1 && mSettings.unsharp)
        if (int32_t err = image.InitAdvUSM(mSettings.usmRmsFlag))
            return short(err);
    return 0;
}

// Ends the first of two passes for a band: the processed rows are appended to the source file, and
// the last band starts the correction of the whole file.
short CFinalChain::BetweenHalves(unsigned long bandCount, unsigned long bandIndex) {
    FImage& image = *mFinalImage;
    if (bandIndex == 0) {
        mBacklightSource = std::make_unique<CBandFile>();
        if (OSErr err = mBacklightSource->Create(mTempFolder, sFVLuFexSrcFileName))
            return FileError(err);
    }
    // Bands must start at 0, which creates the file; a later index without it is refused.
    if (!mBacklightSource)
        return kGeneralErr;
    if (!mSetupLineAPI && image.GetHeight() != 0)
        if (short err = StartLineProcessing(true))
            return err;
    if (int32_t err = image.ImageProcessing(uint32_t(bandCount), uint32_t(bandIndex)))
        return short(err);
    // The file holds rows of the output geometry; anything else would be read back skewed.
    if (image.GetHeight() != 0 && image.GetRowBytes() != mOutputInfo.rowBytes)
        return kGeneralErr;
    if (OSErr err = mBacklightSource->Write(image.GetImage(),
                                            uint64_t(image.GetRowBytes()) * image.GetHeight()))
        return FileError(err);
    if (bandIndex + 1 == bandCount)
        return CorrectBacklight();
    return 0;
}

// Lets the host run during the long library call, at most once every 8 ticks of 1/60 s, or about
// 0.13 s. The record behind ref lives on CorrectBacklight's stack, so it is valid only while
// DoLuFex runs.
int CFinalChain::LuFexCallback(void* ref, LUFEX_PROGHINT*) {
    auto* progress = static_cast<LuFexProgress*>(ref);
    if (TickCount() > progress->tickMark) {
        progress->host->Yield();
        progress->tickMark = TickCount() + 8;
    }
    return 0;
}

// Has the collected file corrected and leaves the one to use in mSpool, open at its start, for
// GetImageData to read in the second pass.
short CFinalChain::CorrectBacklight() {
    // All bands of the scan have been read by now, and the second pass takes its rows from mSpool.
    mHost.DeleteSpool();
    mBacklightDestination = std::make_unique<CBandFile>();
    if (OSErr err = mBacklightDestination->Create(mTempFolder, sFVLuFexDstFileName))
        return FileError(err);
    // Closes the line processing of the first pass; the second pass sets up its own at its first
    // band.
    mFinalImage->EndImageProcessing();

    FSSpec source{};
    FSSpec destination{};
    OSErr specErr = fv::files::PathToSpec(mBacklightSource->Path(), source);
    if (specErr == noErr)
        specErr = fv::files::PathToSpec(mBacklightDestination->Path(), destination);
    // The two files stay in their members on this early return, so FreeBufferMemory still removes
    // them.
    if (specErr != noErr)
        return specErr;

    int32_t result = 0;
    if (mOutputInfo.width > 0xFFFF || mOutputInfo.height > 0xFFFF) {
        // The library's record holds 16-bit sizes; a larger image cannot be described to it.
        result = kLufexBadArgument;
    } else {
        LuFexProgress progress{0, &mHost};
        result = FImage::DoLuFex(mSettings.deviceName.c_str(), mOutputInfo.bits, mOutputInfo.width,
                                 mOutputInfo.height, mSettings.filmMode ? 1 : 0,
                                 uint8_t(mSettings.filmParameter & 0xFF), mSettings.backlightLevel,
                                 source, destination, kLuFexBudget, &CFinalChain::LuFexCallback,
                                 &progress);
    }

    // Keep the corrected file, or the uncorrected one when the library corrected nothing.
    std::unique_ptr<CBandFile> kept;
    // The library received the destination by file specification, so the result is opened again by
    // name. The older handle is closed, not deleted, because deleting would remove the very file
    // being kept.
    if (result == 0) {
        kept = std::make_unique<CBandFile>();
        OSErr err = kept->Open(mTempFolder, sFVLuFexDstFileName);
        mBacklightSource->Delete();
        mBacklightSource.reset();
        mBacklightDestination->Close();
        mBacklightDestination.reset();
        if (err != noErr) {
            // The name no longer leads to our file: leave it alone.
            return err;
        }
    } else {
        mBacklightDestination->Delete();
        mBacklightDestination.reset();
        // Moving the pointer leaves mBacklightSource null, so FreeBufferMemory will not delete the
        // file a second time.
        kept = std::move(mBacklightSource);
    }
    // Either file ends up under the same temporary name. The rewind matters for the uncorrected
    // file, whose position is at its end after the writes.
    OSErr err = kept->Rename(sFVTempFileName);
    if (err == noErr)
        err = kept->Rewind();
    // Stored before the error is looked at, so that the file has an owner to delete it even when
    // renaming failed.
    mSpool = std::move(kept);
    if (err != noErr)
        return err;

    switch (result) {
    case 0:
    case kLuFexNothingToDo:
    case kLuFexCancelled:
        return 0;
    case kLuFexNoMemory:
        return memFullErr;
    default:
        return kGeneralErr;
    }
}

// Finishes a band for delivery. The line filters need gray or colour samples, so the reduction to
// black and white comes after them, followed by inversion and mirroring.
short CFinalChain::SecondHalf(unsigned long bandCount, unsigned long bandIndex) {
    FImage& image = *mFinalImage;
    if (Is16bitMode(image.GetImageype()) && !Is16bitMode(mFinalInfo.bits))
        if (short err = image.Do16bitTo8bit())
            return err;
    if (!mSetupLineAPI && image.GetHeight() != 0)
        if (short err = StartLineProcessing(false))
            return err;
    if (int32_t err = image.ImageProcessing(uint32_t(bandCount), uint32_t(bandIndex)))
        return short(err);
    if (mSettings.row.toBlackWhite != 0)
        image.DoGray2BW(mSettings.threshold, mSettings.row.toBlackWhite);
    if (mSettings.negaPosi)
        image.DoNegaPosi();
    if (mSettings.mirror)
        image.DoMirror();
    // After an error on an earlier band this is not reached; FreeBufferMemory then disposes of the
    // colour world. Setting the pointer to null keeps it from being disposed of twice.
    if (bandIndex + 1 == bandCount) {
        if (mColorWorld)
            CWDisposeColorWorld(mColorWorld);
        mColorWorld = nullptr;
        image.EndImageProcessing();
    }
    return 0;
}

// Bit 1 of pass selects the first half and bit 2 the second: 3 does both at once, 1 ends in the
// temporary file, 2 continues from it. The first error skips the remaining steps and is recorded
// with the host.
short CFinalChain::DoFinalImageProcessing(unsigned long bandCount, unsigned long bandIndex,
                                          unsigned long pass) {
    if (bandIndex == 0)
        mSetupLineAPI = false;
    mBandCount = bandCount;
    short err = 0;
    // There is no working image until Prepare has succeeded.
    if (!mFinalImage)
        err = kGeneralErr;
    if (err == 0 && (pass & 1))
        err = FirstHalf(bandIndex);
    if (err == 0 && !(pass & 2))
        err = BetweenHalves(bandCount, bandIndex);
    if (err == 0 && (pass & 2))
        err = SecondHalf(bandCount, bandIndex);
    if (err != 0)
        mHost.SetScanError(err);
    return err;
}

short CFinalChain::ProcessScan(const Deliver& deliver, uint32_t bandLines) {
    short err = 0;
    SImageInfo readInfo = mDeviceInfo;
    unsigned long pass = TakesTwoPasses() ? 1 : 3;
    while (err == 0) {
        // The file written by the first pass holds rows of the output geometry, so the second pass
        // reads by that instead of the scan's.
        if (pass == 2)
            readInfo = mOutputInfo;
        const uint32_t wanted = bandLines != 0 ? bandLines : CalcBandPixel(mScanInfo.rowBytes);
        unsigned long lines = std::min<uint32_t>(wanted, readInfo.height);
        unsigned long remaining = readInfo.height;
        unsigned long firstLine = 0;
        unsigned long bandIndex = 0;
        // Rounds up for a short last band: 100 rows in bands of 48 make 3. The filters use the
        // count to recognise the last band, so it must match the number of turns of the loop
        // below.
        const unsigned long bandCount =
            lines == 0 ? 0 : readInfo.height / lines + (readInfo.height % lines ? 1 : 0);
        while (err == 0 && remaining != 0) {
            err = MakeFinalImage(readInfo, lines, firstLine);
            // An empty band would leave remaining unchanged and the loop would never end.
            if (err == 0 && lines == 0)
                err = kGeneralErr;
            if (err != 0)
                break;
            firstLine += lines;
            remaining -= lines;
            // Rows read back in the second pass have already been through the pre-resampler and
            // must not be resampled again.
            if (pass & 1)
                err = Scale(readInfo, mScanInfo, mPreResampler);
            if (err == 0)
                err = DoFinalImageProcessing(bandCount, bandIndex, pass);
            if (err == 0 && (pass & 2))
                err = deliver(*mFinalImage);
            // Nothing is delivered during the first pass, so the host gets its turn here, and an
            // error it has recorded meanwhile stops the scan.
            if (err == 0 && !(pass & 2)) {
                mHost.Yield();
                err = mHost.GetScanError();
            }
            ++bandIndex;
        }
        if (err != 0 || (pass & 2))
            break;
        pass = 2;
    }
    // Also covers errors from reading, pre-scaling and delivery, which DoFinalImageProcessing does
    // not see.
    if (err != 0)
        mHost.SetScanError(err);
    return err;
}

// Returns the chain to its state before Prepare, from whatever point a job stopped. Temporary
// files still held are removed from disk as well as closed. The read and scale buffers keep their
// memory for the next job.
void CFinalChain::FreeBufferMemory() {
    if (mBacklightSource)
        mBacklightSource->Delete();
    mBacklightSource.reset();
    if (mBacklightDestination)
        mBacklightDestination->Delete();
    mBacklightDestination.reset();
    if (mSpool)
        mSpool->Delete();
    mSpool.reset();
    mFinalImage.reset();
    kImg_ZoomClose(&mPreResampler);
    kImg_ZoomClose(&mOutputResampler);
    if (mColorWorld)
        CWDisposeColorWorld(mColorWorld);
    mColorWorld = nullptr;
    // This may point into mOwnMonitorGamma, so the two are dropped together.
    mMonitorGamma = nullptr;
    mOwnMonitorGamma.clear();
    // Borrowed from the settings, so it is forgotten and not freed.
    mMasking = nullptr;
    mSetupLineAPI = false;
}
