/*
 * Opens the scanner driver plug-in, reads what the device can do and turns the scan settings into
 * the byte records the driver takes. Initialize leaves the driver open and stores the basic
 * resolution and flatbed size; the geometry queries and record builders work from these and from
 * mScanInfo. Areas go to the driver in units of the basic resolution, so MakeScanParam converts
 * and clips them and GetScanInfo converts the result back. Bad driver statuses are raised as
 * LException and caught in the methods that return them as codes. Short queries can open the
 * driver for their own length through StTemporaryDriver.
 */
#include "pipeline/device/CDevScanner.h"

#include "classlib/LException.h"
#include "classlib/LString.h"
#include "core/messages/ShowMessage.h"
#include "core/support/StringLists.h"
#include "core/support/NumberText.h"
#include "core/types/UGeometry.h"
#include "imaging/filters/ParamFile.h"
#include "pipeline/processing/CFilter.h"
#include "toolbox/Resources.h"
#include "usb/TransportLocation.h"

#include <algorithm>
#include <cstring>

using fv::filters::GetWordIntel;
using fv::filters::SetWordIntel;

namespace {

// Fields of the driver's ability record.
constexpr size_t kAbilityModel = 12, kAbilityModelBytes = 20;
constexpr size_t kAbilityVersion = 32, kAbilityVersionBytes = 8;
constexpr size_t kAbilityConnection = 40, kAbilityConnectionBytes = 12;
constexpr size_t kAbilityFlatbedWidth = 84;
constexpr size_t kAbilityFlatbedHeight = 86;
constexpr size_t kAbilityBaseResolution = 92;

// Goes into the scan request in place of a resolution of 0.
constexpr uint16_t kUnsetResolution = 67;
constexpr uint16_t kInfraredMasking = 2730;

// A text field of the ability record into a 256-byte C text, cut at its slot.
void CopyAbilityText(const SCANNERABILITYEX& ability, size_t offset, size_t bytes, char* out) {
    // A text may fill its slot to the last byte with no terminator, so the length is bounded by
    // the slot and the terminator is added here. `out` therefore needs at least bytes + 1
    // characters.
    size_t n = strnlen(reinterpret_cast<const char*>(ability.bytes + offset), bytes);
    std::memcpy(out, ability.bytes + offset, n);
    out[n] = 0;
}

bool IsFilmFinalScan(const SScanInfo& info, bool preview) {
    return info.film == 1 && !preview;
}

// Closes the driver and unloads the plug-in on every path, when asked to.
class StTemporaryDriver {
public:
    // With `open` false the object does nothing at either end, so a driver that was already open
    // stays open for its owner.
    explicit StTemporaryDriver(bool open) : mOpened(open) {
        if (mOpened)
            OpenDriver();
    }
    ~StTemporaryDriver() {
        if (mOpened) {
            exec_TerminateDriver();
            unload_library();
        }
    }
    // A copy would close the driver a second time.
    StTemporaryDriver(const StTemporaryDriver&) = delete;
    StTemporaryDriver& operator=(const StTemporaryDriver&) = delete;

private:
    bool mOpened;
};

} // namespace

void MustPass(uint8_t status) {
    if (status != 0 && status != 162)
        Throw_(status);
}

void ReadDataStatus(const tagDataStatus& status, uint32_t& bytesPerLine, uint32_t& lines) {
    // The widest line: the whole glass at the base resolution, six bytes a pixel; the most
    // lines: its whole length at twice the base resolution.
    constexpr uint32_t kMostBytesPerLine = 20416 * 6;
    constexpr uint32_t kMostLines = 28064 * 2;
    bytesPerLine = fv::filters::GetDwordIntel(status.bytes);
    lines = fv::filters::GetDwordIntel(status.bytes + 4);
    // The limits come to 122496 bytes a line and 56128 lines. A line count of 0 passes, a line of
    // 0 bytes does not.
    if (bytesPerLine == 0 || bytesPerLine > kMostBytesPerLine || lines > kMostLines)
        Throw_(kLLDStatusNotReached);
}

void OpenDriver() {
    // A loading failure is raised with the loader's own code. It does not go through MustPass,
    // which would let 162 by.
    const short loaded = load_library();
    if (loaded != 0)
        Throw_(loaded);
    std::string name = CDevScanner::DeviceName();
    MustPass(exec_FindScannerEx(name.data()));
    MustPass(exec_InitializeDriver());
    MustPass(exec_InitializeScanner());
}

