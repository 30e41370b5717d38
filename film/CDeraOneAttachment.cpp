/*
 * Runs the film cleaning step in front of the host scanner. On the start message it scans the
 * frame twice into temporary files, first in visible light and then in infrared, and passes both
 * to an external library that repairs the visible file. Read messages are then served from the
 * finished file, which mResult owns and mReadPosition walks through, until the end message deletes
 * it. TakeCorrections has to run before the visible scan, because the per-line corrections work
 * from the settings it captures. When a smaller frame was asked for, a reduction gathers lines
 * during the visible scan and merges in the repairs afterwards.
 */
#include "film/CDeraOneAttachment.h"
#include "film/CleaningReduction.h"
#include "film/Dera1Library.h"

#include "classlib/LException.h"
#include "core/params/COrvikParam.h"
#include "core/runtime/CThread.h"
#include "core/support/PrivateTempFolder.h"
#include "core/types/UGeometry.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/kImgZoom.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Timer.h"
#include "twain/TWAIN.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

// The library's progress callback carries only a percentage, so the static callback finds its
// object here. The attachment constructed last holds the slot.
CDeraOneAttachment* CDeraOneAttachment::sCurDeraObj = nullptr;

namespace {

constexpr uint32_t kProgressEnd = 80;
constexpr uint32_t kYieldTicks = 30;
constexpr uint32_t kBudgetLarge = 0x1400000;
constexpr uint32_t kBudgetSmall = 0xA00000;
constexpr uint16_t kDeraStep = 10;
constexpr uint8_t kScanClassGray = 1;
constexpr uint8_t kScanClassColour = 2;

// A POSIX path as the library's file specification.
OSErr SpecOf(const std::string& path, FSSpec& spec) {
    // An FSRef can only stand for an existing file, so both scan files must have been created
    // before they are turned into specifications.
    FSRef ref{};
    if (OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr))
        return err;
    return FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr);
}

// The depth counts a whole pixel, so 24 and 48 mean three channels of 8 or 16 bits.
bool IsColorLine(const SImageParam& line) {
    return line.bits == 24 || line.bits == 48;
}

// Each value through `first` (when given), then `second`, per channel; 8-bit samples are read
// and written on the 16-bit scale of the tables.
void ApplyTables(SImageParam& line, const uint16_t* const* second, const uint16_t* const* first) {
    if (line.bits == 16 || line.bits == 48) {
        if (first)
            UImage::DoApply16bitUserGamma(line, second[0], second[1], second[2], first[0],
                                          first[1], first[2]);
        else
            UImage::DoApply16bitUserGamma(line, second[0], second[1], second[2]);
        return;
    }
    // Any other depth leaves the line as it is.
    if (line.bits != 8 && line.bits != 24)
        return;
    const uint32_t channels = line.bits / 8;
    for (uint32_t y = 0; y < line.height; ++y) {
        unsigned char* row = line.data + size_t(y) * line.rowBytes;
        for (uint32_t x = 0; x < line.width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                // A gray line takes the green tables, as the 16-bit gray lines do.
                const uint32_t table = channels == 1 ? 1 : c;
                unsigned char& v = row[size_t(x) * channels + c];
                // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and
                // 255 becomes 65535. Each table therefore needs all 65536 entries. The shift by 8
                // below undoes this, so an identity table changes no sample.
                uint16_t wide = uint16_t(v * 257u);
                if (first)
                    wide = first[table][wide];
                v = uint8_t(second[table][wide] >> 8);
            }
    }
}

// The device's tone tables set aside for the length of a scope: the scans started meanwhile come
// in linear light.
class StLinearDeviceTone {
public:
    explicit StLinearDeviceTone(CScanner& scanner) : mScanner(scanner) {
        // Only the pointers are kept, so the tables must stay alive until the destructor hands
        // them back.
        scanner.GetDownload2ndGamma(&mSaved[0], &mSaved[1], &mSaved[2]);
        scanner.SetDownload2ndGamma(nullptr, nullptr, nullptr);
    }
    // Being a destructor, this also puts the tables back when a scan inside the scope ends in an
    // exception.
    ~StLinearDeviceTone() { mScanner.SetDownload2ndGamma(mSaved[0], mSaved[1], mSaved[2]); }
    StLinearDeviceTone(const StLinearDeviceTone&) = delete;
    StLinearDeviceTone& operator=(const StLinearDeviceTone&) = delete;

private:
    CScanner& mScanner;
    uint16_t* mSaved[3] = {};
};

uint32_t PixelCount(double value) {
    // Written as a negated comparison so that NaN gives 0 along with zero and negative values.
    // Fractions are dropped (1199.9 gives 1199), and large values are capped before a cast that
    // could not represent them.
    if (!(value > 0))
        return 0;
    return value >= 4294967295.0 ? UINT32_MAX : uint32_t(value);
}

// The resampler, closed at the end of its scope.
struct StZoom {
    // Stays null when no resampling is needed, and then nothing is closed.
    kZoomInfo* info = nullptr;
    ~StZoom() {
        if (info)
            kImg_ZoomClose(&info);
    }
};

} // namespace

CDeraOneAttachment::CDeraOneAttachment(CScanner* scanner) : mScanner(scanner) {
    sCurDeraObj = this;
}

CDeraOneAttachment::~CDeraOneAttachment() {
    // An older attachment that goes away must not detach a newer one that has since taken the
    // slot.
    if (sCurDeraObj == this)
        sCurDeraObj = nullptr;
    if (mColorWorld)
        cmm_Close(mColorWorld);
    DeleteResult();
}

// When this is false, ExecuteSelf leaves each message to the host, so scanning goes on without the
// cleaning step.
bool CDeraOneAttachment::Active() const {
    return mScanner && mScanner->IsFAUMode() && mScanner->GetDeraSetting() != kDeraOff;
}

// Removes the file and rewinds together. Until the next successful start, HandleReadScan then
// answers paramErr.
void CDeraOneAttachment::DeleteResult() {
    if (mResult)
        mResult->Delete();
    mResult.reset();
    mReadPosition = 0;
}

void CDeraOneAttachment::ExecuteSelf(MessageT message, void* param) {
    // The host handles a message unless a case below takes it over. Start and read are taken over
    // completely, while the end message still reaches the host after the result is deleted.
    SetExecuteHost(true);
    if (!Active())
        return;
    auto* record = static_cast<SScanAttachParam*>(param);
    switch (message) {
    case msg_ScanStart:
        SetExecuteHost(false);
        // A failed start is reported through the record, whereas a failed read is thrown.
        if (record)
            record->result = HandleStartScan();
        break;
    case msg_ScanReadChunk:
        SetExecuteHost(false);
        if (!record)
            Throw_(paramErr);
        if (short err = HandleReadScan(record->count, record->rowBytes, record->buffer))
            Throw_(err);
        break;
    case msg_ScanEnd:
        DeleteResult();
        break;
    default:
        break;
    }
}

// --- The rules -----------------------------------------------------------------------------------

short CDeraOneAttachment::MapResult(uint8_t code, bool pairMatches) {
    // Finding nothing to repair counts as success, and the visible scan is then delivered as it
    // stands. A size complaint is also accepted when the pair matched. When it did not match, the
    // library was never called, and the starting code kDera1BadSize ends here as a general error.
    switch (code) {
    case kDera1Ok:
    case kDera1NothingFound:
    case kDera1StatisticsEmpty:
        return 0;
    case kDera1BadSize:
        return pairMatches ? 0 : kGeneralErr;
    case kDera1Cancelled:
    // userCanceledErr is -128, which becomes 128 when cut to one byte, so a cancel returned in
    // that form is recognised too.
    case uint8_t(userCanceledErr):
        return userCanceledErr;
    case kDera1BudgetTooSmall:
        return memFullErr;
    default:
        return kGeneralErr;
    }
}

uint16_t CDeraOneAttachment::CorrectionLevel(uint16_t setting) {
    // The two scales run in opposite directions: setting 0 gives level 2, setting 2 gives level 0,
    // and every other setting gives 1.
    switch (setting) {
    case 2:
        return 0;
    case 0:
        return 2;
    default:
        return 1;
    }
}

uint32_t CDeraOneAttachment::MemoryBudget(uint32_t xResolution, uint32_t yResolution) {
    // One axis is enough for the larger budget: 2400 by 1200 gets it, 1200 by 1200 does not.
    return xResolution >= 2400 || yResolution >= 2400 ? kBudgetLarge : kBudgetSmall;
}