std::string CDevScanner::DeviceName() {
    Str255 item{};
    GetIndString(item, Is2ndScanner() ? kDriverFilesList2nd : kDriverFilesList, kTransportItem);
    // The item is a Pascal string: its first byte is the length and the text follows without a
    // terminator.
    std::string name(reinterpret_cast<const char*>(item + 1), item[0]);
    // The name says the transport bundle; where it lies follows the prefix the system runs
    // from (installed, or a build tree), not the place the name was written for.
    const std::string bundle = std::string("/") + fv::usb::kTransportBundleName;
    // The size test comes first because the subtraction in the comparison would wrap for a name
    // shorter than the suffix. A name that does not end in the bundle name is returned as the list
    // gives it.
    if (name.size() > bundle.size() &&
        name.compare(name.size() - bundle.size(), bundle.size(), bundle) == 0)
        name = fv::usb::TransportBundlePath();
    return name;
}

CDevScanner::CDevScanner() = default;

CDevScanner::~CDevScanner() {
    // This body only unloads the plug-in and frees the filter. Finishing a scan and terminating
    // the driver are steps of CloseDriver.
    unload_library();
    DoFilterClose();
}

bool CDevScanner::Find(bool second) {
    // The mode is set before DeviceName runs, because DeviceName picks its list of names by the
    // selected scanner.
    Set2ndDeviceMode(second);
    return ExecuteFindScanner(nullptr, DeviceName().c_str());
}

bool CDevScanner::ExecuteFindScanner(const unsigned char*, const char* name) {
    bool found = false;
    // The failure code starts at 1 and changes only when the driver reports the scanner in use. It
    // is still 1 after a successful find, so it has a meaning only when false was returned.
    mFindFailure = 1;
    if (load_library() == 0) {
        std::string text(name ? name : "");
        const uint8_t status = exec_FindScannerEx(text.data());
        // Stricter than MustPass: a status of 162 does not count as found.
        found = status == 0;
        if (status == kLLDStatusInUse)
            mFindFailure = status;
    }
    // A find leaves the driver closed whatever its outcome; Initialize opens it again for use.
    exec_TerminateDriver();
    unload_library();
    return found;
}

// The driver must be open before the ability record can be read, and the base class is initialised
// last. A failure at any of these steps is both shown to the user and returned, so the caller need
// not show it again.
short CDevScanner::Initialize() {
    try {
        OpenDriver();
        SCANNERABILITYEX ability{};
        MustPass(exec_GetScannerAbilityEx(&ability));
        CopyAbilityText(ability, kAbilityModel, kAbilityModelBytes, mDeviceName);
        // The record holds one base resolution, which serves both directions.
        mBasicXResolution = mBasicYResolution = GetWordIntel(ability.bytes + kAbilityBaseResolution);
        mFlatbedWidth = GetWordIntel(ability.bytes + kAbilityFlatbedWidth);
        mFlatbedHeight = GetWordIntel(ability.bytes + kAbilityFlatbedHeight);
        CopyAbilityText(ability, kAbilityVersion, kAbilityVersionBytes, mDriverInfo1);
        CopyAbilityText(ability, kAbilityConnection, kAbilityConnectionBytes, mDriverInfo2);
        tagTPUParameter mode{};
        // This query is optional: a failing status is not raised and leaves the adapter flag as it
        // was.
        if (exec_GetTPUMode(&mode) == 0)
            mFilmAdapterAvailable = mode.bytes[0] == 1;
        const short threads = CScanner::Initialize();
        if (threads != 0)
            Throw_(threads);
        return 0;
    } catch (const LException& e) {
        ShowMessage(short(e.GetErrorCode()), nullptr, 0, 1);
        return short(e.GetErrorCode());
    } catch (...) {
        // An exception of any other type is reported as a lack of memory.
        ShowMessage(memFullErr, nullptr, 0, 1);
        return memFullErr;
    }
}

void CDevScanner::CloseDriver() {
    // The scan is finished first, because FinishScan may still have to stop it and fetch data
    // through the open driver.
    FinishScan();
    exec_TerminateDriver();
    unload_library();
}

void CDevScanner::GetBasicResolution(short& x, short& y) {
    x = short(mBasicXResolution);
    y = short(mBasicYResolution);
}

void CDevScanner::GetBookScanArea(unsigned long* resolution, TRect<uint32_t>* area) {
    *resolution = mBasicXResolution;
    *area = TRect<uint32_t>(0, 0, mFlatbedWidth, mFlatbedHeight);
}