// Describes the visible file from the scan information, then derives the infrared record from it
// by adding a twentieth of an inch on each side. At 1200 dpi that is 120 pixels more width and a
// start 60 pixels further left; at 2400 dpi it is 240 and 120. Positions are stored unsigned, so
// the visible position must be at least as large as that left margin.
void CDeraOneAttachment::MakeRecords(const SScanInfo& visible, uint32_t visibleRowBytes,
                                     uint8_t channels, uint8_t bitsPerPixel, double adapterLeft,
                                     bool negative, tagDERA1_IMAGE_INFO& vis,
                                     tagDERA1_IMAGE_INFO& ir) {
    const double x = visible.xResolution;
    vis = tagDERA1_IMAGE_INFO{};
    vis.dwWidth = uint32_t(visible.width);
    vis.dwHeight = uint32_t(visible.height);
    vis.dwResX = visible.xResolution;
    vis.dwResY = visible.yResolution;
    vis.dwRowBytes = visibleRowBytes;
    vis.dwPosX = uint32_t(visible.left + adapterLeft);
    vis.cChannels = channels;
    // The library wants the depth of one channel: 48 bits over 3 channels gives 16.
    vis.cBits = uint8_t(bitsPerPixel / channels);
    vis.cInterleaved = 1;
    vis.cNegative = negative ? 1 : 0;
    ir = vis;
    ir.dwWidth = uint32_t(double(vis.dwWidth) + 120.0 * x / 1200.0);
    ir.dwRowBytes = ir.dwWidth;
    ir.dwPosX = uint32_t(double(vis.dwPosX) - 60.0 * x / 1200.0);
    ir.cChannels = 1;
    ir.cBits = 8;
}

bool CDeraOneAttachment::PairMatches(const tagDERA1_IMAGE_INFO& vis, uint64_t visBytes,
                                     const tagDERA1_IMAGE_INFO& ir, uint64_t irBytes) {
    // Heights must agree exactly, while the infrared image may be wider because of its margins.
    // Each file must hold exactly its rows, so a short or padded file fails. The products are
    // taken in 64 bits so that large scans do not wrap.
    return ir.dwHeight == vis.dwHeight && ir.dwWidth >= vis.dwWidth &&
           visBytes == uint64_t(vis.dwRowBytes) * vis.dwHeight &&
           irBytes == uint64_t(ir.dwRowBytes) * ir.dwHeight;
}

// --- The visible scan's corrections ---------------------------------------------------------------

void CDeraOneAttachment::TakeCorrections() {
    const CScanFlow* flow = CScanFlow::GetScanFlow();
    // The row is copied, so every line of the scan sees the same settings. Without a current flow
    // the defaults of SScanFlow apply.
    mRow = flow && flow->GetCurrent() ? *flow->GetCurrent() : SScanFlow{};
    mColorSetting = mScanner ? mScanner->GetColorSetting() : 0;
    // The tone tables must be fetched before StLinearDeviceTone clears them in the scanner, since
    // DeviceTone later applies them from here.
    mTone[0] = mTone[1] = mTone[2] = nullptr;
    if (mScanner)
        mScanner->GetDownload2ndGamma(&mTone[0], &mTone[1], &mTone[2]);
}

void CDeraOneAttachment::DeviceTone(SImageParam* line) const {
    // Does on the host what the device would have done had its tables not been set aside. It is
    // used only with a reduction, which is made only for 16-bit samples.
    if (line && mTone[0] && mTone[1] && mTone[2] && (line->bits == 16 || line->bits == 48))
        UImage::DoApply16bitUserGamma(*line, mTone[0], mTone[1], mTone[2]);
}

void CDeraOneAttachment::SoftConvertGray(SImageParam* line) const {
    // Changes the line in place, depth included, which is how Scan notices that the row has become
    // gray.
    if (line && mRow.toGray != 0 && IsColorLine(*line))
        UImage::DoColorToGray(*line, mRow.toGray == 2);
}

void CDeraOneAttachment::SoftMasking(SImageParam* line) const {
    if (!line || mRow.softMasking == 0 || !IsColorLine(*line) || !mScanner)
        return;
    if (const SMasking* masking = mScanner->GetSoftMasking())
        UImage::DoMaskingImage(*line, masking);
}

void CDeraOneAttachment::SoftGamma(SImageParam* line) const {
    if (!line || mRow.softGamma == 0 || !mScanner)
        return;
    uint16_t* user[3] = {};
    uint16_t* stad[3] = {};
    mScanner->GetUserGamma(&user[0], &user[1], &user[2]);
    mScanner->GetSTADGamma(&stad[0], &stad[1], &stad[2]);
    // A set of tables counts only when all three channels are present; a partial set is treated as
    // missing.
    const bool haveUser = user[0] && user[1] && user[2];
    const bool haveStad = stad[0] && stad[1] && stad[2];
    const uint16_t* soft = UImage::GetSoftGamma18Curve();
    const uint16_t* const softTables[3] = {soft, soft, soft};
    // Setting 0 applies the user tables, after the STAD tables when those exist. Setting 1 applies
    // the soft curve, alone for softGamma 3 and after STAD for softGamma 2, which without STAD
    // leaves the line unchanged. Any other setting applies the user tables alone.
    switch (mColorSetting) {
    case 0:
        if (haveUser)
            ApplyTables(*line, user, haveStad ? stad : nullptr);
        break;
    case 1:
        if (!soft)
            break;
        if (mRow.softGamma == 3)
            ApplyTables(*line, softTables, nullptr);
        else if (mRow.softGamma == 2 && haveStad)
            ApplyTables(*line, softTables, stad);
        break;
    default:
        if (haveUser)
            ApplyTables(*line, user, nullptr);
        break;
    }
}

void CDeraOneAttachment::SoftColorSync(SImageParam* line) const {
    // The colour world exists only while Scan is making the visible pass.
    if (line && mColorWorld && mColorSetting == 1 && IsColorLine(*line))
        UImage::DoColorSync(*line, mColorWorld);
}

void CDeraOneAttachment::CorrectLine(SImageParam* line) const {
    // The order matters. A line made gray first is no longer a colour line, so masking and colour
    // matching pass over it, and matching sees values that have already been through the gamma
    // tables.
    SoftConvertGray(line);
    SoftMasking(line);
    SoftGamma(line);
    SoftColorSync(line);
}

// --- Progress ------------------------------------------------------------------------------------

uint8_t CDeraOneAttachment::DeraProgressProc(uint8_t percent) {
    // 0 lets the library carry on, 1 stops it.
    return sCurDeraObj ? sCurDeraObj->DeraProgressSelf(percent) : 0;
}

uint8_t CDeraOneAttachment::DeraProgressSelf(uint8_t percent) {
    if (!mScanner)
        return 0;
    // Multiplying before dividing keeps small spans moving: with base 70 and span 10, 50 percent
    // gives 75, whereas 50 / 100 taken first would be 0.
    mScanner->SetStartPercentVal(mBase + mSpan * percent / 100);
    // A cancel (or any error of the scan) stops the library at its next report.
    return mScanner->GetScanError() != 0 ? 1 : 0;
}

// --- The scans -----------------------------------------------------------------------------------