void CDevScanner::GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) {
    *resolution = mBasicXResolution;
    *area = mFilmArea;
}

// The caller's buffer must hold kAGDataWords 32-bit words. FinishScan fills the values after a
// film preview; until then they are zero.
void CDevScanner::GetUploadAGData(void* data) {
    std::memcpy(data, mUploadAGData, sizeof mUploadAGData);
}

void CDevScanner::GetDownloadAGData(void* data) {
    std::memcpy(data, mDownloadAGData, sizeof mDownloadAGData);
}

void CDevScanner::SetDownloadAGData(void* data) {
    std::memcpy(mDownloadAGData, data, sizeof mDownloadAGData);
}

long CDevScanner::GetBandPixel(bool preview) {
    if (!preview)
        return 1;
    // As many whole rows as fit in 65536 bytes: rows of 5100 bytes give bands of 12. The test for
    // 0 avoids a division by zero before a row size is known.
    return mScanInfo.rowBytes ? long(65536 / mScanInfo.rowBytes) : 1;
}

short CDevScanner::DoTestScanner() {
    return exec_TestScanner(4, 0, 0, 0);
}

short CDevScanner::SetLampOffCount(long minutes) {
    // The driver takes the time as one byte; -1 travels as 0xFF.
    const uint8_t m = minutes == -1 ? 0xFF : uint8_t(minutes & 0xFF);
    short status = exec_TestScanner(32, 0, 1, m);
    // An answer of 0 from the message clears the failure, and the caller then sees success.
    if (status != 0 && ShowMessage(status, nullptr, 0, 1) == 0)
        status = 0;
    return status;
}

short CDevScanner::ResetImageInfo(unsigned long rowBytes, unsigned long lines) {
    short status = CScanner::ResetImageInfo(rowBytes, lines);
    // The filter is opened after the base class has run, because DoFilterOpen reads the row size
    // and dimensions from mScanInfo. Previews and infrared passes go without a filter.
    if (status == 0 && !mPreview && !mScanInfo.infraredPass)
        status = DoFilterOpen();
    return status;
}