short CDeraOneAttachment::HandleStartScan() {
    // A result left from an earlier scan goes first, so a failed start cannot leave old rows to be
    // read.
    DeleteResult();
    std::string folder;
    if (short err = fv::support::PrivateTempFolder("", folder))
        return err;
    // These live outside the try block so that the clean-up after it can reach them on every path.
    // One of the first two becomes the result; the infrared file is deleted in any case.
    auto visible = std::make_unique<CBandFile>();
    auto result = std::make_unique<CBandFile>();
    CBandFile infrared;
    std::optional<fv::film::CleaningReduction> reduction;
    short err = 0;
    SScanInfo visibleInfo{};
    bool restoreVisible = false;
    try {
        SScanInfo info{};
        mScanner->GetScanInfo(&info);
        info.infraredPass = 0;
        mScanner->SetScanInfo(&info);
        // The film resolutions offered are square; another pair would give two images of
        // different shapes to the library.
        if (info.xResolution != info.yResolution)
            Throw_(paramErr);
        const uint32_t w = uint32_t(info.width), h = uint32_t(info.height);
        // Scan takes these by reference and changes them when the corrections turn colour into
        // gray.
        uint8_t scanClass = info.scanClass;
        // The scan's bits are a pixel's (24 or 48 for colour).
        uint8_t bits = info.scanBits;
        uint32_t rowBytes = info.rowBytes;
        TakeCorrections();
        // A frame asked for below the scan's resolution is reduced here, in linear light, as
        // a plain scan at its resolution takes each pixel's light (16-bit samples, which the
        // device's tone tables map one by one, so that the host maps them alike).
        const TRect<double>& output = mScanner->GetOutputArea();
        const uint32_t outW = PixelCount(output.Width()), outH = PixelCount(output.Height());
        const bool deep = bits == 16 || bits == 48;
        // Both axes must be below the scan's resolution and the output must fit inside the scan.
        // Otherwise the frame is delivered at scan size.
        if (deep && mScanner->GetRequestedXResolution() < info.xResolution &&
            mScanner->GetRequestedYResolution() < info.yResolution && outW > 0 && outH > 0 &&
            outW <= w && outH <= h) {
            reduction.emplace(w, h, outW, outH, bits, folder, kReducedFile);
            ThrowIfOSErr_(reduction->Open());
        }
        ThrowIfOSErr_(visible->Create(folder, kVisibleFile));
        {
            // The block ends before the infrared scan, so that scan runs with the device's tables
            // back in place.
            std::optional<StLinearDeviceTone> linear;
            if (reduction)
                linear.emplace(*mScanner);
            ThrowIfOSErr_(Scan(w, h, w, h, scanClass, bits, rowBytes, false, *visible,
                               reduction ? &*reduction : nullptr));
        }
        // The scan thread reads the rows as they were written: gray when converted.
        if (scanClass != info.scanClass) {
            info.scanClass = scanClass;
            info.scanBits = bits;
            info.rowBytes = rowBytes;
        }
        visibleInfo = info;
        restoreVisible = true;

        // The infrared image: a twentieth of an inch more on each side, at 600 or 1200 dpi,
        // resampled to the visible resolution.
        SScanInfo ir{};
        mScanner->GetScanInfo(&ir);
        // The margin follows the resolution: at 2400 dpi, left moves by 120 pixels and the width
        // grows by 240.
        const uint32_t x = ir.xResolution;
        ir.left -= double(x / 20);
        ir.width += double(x / 10);
        // Taken before the conversion below, because the file must end up at the visible
        // resolution. A width of 3600 at 2400 dpi is scanned as 1800 at 1200 dpi and resampled
        // back to 3600.
        const uint32_t targetW = uint32_t(ir.width), targetH = uint32_t(ir.height);
        long irX = 0, irY = 0;
        CScannerTables::GetScanResolution(sDeraIrResolutions, sNumOfDeraIrResolutions,
                                          TWLP_TRANSMISSIVE, long(ir.yResolution), irX, irY);
        // With no suitable entry, or one equal to the present resolution, source and target sizes
        // stay equal and Scan copies the lines without resampling.
        if (irX > 0 && irY > 0 && (uint32_t(irX) != ir.xResolution || uint32_t(irY) != ir.yResolution)) {
            ir.width = ConvertRes_(ir.width, double(ir.xResolution), double(irX));
            ir.height = ConvertRes_(ir.height, double(ir.yResolution), double(irY));
            ir.left = ConvertRes_(ir.left, double(ir.xResolution), double(irX));
            ir.top = ConvertRes_(ir.top, double(ir.yResolution), double(irY));
            ir.xResolution = uint32_t(irX);
            ir.yResolution = uint32_t(irY);
        }
        const uint32_t sourceW = uint32_t(ir.width), sourceH = uint32_t(ir.height);
        ir.scanClass = kScanClassGray;
        ir.scanBits = 8;
        ir.rowBytes = sourceW;
        ir.infraredPass = 1;
        mScanner->SetScanInfo(&ir);
        uint8_t irClass = kScanClassGray, irBits = 8;
        uint32_t irRowBytes = sourceW;
        ThrowIfOSErr_(infrared.Create(folder, kInfraredFile));
        ThrowIfOSErr_(Scan(sourceW, sourceH, targetW, targetH, irClass, irBits, irRowBytes, true,
                           infrared));
        mScanner->SetScanInfo(&visibleInfo);

        // The library gets what the two scans left of the range. The cap keeps the unsigned
        // subtraction below from wrapping.
        mBase = uint32_t(std::min<unsigned long>(mScanner->GetStartPercentVal(), kProgressEnd));
        mSpan = kProgressEnd - mBase;

        unsigned long adapterRes = 0;
        TRect<uint32_t> adapter;
        mScanner->GetFilmScanArea(&adapterRes, &adapter);
        // The film area comes in the adapter's own resolution and goes through 2400 dpi to the
        // visible resolution, where it can be added to the frame's left edge. An edge at 600 on
        // the 2400 scale is 300 at 1200 dpi.
        TRect<double> area(adapter.left, adapter.top, adapter.right, adapter.bottom);
        GetContrastBounds(short(adapterRes), area, 2400, area);
        const double adapterLeft = ConvertRes_(area.left, 2400.0, double(visibleInfo.xResolution));
        const uint8_t channels = scanClass == kScanClassColour ? 3 : 1;
        tagDERA1_IMAGE_INFO visRecord{}, irRecord{};
        MakeRecords(visibleInfo, rowBytes, channels, bits, adapterLeft,
                    visibleInfo.filmType == 0 || visibleInfo.filmType == 2, visRecord, irRecord);
        // The file was written with this exact width, so it replaces the computed one; PairMatches
        // would reject a difference of a single pixel.
        irRecord.dwWidth = targetW;
        irRecord.dwRowBytes = targetW;
        uint64_t visBytes = 0, irBytes = 0;
        ThrowIfOSErr_(visible->GetSize(visBytes));
        ThrowIfOSErr_(infrared.GetSize(irBytes));
        const bool pairMatches = PairMatches(visRecord, visBytes, irRecord, irBytes);

        // This value stays when the pair does not match, and MapResult then turns it into an
        // error.
        uint8_t code = kDera1BadSize;
        // Without the library the step reports that dust removal failed.
        const fv::film::Dera1Library library;
        const bool libraryLoaded = library.Entry() != nullptr;
        if (!libraryLoaded)
            code = kDera1Internal;
        if (pairMatches && libraryLoaded) {
            StReadParamFile params;
            if (!params.GetData())
                Throw_(params.GetError() ? params.GetError() : OSErr(memFullErr));
            unsigned char name[32]{};
            mScanner->GetDeviceName(name);
            // Zero-filled and one byte longer than the copy, so the name is terminated even when
            // all 16 bytes are used.
            char product[17]{};
            std::memcpy(product, name, 16);
            FSSpec visSpec{}, irSpec{};
            ThrowIfOSErr_(SpecOf(visible->Path(), visSpec));
            ThrowIfOSErr_(SpecOf(infrared.Path(), irSpec));
            // The library reads and writes the files itself.
            visible->Close();
            // The callback runs during this call and uses mBase and mSpan, which therefore have to
            // be set by now.
            code = library.Entry()(&visSpec, &visRecord, &irSpec, &irRecord,
                                MemoryBudget(visRecord.dwResX, visRecord.dwResY),
                                reinterpret_cast<const uint8_t*>(params.GetData()),
                                params.GetDataSize(), product,
                                CorrectionLevel(mScanner->GetDeraSetting()), kDeraStep,
                                DeraProgressProc);
        }
        err = MapResult(code, pairMatches);
        if (err == 0 && reduction) {
            // The host gets the frame at its own size: the plain picture with the library's
            // repairs, as a scan at the output resolution.
            if (!visible->IsOpen())
                ThrowIfOSErr_(visible->Open(folder, kVisibleFile));
            ThrowIfOSErr_(result->Create(folder, kResultFile));
            ThrowIfOSErr_(reduction->Merge(*visible, rowBytes, *result));
            const double rx = double(mScanner->GetRequestedXResolution());
            const double ry = double(mScanner->GetRequestedYResolution());
            // The edges are converted before the resolutions are overwritten, since the conversion
            // needs the old ones: 600 at 1200 dpi becomes 200 at 400 dpi.
            visibleInfo.left = ConvertRes_(visibleInfo.left, double(visibleInfo.xResolution), rx);
            visibleInfo.top = ConvertRes_(visibleInfo.top, double(visibleInfo.yResolution), ry);
            visibleInfo.xResolution = uint32_t(rx);
            visibleInfo.yResolution = uint32_t(ry);
            visibleInfo.width = double(output.Width());
            visibleInfo.height = double(output.Height());
            visibleInfo.rowBytes = reduction->OutputRowBytes();
        }
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    // The scan thread goes on with the visible scan's information, whatever happened.
    if (restoreVisible)
        mScanner->SetScanInfo(&visibleInfo);
    infrared.Delete();
    // The scanner's own error replaces the one gathered here. Scan reports any stop as a cancel,
    // and this brings back the real cause.
    if (err != 0 && mScanner->GetScanError() != 0)
        err = mScanner->GetScanError();
    if (err != 0) {
        // The visible file was closed for the library, so it is opened again before it is deleted.
        // Cutting the path at the last slash gives the folder that Open takes.
        if (!visible->IsOpen() && !visible->Path().empty()) {
            const std::string path = visible->Path();
            visible->Open(path.substr(0, path.rfind('/')), kVisibleFile);
        }
        visible->Delete();
        result->Delete();
        return err;
    }
    // The full-size scan has served its purpose once the reduced frame is merged.
    if (reduction) {
        visible->Delete();
        visible = std::move(result);
    }
    if (!visible->IsOpen())
        ThrowIfOSErr_(visible->Open(folder, kVisibleFile));
    mResult = std::move(visible);
    mReadPosition = 0;
    return 0;
}

// Makes one pass of srcHeight lines into `file`, resampled when the two sizes differ. On success
// the class, depth and row size describe the rows as written; on failure the file is deleted and
// the error returned.
short CDeraOneAttachment::Scan(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth,
                               uint32_t dstHeight, uint8_t& scanClass, uint8_t& bitsPerPixel,
                               uint32_t& rowBytes, bool infrared, CBandFile& file,
                               fv::film::CleaningReduction* reduction) {
    const bool resample = srcWidth != dstWidth || srcHeight != dstHeight;
    uint32_t bits = 0;
    // An unknown class is refused before the scanner is started, so nothing needs finishing.
    if (scanClass == kScanClassGray)
        bits = bitsPerPixel == 16 ? 16 : 8;
    else if (scanClass == kScanClassColour)
        bits = bitsPerPixel == 48 ? 48 : 24;
    else
        return -1;
    // One buffer takes both the scanner's line and the resampler's output, so it has the larger
    // size: 8-bit lines of 1800 pixels widened to 3600 need 3600 bytes.
    const uint32_t sourceBytes = std::max(rowBytes, bits / 8 * srcWidth);
    const uint32_t lineBytes = bits / 8 * std::max(srcWidth, dstWidth);
    std::vector<unsigned char> line;
    short err = 0;
    StZoom zoom;
    bool started = false;
    try {
        line.assign(std::max(sourceBytes, lineBytes), 0);
        {
            StStopMainThread stopMain(CThread::GetMainThreadID());
            err = mScanner->StartScan();
        }
        // Set before the error is checked, so a start that returned an error is still followed by
        // FinishScan.
        started = true;
        ThrowIfOSErr_(err);
        if (resample) {
            if (unsigned long zerr = kImg_ZoomOpen(&zoom.info, dstWidth, dstHeight, srcWidth,
                                                   srcHeight, ZoomFormatOfBits(bits)))
                Throw_(short(-int(zerr & 0x7FFF)));
        }
        // Colour matching of the visible scan, when the host asked for it.
        if (!infrared && mColorSetting == 1 && !mColorWorld)
            cmm_Open(mScanner->GetCMProf(kInputProfile, 1), mScanner->GetCMProf(kOutputProfile, 0),
                     &mColorWorld);
        const uint32_t start = uint32_t(std::min<unsigned long>(mScanner->GetStartPercentVal(), kProgressEnd));
        // Starting from 0, the visible scan covers 0 to 40. The infrared scan then takes 30/40 of
        // the remaining 40 and ends at 70, which leaves 10 for the library.
        const uint32_t span = infrared ? (kProgressEnd - start) * 30 / 40 : (kProgressEnd - start) * 40 / 80;
        UInt32 nextYield = TickCount() + kYieldTicks;
        const uint32_t outBytes = bits / 8 * dstWidth;
        // Keeps the form of the last line written, from which the code after the loop learns
        // whether the rows became gray.
        SImageParam lineOut{bits, dstWidth, 1, outBytes, nullptr};
        for (uint32_t y = 0; y < srcHeight; ++y) {
            if (TickCount() > nextYield) {
                CThread::Yield(nullptr);
                nextYield = TickCount() + kYieldTicks;
            }
            if (mScanner->GetScanError() != 0)
                Throw_(userCanceledErr);
            {
                StStopMainThread stopMain(CThread::GetMainThreadID());
                err = mScanner->ContinueScan(1, line.data());
            }
            if (err != 0) {
                // Recorded in the scanner as well, where HandleStartScan looks for the cause.
                mScanner->SetScanError(err);
                Throw_(err);
            }
            mScanner->SetStartPercentVal(start + uint64_t(y + 1) * span / srcHeight);
            if (!resample) {
                SImageParam one{bits, dstWidth, 1, std::max(rowBytes, lineBytes), line.data()};
                // Tone and corrections are handed over as a function instead of being applied
                // beforehand, so that the reduction receives the line in linear light.
                if (!infrared && reduction)
                    ThrowIfOSErr_(reduction->AddLine(one, [this](SImageParam& l) {
                        DeviceTone(&l);
                        CorrectLine(&l);
                    }));
                else if (!infrared)
                    CorrectLine(&one);
                // An unchanged depth keeps the scanner's row size; a converted line is shorter and
                // is written at its own.
                ThrowIfOSErr_(file.Write(line.data(), one.bits == bits ? rowBytes : one.rowBytes));
                lineOut = one;
                continue;
            }
            uint32_t ready = 0;
            if (unsigned long zerr = kImg_ZoomSend(zoom.info, line.data(), &ready))
                Throw_(short(-int(zerr & 0x7FFF)));
            // A source line can complete no output line or several: doubling the height gives
            // about two for each line sent.
            while (ready) {
                if (unsigned long zerr = kImg_ZoomRead(zoom.info, line.data(), &ready))
                    Throw_(short(-int(zerr & 0x7FFF)));
                SImageParam one{bits, dstWidth, 1, lineBytes, line.data()};
                if (!infrared)
                    CorrectLine(&one);
                ThrowIfOSErr_(file.Write(line.data(), one.bits == bits ? outBytes : one.rowBytes));
                lineOut = one;
            }
        }
        CThread::Yield(nullptr);
        // Catches a cancel that arrived with the last line, after the final check inside the loop.
        if (mScanner->GetScanError() != 0)
            Throw_(userCanceledErr);
        if (resample)
            rowBytes = outBytes;
        // Colour made gray by the corrections: the caller learns the lines' new form.
        if (!infrared && scanClass == kScanClassColour && (lineOut.bits == 8 || lineOut.bits == 16)) {
            scanClass = kScanClassGray;
            bitsPerPixel = uint8_t(lineOut.bits);
            rowBytes = lineOut.rowBytes;
        }
        err = 0;
    } catch (const LException& e) {
        err = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    if (started)
        mScanner->FinishScan();
    // The colour world belongs to a single pass and is closed on failure too, so the next visible
    // scan opens one from the profiles then in force.
    if (mColorWorld) {
        cmm_Close(mColorWorld);
        mColorWorld = nullptr;
    }
    if (err != 0)
        file.Delete();
    return err;
}

short CDeraOneAttachment::HandleReadScan(uint32_t rows, uint32_t rowBytes, unsigned char* buffer) {
    if (!mResult || !buffer)
        return paramErr;
    // The position counts bytes, so the caller's row size must be that of the stored rows.
    // Widening first keeps a large request from overflowing.
    const uint64_t bytes = uint64_t(rows) * rowBytes;
    if (short err = mResult->ReadAt(mReadPosition, buffer, bytes))
        return err;
    // Advanced only after a successful read, so a failed one leaves the position where it was.
    mReadPosition += bytes;
    return 0;
}