short CDevScanner::GetInterfaceMode(EInterfaceMode& mode) {
    try {
        // The driver is opened here only when the plug-in is not loaded, so a query made during a
        // session leaves that session's driver open.
        StTemporaryDriver open(!gLibraryLoaded);
        SCANNERABILITYEX ability{};
        MustPass(exec_GetScannerAbilityEx(&ability));
        // Only a connection text beginning with USB1 gives USB 1.1; every other text, an empty one
        // included, counts as USB 2.0.
        mode = std::memcmp(ability.bytes + kAbilityConnection, "USB1", 4) == 0 ? kInterfaceUSB11
                                                                               : kInterfaceUSB20;
        return 0;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

short CDevScanner::DoForcedCalibration() {
    try {
        StTemporaryDriver open(!gLibraryLoaded);
        DoCalibration();
        return 0;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

short CDevScanner::GetLLDVerName(LStr255* name) {
    Set2ndDeviceMode(false);
    try {
        // Opens and closes the driver without looking at gLibraryLoaded, so on return the plug-in
        // is unloaded even if it was loaded before. Call it only while nobody else uses the
        // driver.
        StTemporaryDriver open(true);
        SCANNERABILITYEX ability{};
        MustPass(exec_GetScannerAbilityEx(&ability));
        char version[kAbilityVersionBytes + 1] = {};
        CopyAbilityText(ability, kAbilityVersion, kAbilityVersionBytes, version);
        Str255 text{};
        LStr255 asText(version);
        // Copying starts one byte before the text, at the length byte, and so carries the whole
        // Pascal string.
        std::memcpy(text, asText.ConstTextPtr() - 1, size_t(asText.Length()) + 1);
        // The version is read as a number and written out again, so the caller gets the number's
        // text and not the slot's own spelling.
        DoubleToStr(StrToDouble(text, 1), text, 2);
        *name = LStr255(static_cast<ConstStringPtr>(text));
        return 0;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

// Selects the first scanner and opens the driver just for this question. A failure at any step,
// such as no scanner being found, answers false.
bool CDevScanner::FAUConnectedMode() {
    Set2ndDeviceMode(false);
    try {
        StTemporaryDriver open(true);
        tagTPUParameter mode{};
        MustPass(exec_GetTPUMode(&mode));
        return mode.bytes[0] == 1;
    } catch (const LException&) {
        return false;
    }
}

void CDevScanner::MakeTPUParam(tagTPUParameter& mode) {
    // Byte 0 comes from the driver and must survive the clearing, so callers fill the record with
    // exec_GetTPUMode before they call this.
    const uint8_t connected = mode.bytes[0];
    std::memset(mode.bytes, 0, 13);
    mode.bytes[0] = connected;
    const bool film = mScanInfo.film != 0;
    mode.bytes[3] = film ? 1 : 0;
    mode.bytes[5] = mScanInfo.film == 1 && mScanInfo.infraredPass ? 1 : 0;
    uint8_t code = 0;
    if (film && mPreview) {
        code = mScanInfo.filmType <= 3 ? 1 : 0;
    } else if (film) {
        // Indexed by film type. A final scan of type 2 gets code 5, while a preview of the same
        // film gets 1; types above 3 get 0 in both cases.
        static constexpr uint8_t kFinalCodes[4] = {1, 0, 5, 4};
        code = mScanInfo.filmType < 4 ? kFinalCodes[mScanInfo.filmType] : 0;
    }
    mode.bytes[8] = code;
}

// `table` must have room for kMaskingEntries values. An infrared film pass gets a fixed table and
// ignores the download masking.
void CDevScanner::MakeMaskParam(unsigned short* table) {
    std::fill(table, table + kMaskingEntries, 0);
    if (mScanInfo.film == 1 && mScanInfo.infraredPass) {
        // These are the first three entries of each group of nine; the other eighteen stay 0.
        for (int i : {0, 1, 2, 9, 10, 11, 18, 19, 20})
            table[i] = kInfraredMasking;
        return;
    }
    // The caller sets the download masking before asking; without one, none is sent.
    if (mDownloadMasking)
        std::copy(mDownloadMasking, mDownloadMasking + kMaskingEntries, table);
}

// Builds the request from mScanInfo: the area is converted to the basic resolution, moved into the
// film area for film, then clipped to the glass or film limits. With a basic resolution of 4800, a
// width of 2550 at 300 becomes 40800.
void CDevScanner::MakeScanParam(SCANPARAMETER& parameters) {
    std::memset(parameters.bytes, 0, sizeof parameters.bytes);
    short bx = 0, by = 0;
    GetBasicResolution(bx, by);
    const bool film = mScanInfo.film == 1;
    const double ax = mScanInfo.xResolution;
    const double ay = mScanInfo.yResolution;
    // Drops the fraction and clamps to 16 bits: 12.9 gives 12, a negative value 0 and 70000 gives
    // 65535. An out-of-range double must not reach the cast, whose result would be undefined.
    auto trunc16 = [](double v) { return uint16_t(v > 0 ? (v < 65535.0 ? uint32_t(v) : 65535u) : 0); };
    uint16_t left = trunc16(ConvertRes_(mScanInfo.left, ax, double(bx)));
    uint16_t top = trunc16(ConvertRes_(mScanInfo.top, ay, double(by)));
    uint16_t width = trunc16(ConvertRes_(mScanInfo.width, ax, double(bx)));
    uint16_t height = trunc16(ConvertRes_(mScanInfo.height, ay, double(by)));
    uint32_t right = mFlatbedWidth;
    uint32_t bottom = mFlatbedHeight;
    if (film) {
        // The requested area counts from the corner of the film area, the driver's from the corner
        // of the glass.
        left = uint16_t(left + mFilmArea.left);
        top = uint16_t(top + mFilmArea.top);
        right = mFilmArea.right;
        bottom = mFilmArea.bottom;
    }
    // An area that starts beyond the limit keeps nothing.
    if (uint32_t(left) + width > right)
        width = left < right ? uint16_t(right - left) : 0;
    // The sum is taken in 32 bits so that it cannot wrap. With a limit of 8000, a top of 5000 and
    // height of 4000 leave 3000, and a top of 9000 leaves 0.
    if (uint32_t(top) + height > bottom)
        height = top < bottom ? uint16_t(bottom - top) : 0;

    uint8_t* b = parameters.bytes;
    SetWordIntel(b + 0, mScanInfo.xResolution ? uint16_t(mScanInfo.xResolution) : kUnsetResolution);
    SetWordIntel(b + 2, mScanInfo.yResolution ? uint16_t(mScanInfo.yResolution) : kUnsetResolution);
    SetWordIntel(b + 4, left);
    SetWordIntel(b + 6, top);
    SetWordIntel(b + 8, width);
    SetWordIntel(b + 10, height);
    // Scan classes 0, 1 and 2 are sent as 0, 2 and 4; a class beyond these is sent as 0.
    static constexpr uint8_t kColorCodes[3] = {0, 2, 4};
    b[16] = mScanInfo.scanClass < 3 ? kColorCodes[mScanInfo.scanClass] : 0;
    b[17] = film ? 2 : 0;
    b[18] = mScanInfo.scanBits;
    b[19] = 1;
    b[22] = 1;
    b[23] = 0xFF;
    b[25] = 2;
    b[30] = mScanInfo.threshold;
    const bool filmFinal = IsFilmFinalScan(mScanInfo, mPreview);
    // In a final film scan with calibration before every scan switched on, the infrared pass sends
    // 1 here and 0 in the next byte; the other pass sends 0 and 1.
    b[31] = mCalibrateEveryScan == 0 || (filmFinal && mScanInfo.infraredPass) ? 1 : 0;
    b[32] = filmFinal && !mScanInfo.infraredPass ? 1 : 0;
    b[33] = mSpareRequestByte;
    b[34] = GetDeviceType(kDeviceTypeScanOption) != 0 && mOptionByte == 1 ? 1 : 0;
}

// A mode other than the two tested leaves *kind untouched, so the caller must set it beforehand. A
// value of -1 stands for none and is sent as 0.
void CDevScanner::GetDoCalibPram(ECalibMode mode, unsigned short* target, unsigned short* kind,
                                 unsigned short* third, long value) {
    if (mScanInfo.film == 1)
        *target = mScanInfo.infraredPass ? 2 : 1;
    else
        *target = 0;
    if (mode == kCalibAllClasses)
        *kind = 2;
    else if (mode == kCalibResolutionClass)
        *kind = 3;
    *third = value == -1 ? 0 : uint16_t(value);
}

void CDevScanner::GetPreScanDPI(unsigned long& resolution, signed char thumbnail,
                                unsigned char capped) {
    // -1 leaves the choice to the device, which takes the thumbnail resolution only for film in
    // thumbnail mode.
    if (thumbnail == -1)
        thumbnail = mScanInfo.film == 1 && mThumbnailMode ? 1 : 0;
    if (thumbnail) {
        resolution = 300;
        return;
    }
    if (mScanInfo.film == 1 && resolution <= 300) {
        resolution = 300;
        return;
    }
    if (capped) {
        // Capped requests round down to a step: 400 gives 300, 200 gives 150 and 100 gives 75.
        resolution = resolution > 300 ? 300 : resolution > 150 ? 150 : 75;
        return;
    }
    // Uncapped requests round up to a step but stop at 600: 100 gives 150, 200 gives 300 and 1200
    // gives 600.
    resolution = resolution > 300 ? 600 : resolution > 150 ? 300 : resolution > 75 ? 150 : 75;
}

void CDevScanner::GetActualResolution(const SScanParam& request, unsigned long& x,
                                      unsigned long& y, bool preview) {
    // A negative request becomes 0 before the cast to an unsigned type, and a fraction is dropped.
    const unsigned long requested = request.xResolution > 0 ? (unsigned long)(request.xResolution) : 0;
    const bool descreen = mScanInfo.film == 0 && request.outputClass != 0 && request.descreen != 0;
    // A dustRemoval of 3 means off. Output class 0 rules out both this and descreening.
    const bool dera = request.outputClass != 0 && request.dustRemoval != 3;
    GetRealScanRes(mScanInfo.film, preview, requested, descreen, dera, x, y);
}

// Works out the size the scan will really have by building the request and converting its width
// and height back, so the clipping and rounding of MakeScanParam show in the answer.
void CDevScanner::GetScanInfo(SScanInfo* info) {
    short bx = 0, by = 0;
    GetBasicResolution(bx, by);
    SCANPARAMETER parameters{};
    MakeScanParam(parameters);
    const uint16_t w = ConvertRes_<uint16_t>(GetWordIntel(parameters.bytes + 8), uint16_t(bx),
                                             uint16_t(mScanInfo.xResolution));
    const uint16_t h = ConvertRes_<uint16_t>(GetWordIntel(parameters.bytes + 10), uint16_t(by),
                                             uint16_t(mScanInfo.yResolution));
    ResetImageInfo(RowBytesFor(mScanInfo.scanClass, mScanInfo.scanBits, w), h);
    // ResetImageInfo may have opened a band filter, which is not wanted for a mere question. Any
    // filter in use goes too, so do not call this between the bands of a scan.
    DoFilterClose();
    CScanner::GetScanInfo(info);
}
