// The multi-photo mode's temporary files, its scans through the controller's memory transfer,
// and the capabilities of each scan and of each delivered photo.
//
// The two files have fixed names in the folder for temporary files, which the user may have
// chosen: they are created exclusively, without following a link, readable by the owner only
// (CBandFile), and removed at the end of every run, also after an error or a cancel.
#include "core/messages/MessageCodes.h"
#include "core/support/StringLists.h"
#include "core/types/GammaTable.h"
#include "ui/simple/CMultiMode.h"

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/controller/GammaInfo.h"
#include "core/messages/ShowMessage.h"
#include "core/params/CParamDB.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/tpm.h"
#include "core/types/UGeometry.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/CBandFile.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/Files.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "ui/simple/multi/MultiCaps.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

using namespace multicaps;

namespace {

constexpr short kXferDone = 6;            // TWRC_XFERDONE

// Returns 0 and fills folder, or returns the error code of the lookup that failed, so callers can
// test the result directly.
short TempFolderPath(std::string& folder) {
    short vRefNum = 0;
    long dirID = 0;
    if (short err = kFindTempFolder(&vRefNum, &dirID))
        return err;
    // A directory ID of 0 names no particular folder, so the system disk's temporary folder is
    // taken instead.
    if (dirID == 0)
        return fv::folders::FindFolderPath(kOnSystemDisk, kTemporaryFolderType, false, folder);
    return fv::files::PathForDirID(int32_t(dirID), folder);
}

// Both names come from one string list in the resources, so the creating, reopening and removing
// calls agree on the name.
std::string FileName(EMultiFileType type) {
    Str255 name;
    // The result is a Pascal string whose first byte is its length; clearing that byte first gives
    // an empty name if the lookup writes nothing.
    name[0] = 0;
    GetIndString(name, kSettingsFilesList,
                 type == kMultiScanFile ? kMultiScanItem : kMultiCorrectedItem);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// MemError may report no error even though an allocation gave null. memFullErr then takes its
// place, so a caller that returns this value can't signal success by mistake.
short NoMemory() {
    const OSErr err = MemError();
    return err != noErr ? err : short(memFullErr);
}

uint32_t ChannelsOf(EColorMode mode) {
    return IsColorMode(mode) ? 3 : 1;
}

} // namespace

// Rows are packed without padding, and the file sizes, the transfer blocks and the reads all rely
// on this same figure. A width of 10 gives (10 + 7) / 8 = 2 bytes in black and white, and 10 * 3 *
// 2 = 60 bytes in 16-bit colour.
uint32_t CMultiMode::RowBytes(EColorMode mode, uint32_t width) {
    if (mode == kBlackWhiteMode)
        return (width + 7) / 8;
    return width * ChannelsOf(mode) * (Is16bitMode(mode) ? 2 : 1);
}

// ---- Files -----------------------------------------------------------------------------------

short CMultiMode::MultiCreateFile(EMultiFileType type, bool create) {
    // Index 0 is the scan and 1 the corrected image, in mFiles as well as in mCreated; the other
    // file methods use the same mapping.
    const int i = type == kMultiScanFile ? 0 : 1;
    std::string folder;
    if (short err = TempFolderPath(folder))
        return err;
    if (create) {
        // Creation is exclusive, so our own file from an earlier run has to go first or its name
        // would still be taken.
        MultiDeleteFile(type, true);
        mFiles[i] = std::make_unique<CBandFile>();
        const OSErr err = mFiles[i]->Create(folder, FileName(type));
        if (err != noErr) {
            mFiles[i].reset();
            return err;
        }
        // Set only after a successful creation. This flag, not the open file object, later permits
        // reopening and removing by name.
        mCreated[i] = true;
        return 0;
    }
    // Only a file that this object created is opened; a file of the same name from elsewhere is
    // reported as not found.
    if (!mCreated[i])
        return fnfErr;
    // A file that is still open is rewound rather than opened again, so in both cases reading
    // begins at the first row.
    if (mFiles[i] && mFiles[i]->IsOpen())
        return mFiles[i]->Rewind();
    mFiles[i] = std::make_unique<CBandFile>();
    const OSErr err = mFiles[i]->Open(folder, FileName(type));
    if (err != noErr)
        mFiles[i].reset();
    return err;
}

// With remove false the file is only closed and mCreated stays set, so MultiCreateFile(type,
// false) can open it again. With remove true the file is deleted and both the object and the flag
// are cleared.
void CMultiMode::MultiDeleteFile(EMultiFileType type, bool remove) {
    const int i = type == kMultiScanFile ? 0 : 1;
    if (!remove) {
        if (mFiles[i])
            mFiles[i]->Close();
        return;
    }
    if (mCreated[i]) {
        // Reopened only to remove it while the name still leads to our file.
        if (!mFiles[i] || !mFiles[i]->IsOpen()) {
            std::string folder;
            if (TempFolderPath(folder) == 0) {
                mFiles[i] = std::make_unique<CBandFile>();
                if (mFiles[i]->Open(folder, FileName(type)) != noErr)
                    mFiles[i].reset();
            }
        }
        if (mFiles[i])
            mFiles[i]->Delete();
    }
    mFiles[i].reset();
    mCreated[i] = false;
}

bool CMultiMode::IsFileCreated(EMultiFileType type) const {
    return mCreated[type == kMultiScanFile ? 0 : 1];
}

std::string CMultiMode::FilePath(EMultiFileType type) const {
    std::string folder;
    if (TempFolderPath(folder) != 0)
        return {};
    return folder + "/" + FileName(type);
}

// The file must have been opened through MultiCreateFile; otherwise the answer is -1 and nothing
// is written. Writes follow each other from the current position.
short CMultiMode::MultiWriteFile(EMultiFileType type, uint64_t bytes, const void* buffer) {
    CBandFile* file = mFiles[type == kMultiScanFile ? 0 : 1].get();
    if (!file || !file->IsOpen())
        return -1;
    return file->Write(buffer, bytes);
}

// Reads count * size bytes, multiplied in 64 bits, from the current position, so successive calls
// walk through the image row by row.
short CMultiMode::MultiReadFile(EMultiFileType type, uint64_t count, uint64_t size, void* buffer) {
    CBandFile* file = mFiles[type == kMultiScanFile ? 0 : 1].get();
    if (!file || !file->IsOpen())
        return -1;
    return file->Read(buffer, count * size);
}

short CMultiMode::MultiRewindFile(EMultiFileType type) {
    CBandFile* file = mFiles[type == kMultiScanFile ? 0 : 1].get();
    if (!file || !file->IsOpen())
        return -1;
    return file->Rewind();
}

// Loads a whole temporary file into a new image buffer. The size comes from the stored width and
// height, so these must still describe the file's content. The file is closed afterwards but kept,
// and the buffer stays with the object even if the read fails.
short CMultiMode::GetFileImage(EMultiFileType type) {
    const bool scan = type == kMultiScanFile;
    const uint32_t width = scan ? mScanWidth : mCorrectedWidth;
    const uint32_t height = scan ? mScanHeight : mCorrectedHeight;
    const uint64_t rowBytes = RowBytes(GetScanColorMode(), width);
    const uint64_t bytes = rowBytes * height;
    // The old image is given up before the new block is requested, so that two large images need
    // not fit in memory together.
    ReplaceImageBuffer(nullptr);
    // An image without pixels, or one whose size does not fit the long that kNewPtr takes, is
    // refused before the cast could change the number.
    if (bytes == 0 || bytes > uint64_t(LONG_MAX))
        return kNoImageMemory;
    auto* block = reinterpret_cast<unsigned char*>(kNewPtr(long(bytes)));
    if (!block)
        return kNoImageMemory;
    ReplaceImageBuffer(block);
    short err = MultiCreateFile(type, false);
    if (err == 0)
        err = MultiReadFile(type, height, rowBytes, block);
    MultiDeleteFile(type, false);
    return err;
}

// OpenFileImage, ReadFileImage and DeleteFileImage choose the file by mCorrected at each call, so
// that flag must not change between opening, reading and closing one image.
short CMultiMode::OpenFileImage() {
    return MultiCreateFile(mCorrected ? kMultiCorrectedFile : kMultiScanFile, false);
}

short CMultiMode::ReadFileImage(uint32_t lines, uint32_t rowBytes, unsigned char* buffer) {
    return MultiReadFile(mCorrected ? kMultiCorrectedFile : kMultiScanFile, lines, rowBytes,
                         buffer);
}

void CMultiMode::DeleteFileImage(bool remove) {
    MultiDeleteFile(mCorrected ? kMultiCorrectedFile : kMultiScanFile, remove);
}

// The result is true in every case; the information is in the flags. During a scan bit 0 is added
// and the other bits are kept, otherwise the whole byte is cleared.
bool CMultiMode::IsImageProcessing(unsigned char* flags) const {
    if (!flags)
        return true;
    if (IsScanning())
        *flags |= 1;
    else
        *flags = 0;
    return true;
}

// ---- Scan flow and colour mode ---------------------------------------------------------------

const SScanFlow* CMultiMode::SetMultiScanFlow(bool preview) const {
    // Builds the key for the scan flow table from the current capabilities. The result may be
    // null, which the callers handle with their own fallback.
    SFlowHeader header{};
    // For a preview, kind stays 0 from this initialisation and the colour setting is not
    // consulted.
    if (!preview) {
        const uint32_t kind = Cap(kCapColorSetting);
        header.kind = kind == 1 ? 7 : kind == 2 ? 10 : 9;
    }
    header.film = Cap(ICAP_LIGHTPATH) == 1 ? 1 : 0;
    switch (Cap(kCapColorMode)) {
    case 0:
        header.colorMode = kFlowBlackWhite;
        break;
    case 1:
        header.colorMode = kFlowGray8;
        break;
    case 2:
        header.colorMode = kFlowGray16;
        break;
    case 5:
        header.colorMode = kFlowColor48;
        break;
    // Modes without a case of their own, 3 and 4 among them, are handled as 24-bit colour.
    default:
        header.colorMode = kFlowColor24;
        break;
    }
    // An existing flow is changed to the new key; only without one is the row looked up through
    // the static Get.
    CScanFlow* flow = CScanFlow::GetScanFlow();
    if (!flow)
        return CScanFlow::Get(header);
    return flow->Change(header);
}

// The mode in which the device delivers its rows, which may differ from the mode requested in
// kCapColorMode. Row sizes of both files are computed from it, so writing and reading must see the
// same flow row.
EColorMode CMultiMode::GetScanColorMode() const {
    const SScanFlow* row = SetMultiScanFlow(false);
    // Without a flow row the requested mode is the best answer there is.
    if (!row)
        return EColorMode(Cap(kCapColorMode));
    switch (row->deviceFormat) {
    case 0:
        return kColor8Mode;
    case 1:
        return kColor16Mode;
    case 2:
        return kGray8Mode;
    case 3:
        return kGray16Mode;
    default:
        return kBlackWhiteMode;
    }
}

// Returns a new image that the caller owns, or null if anything throws. Formats 0 and 1 have three
// channels, formats 1 and 3 have 16 bits; so 1 gives 3 x 16, 2 gives 1 x 8, and a missing row
// counts as format 0.
CImage* CMultiMode::CreateNewImage(const Rect& bounds, long resolution, long rotation) {
    try {
        const SScanFlow* row = SetMultiScanFlow(false);
        const uint32_t format = row ? row->deviceFormat : 0;
        const long bits = (format == 1 || format == 3) ? 16 : 8;
        const long channels = (format == 0 || format == 1) ? 3 : 1;
        return new CImage(bounds, resolution, bits, channels, rotation, EImageClass(0), 0);
    } catch (...) {
        return nullptr;
    }
}

// ---- Scans -----------------------------------------------------------------------------------

short CMultiMode::DoMultiScan() {
    // Has to come first: while scanning, this call works out mScanWidth and mScanHeight, on which
    // the row size and the loop below depend.
    short result = SetScanCapability();
    if (result != 0)
        return result;
    CIop* iop = CIop::GetIop();
    if (!iop)
        return paramErr;
    const EColorMode mode = GetScanColorMode();
    const uint32_t rowBytes = RowBytes(mode, mScanWidth);
    uint32_t remaining = mScanHeight;
    // An empty scan area gives a row size of 0, which must not reach the division below.
    if (rowBytes == 0)
        return paramErr;
    // Each block holds whole rows within 64 KB. At 2000 colour pixels a row takes 6000 bytes, so
    // 65536 / 6000 = 10 rows and 60000 bytes; a row longer than 65536 bytes would give 0 and is
    // raised to 1.
    const uint32_t blockLines = std::max<uint32_t>(1, 65536 / rowBytes);
    const uint64_t blockBytes = uint64_t(blockLines) * rowBytes;
    auto* block = reinterpret_cast<unsigned char*>(kNewPtr(long(blockBytes)));
    if (!block)
        return NoMemory();
    // The object takes the block over at once; the call with nullptr after the loop releases it on
    // the success path and after a caught error alike.
    ReplaceImageBuffer(block);

    try {
        TW_IMAGEMEMXFER xfer{};
        ThrowIfError_(MultiCreateFile(kMultiScanFile, true));
        // The scanner may read the whole area into its spool before the first row comes (a
        // large area at a high resolution takes minutes): while it still reads lines from the
        // device or moves its progress on, the scan is alive.
        auto lastRows = std::chrono::steady_clock::now();
        // Without a scanner the pair stays at zero, so only delivered rows count as a sign of
        // life.
        auto progress = [this] {
            return mScanner
                       ? std::make_pair(mScanner->GetLinesRead(), mScanner->GetStartPercentVal())
                       : std::make_pair(0ul, 0ul);
        };
        auto lastProgress = progress();
        while (remaining > 0) {
            // The transfer writes its results into this record, so it is cleared and filled again
            // for every strip.
            xfer = TW_IMAGEMEMXFER{};
            // Tells the source that the memory is the caller's and is passed as a plain pointer,
            // not as a handle.
            xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            xfer.Memory.Length = TW_UINT32(blockBytes);
            xfer.Memory.TheMem = block;
            TW_UINT16 answer = iop->ImageMemXfer(&xfer);
            // The code for a finished transfer is a success too. It is remembered in done and
            // turned into 0, so that any other value but 0 can be thrown as an error.
            const bool done = answer == kXferDone;
            if (done)
                answer = 0;
            if (answer != 0)
                Throw_(short(answer));
            // Copied into a local because std::min takes references, and a reference must not be
            // bound to a field of a packed record.
            const uint32_t given = xfer.Rows; // the record is packed
            // Rows beyond the expected height are dropped: with 4 remaining and 10 given, 4 are
            // written and the loop ends. It also keeps the unsigned remaining from wrapping below
            // 0.
            const uint32_t rows = std::min(given, remaining);
            ThrowIfError_(MultiWriteFile(kMultiScanFile, uint64_t(rows) * rowBytes, block));
            remaining -= rows;
            // Strips without rows are normal while the scanner warms up, but a transfer that
            // stops giving rows, or ends before all of them, would keep this loop waiting
            // for ever.
            const auto now = std::chrono::steady_clock::now();
            const auto nowProgress = progress();
            if (rows != 0 || nowProgress != lastProgress)
                lastRows = now;
            lastProgress = nowProgress;
            // A finished transfer is an error only while rows are missing. Otherwise the limit
            // counts from the last strip with rows or the last progress, not from the start of the
            // scan.
            if (remaining > 0 && (done || now - lastRows > mStallLimit))
                Throw_(kGeneralErr);
        }
    } catch (const LException& e) {
        // The error becomes the return value, and the cleanup below still runs. The progress
        // window closes before a message can appear.
        result = short(e.GetErrorCode());
        iop->CloseProgressWindow();
        // A cancel came from the user and needs no message, but its code is still returned.
        if (result != TWRC_CANCEL)
            ShowMessage(result, nullptr, false, true);
    }
    if (mScanner)
        mScanner->FinishScan();
    ReplaceImageBuffer(nullptr);
    // Only closed, not removed: the rows just written are read back later through GetFileImage or
    // OpenFileImage.
    MultiDeleteFile(kMultiScanFile, false);
    return result;
}

short CMultiMode::SetScanCapability() {
    // A capability that refuses its value fails the scan or the photo, never the host's call.
    try {
        return SetScanCapabilities();
    } catch (const LException& e) {
        // An exception that carries code 0 is turned into paramErr, since 0 would tell the caller
        // that all went well.
        return short(e.GetErrorCode() != 0 ? e.GetErrorCode() : paramErr);
    } catch (...) {
        return paramErr;
    }
}

// Runs in two situations, told apart by IsScanning: before the scan of the glass, and before the
// delivery of each photo. Errors come back as a code or as an LException, which SetScanCapability
// turns into a code.
short CMultiMode::SetScanCapabilities() {
    TRect<uint32_t> area;
    unsigned char gamma = 0;
    // Must precede the rest, because while scanning it also computes mXResolution and
    // mYResolution, which are written to the capabilities next.
    if (short err = SetImageCaps(&area, &gamma))
        return err;
    // The scan may run at different resolutions in x and y, as the device supports them; a
    // delivered photo has the requested resolution in both directions.
    if (IsScanning()) {
        SetCapFix32(ICAP_XRESOLUTION, float(mXResolution));
        SetCapFix32(ICAP_YRESOLUTION, float(mYResolution));
    } else {
        SetCapFix32(ICAP_XRESOLUTION, float(mRequestedResolution));
        SetCapFix32(ICAP_YRESOLUTION, float(mRequestedResolution));
    }
    SetCapDouble(kCapOutputTop, double(area.top));
    SetCapDouble(kCapOutputLeft, double(area.left));
    SetCapDouble(kCapOutputBottom, double(area.bottom));
    SetCapDouble(kCapOutputRight, double(area.right));

    // During the scan the device's format counts, during delivery the mode that was asked for, so
    // the pixel type and depth match the rows of that step.
    const uint32_t mode = IsScanning() ? uint32_t(GetScanColorMode()) : Cap(kCapColorMode);
    uint32_t pixelType = TWPT_RGB, depth = 8;
    switch (mode) {
    case 0:
        pixelType = TWPT_BW, depth = 1;
        break;
    case 1:
        pixelType = TWPT_GRAY, depth = 8;
        break;
    case 2:
        pixelType = TWPT_GRAY, depth = 16;
        break;
    case 5:
        pixelType = TWPT_RGB, depth = 16;
        break;
    default:
        break;
    }
    SetCap(ICAP_PIXELTYPE, pixelType);
    SetCap(ICAP_BITDEPTH, depth);
    // A threshold left over from other settings is replaced by the default value of the
    // capability.
    SetCapInteger(ICAP_THRESHOLD, CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));

    if (gamma) {
        GammaInfo info;
        short err = MakeMultiGammaInfo(info, false);
        if (err == 0)
            if (CIop* iop = CIop::GetIop())
                err = iop->SetDownloadGammaAndMasking(info);
        return err;
    }
    return 0;
}

// Sets the image capabilities and, if area is given, computes the area in pixels. Either pointer
// may be null. While scanning it also updates the scan's resolution and size, so it is more than a
// query.
short CMultiMode::SetImageCaps(TRect<uint32_t>* area, unsigned char* gamma) {
    try {
        if (gamma)
            *gamma = 1;
        SetCap(ICAP_ORIENTATION, 0);
        SetCap(kCapMirror, 0);
        SetCap(kCapNegaPosi, 0);
        // Applies only to run kind 0 with the user interface on; in the other runs these four
        // capabilities keep the values they already have.
        if (mRunKind == 0 && !IsUIOff()) {
            const uint32_t descreen = Cap(kCapMultiPhotoDescreen) != 0 ? 1 : 0;
            // Descreening and sharpening exclude each other here: a choice other than 0 gives
            // descreen 1 and unsharp 0, a choice of 0 gives descreen 0 and unsharp 1.
            SetCap(kCapDescreen, descreen);
            SetCap(kCapUnsharp, descreen ? 0 : 1);
            SetCap(kCapDustRemoval, 3);
            SetCap(kCapGrain, 0);
        }
        SetCap(kCapFading, 0);
        SetCap(kCapBacklight, 0);
        SetCapFix32(ICAP_XSCALING, 1.0f);
        SetCap(kCapScale, 100);
        SetCap(kCapFixedResolution, 0);

        // Marks the document type as not yet determined. GetStadGamma may supply it, and only if
        // it did not is GetDocType asked below.
        unsigned short type = 0xFFFF;
        const uint32_t mode = IsScanning() ? uint32_t(GetScanColorMode()) : Cap(kCapColorMode);
        const uint32_t kind = Cap(kCapColorSetting);
        // Automatic tone applies to delivered photos only, not to the scan of the glass, and not
        // in mode 0 or with colour setting 1 or 2. The flag set here later selects the tables in
        // MakeMultiGammaInfo.
        if (!IsScanning() && mode != 0 && kind != 1 && kind != 2) {
            SetCap(kCapAutoToneApplied, 1);
            ThrowIfError_(GetStadGamma(&type));
        } else {
            SetCap(kCapAutoToneApplied, 0);
        }

        // The value 3 counts as no dust removal, and dust removal is considered only with light
        // path 0.
        const bool dust = Cap(kCapDustRemoval) != 3 && Cap(ICAP_LIGHTPATH) == 0;
        const bool unsharp = (Cap(kCapUnsharp) & 0xFF) != 0;
        if (IsTransferImage() && mode != 0 && (dust || unsharp)) {
            if (type == 0xFFFF)
                ThrowIfError_(GetDocType(&type));
            if (mScanner && mScanner->GetScanThread()) {
                mScanner->GetScanThread()->SetDocmenType(type);
                mScanner->GetScanThread()->SetUSMRmsFlag(mCorrected != 0);
            }
        }

        if (area) {
            if (!IsScanning()) {
                // A photo covers its whole corrected image, so the rectangle starts at 0, 0 and is
                // only converted from the scan's resolution to the requested one.
                const TRect<uint32_t> picture(0, 0, mCorrectedWidth, mCorrectedHeight);
                GetContrastBounds(short(mXResolution), short(mYResolution), picture,
                                  short(mRequestedResolution), short(mRequestedResolution), *area);
            } else {
                // The order matters: the area is expressed in mXResolution and mYResolution, which
                // this call has just determined.
                GetMultiScanRes(mXResolution, mYResolution, mRequestedResolution);
                GetMultiScanArea(*area, &mScanWidth, &mScanHeight);
            }
        }
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
    return 0;
}

// Finds the resolution to deliver and the resolutions at which the device really scans. The latter
// depend on whether descreening and dust removal are possible at the requested value.
void CMultiMode::GetMultiScanRes(uint32_t& x, uint32_t& y, uint32_t& requested) {
    const bool wizard = mRunKind == 0 && !IsUIOff();
    requested = wizard ? GetMultiWizardResolution() : GetMultiCropResolution(nullptr);
    // With any other light path than 0 the scan runs at the requested resolution in both
    // directions, and the capabilities keep that value.
    if (Cap(ICAP_LIGHTPATH) != 0) {
        SetCapFix32(ICAP_XRESOLUTION, float(requested));
        SetCapFix32(ICAP_YRESOLUTION, float(requested));
        x = y = requested;
        return;
    }
    const uint32_t choice =
        (mRunKind == 1 || IsUIOff()) ? Cap(kCapDescreen) : Cap(kCapMultiPhotoDescreen);
    // Descreening is left out in mode 0, whatever was chosen.
    const bool descreen = Cap(kCapColorMode) != 0 && choice != 0;
    const bool dust = Cap(kCapDustRemoval) != 3;
    const uint32_t current = CapAsInteger(ICAP_XRESOLUTION);
    const uint32_t currentY = CapAsInteger(ICAP_YRESOLUTION);
    // The requested resolution is put into the capabilities only while the validity checks run;
    // the former x and y values are written back afterwards.
    if (current != requested) {
        SetCapFix32(ICAP_XRESOLUTION, float(requested));
        SetCapFix32(ICAP_YRESOLUTION, float(requested));
    }
    // These starting values remain the answer if there is no controller to ask.
    unsigned long rx = requested, ry = requested;
    if (CIop* iop = CIop::GetIop()) {
        const bool validDescreen = iop->IsValidDescreen(descreen ? 1 : 0, 0);
        const bool validDust = iop->IsValidRemoveDust(dust ? 1 : 0, descreen ? 1 : 0, 0, 0);
        CScanner::GetRealScanRes(0, false, requested, validDescreen, validDust, rx, ry);
    }
    if (current != requested) {
        SetCapFix32(ICAP_XRESOLUTION, float(current));
        SetCapFix32(ICAP_YRESOLUTION, float(currentY));
    }
    x = uint32_t(rx);
    y = uint32_t(ry);
}

// Gives the scan area in pixels of the scan resolution, and its size if wanted. Run kind 0 takes
// the whole glass, the others only the part around the frames in mAreas.
void CMultiMode::GetMultiScanArea(TRect<uint32_t>& area, uint32_t* width, uint32_t* height) {
    unsigned long resolution = 75;
    TRect<uint32_t> glass;
    if (mScanner)
        mScanner->GetBookScanArea(&resolution, &glass);
    const short glassRes = short(resolution);
    if (mRunKind == 0) {
        GetContrastBounds(glassRes, glassRes, glass, short(mXResolution), short(mYResolution),
                          area);
    } else {
        // The rectangle around every frame, with a margin of 6 pixels at 75 dpi, on the glass.
        TRect<int32_t> all;
        for (ArrayIndexT i = 1; i <= ArrayIndexT(mAreas.GetCount()); ++i) {
            const TRect<double>& r = mAreas[i].rect;
            const TRect<int32_t> box(int32_t(r.left), int32_t(r.top), int32_t(r.right),
                                     int32_t(r.bottom));
            // The first frame replaces the initial rectangle instead of being united with it, so
            // the glass corner is not drawn in by an empty rectangle.
            all = i == 1 ? box : all.UnionRect(box);
        }
        // The margin is converted to the resolution of the frames: 6 pixels at 75 dpi are 24 at
        // 300 dpi.
        const int32_t grow = int32_t(ConvertRes_(6.0, 75.0, double(mAreaResolution)));
        all.top -= grow, all.left -= grow, all.bottom += grow, all.right += grow;
        TRect<uint32_t> onGlass;
        // The glass is brought to the resolution of the frames first, so that both can be compared
        // in the same pixels.
        GetContrastBounds(glassRes, glassRes, glass, short(mAreaResolution),
                          short(mAreaResolution), onGlass);
        // Works in 64-bit signed numbers, because the margin can push an edge below 0: a left edge
        // of 10 less 24 is -14 and becomes the left edge of the glass. std::max keeps the upper
        // bound from falling below the lower one, which std::clamp requires.
        auto clamp = [](int32_t v, uint32_t lo, uint32_t hi) {
            return uint32_t(std::clamp<int64_t>(v, int64_t(lo), int64_t(std::max(lo, hi))));
        };
        const TRect<uint32_t> clipped(clamp(all.left, onGlass.left, onGlass.right),
                                      clamp(all.top, onGlass.top, onGlass.bottom),
                                      clamp(all.right, onGlass.left, onGlass.right),
                                      clamp(all.bottom, onGlass.top, onGlass.bottom));
        GetContrastBounds(short(mAreaResolution), short(mAreaResolution), clipped,
                          short(mXResolution), short(mYResolution), area);
    }
    // The edges are unsigned, so an inverted rectangle has to give 0 rather than a huge
    // difference. DoMultiScan then meets a row size of 0 and returns paramErr.
    if (width)
        *width = area.right > area.left ? area.right - area.left : 0;
    if (height)
        *height = area.bottom > area.top ? area.bottom - area.top : 0;
}

uint32_t CMultiMode::GetMultiCropResolution(CImage*) const {
    return CapAsInteger(ICAP_XRESOLUTION);
}

uint32_t CMultiMode::GetMultiWizardResolution() const {
    return Cap(kCapMultiPhotoResolution);
}

// Returns a new table from kNewPtr that the caller must dispose of, or null without memory. It is
// linear for a preview, and also when the database has no tone block for the current light path
// and tone kind.
uint16_t* CMultiMode::GetDefaultUserGamma(bool preview) {
    auto* table = reinterpret_cast<uint16_t*>(kNewPtr(long(kGammaEntries * sizeof(uint16_t))));
    if (!table)
        return nullptr;
    MakeLinearCurve(table, kGammaEntries);
    if (!preview) {
        const SPDBHeader header{0, uint16_t(Cap(ICAP_LIGHTPATH)), Cap(kToneKind), 0, 0x10000};
        const void* block = CParamDB::GetDB() ? CParamDB::GetDB()->GetData(header) : nullptr;
        // The same table serves as input and as output, so the linear curve made above is replaced
        // in place.
        if (block)
            UImage::GetDefaultToneCurve(table, table, table, block);
    }
    return table;
}

// Fills info with pointers, not copies: the tables belong to mUserGamma, mStadTables or the
// parameter database. The user table is freed by the next call that builds one, so info must not
// be used beyond that.
short CMultiMode::MakeMultiGammaInfo(GammaInfo& info, bool preview) {
    info = GammaInfo{};
    const SScanFlow* row = SetMultiScanFlow(preview);
    if (!preview && row && (row->secondGamma == 4 || row->softGamma != 0)) {
        kDisposePtr(reinterpret_cast<char*>(mUserGamma));
        // On failure mUserGamma is null here, so the table freed just before is not left behind as
        // a dangling pointer.
        mUserGamma = GetDefaultUserGamma(false);
        if (!mUserGamma)
            return NoMemory();
        for (uint16_t*& user : info.userGamma)
            user = mUserGamma;
    }
    const bool color = IsColorMode(EColorMode(Cap(kCapColorMode)));
    // mStadTables holds the tables one after another, kGammaEntries values each. Colour uses
    // offsets 0, 1 and 2 times that count; a single-channel mode uses only the first table, placed
    // at index 1.
    if (Cap(kCapAutoToneApplied) != 0 && !preview && mStadTables) {
        if (color) {
            for (int c = 0; c < 3; ++c)
                info.tableGamma[c] = mStadTables + size_t(c) * kGammaEntries;
        } else {
            info.tableGamma[1] = mStadTables;
        }
    } else {
        const SPDBHeader header{0, uint16_t(Cap(ICAP_LIGHTPATH)), color ? 2u : 1u,
                                uint8_t(Cap(kToneKind)), 8};
        auto* block = static_cast<uint16_t*>(
            CParamDB::GetDB() ? const_cast<void*>(CParamDB::GetDB()->GetData(header)) : nullptr);
        // For colour the database block is three tables in a row; otherwise all three entries
        // share one table. Without a block all of them are null.
        for (int c = 0; c < 3; ++c)
            info.tableGamma[c] = block && color ? block + size_t(c) * kGammaEntries : block;
    }
    if (CIop* iop = CIop::GetIop())
        iop->GetUIOffMonitorGamma(info.monitorGamma);
    if (mScanner) {
        if (Cap(kCapFading) == 0)
            mScanner->SetGercC(nullptr);
        mScanner->SetGercG(EGercG(Cap(kCapGrain)));
        // The backlight correction is kept off for the scan of the glass and follows its
        // capability only for a delivered photo.
        mScanner->SetLuFex(IsScanning() ? kBackLightOff : EBackLight(Cap(kCapBacklight)));
    }
    return 0;
}

// Tells the scanner the scan's resolution, the size of the corrected photo and the resolution to
// deliver; without a transfer in progress nothing is changed.
void CMultiMode::ResetScanSize() {
    if (IsTransferImage() && mScanner)
        mScanner->SetMultiScanParam(mXResolution, mYResolution, mCorrectedWidth,
                                    mCorrectedHeight, mRequestedResolution);
}

void CMultiMode::DoScanInitialize(unsigned char* flag) {
    if (IsScanning())
        MultiCreateProgress();
    else
        ResetScanSize();
    // The flag is the reverse of IsScanning: 0 for the scan of the glass, 1 for a photo to be
    // delivered.
    if (flag)
        *flag = IsScanning() ? 0 : 1;
}

// The parameter must point to a CIop::SScanParamAttach. Its record may be null, in which case only
// the actual resolutions are cleared.
void CMultiMode::MultiGetPrevParam(void* param) {
    auto* attach = static_cast<CIop::SScanParamAttach*>(param);
    if (!attach)
        return;
    if (auto* record = static_cast<SScanParam*>(attach->record)) {
        record->rotation = 0;
        record->mirror = 0;
        record->descreen = 0;
        record->unsharp = 0;
        record->colorSetting = 0;
        record->threshold = 128;
    }
    attach->xActual = 0;
    attach->yActual = 0;
}

void CMultiMode::MultiGetScanParam(void* param) {
    auto* attach = static_cast<CIop::SScanParamAttach*>(param);
    if (!attach)
        return;
    // The record is changed only for the scan of the glass; for a delivered photo its settings
    // stay as they are, and only the resolutions below are filled in.
    if (auto* record = static_cast<SScanParam*>(attach->record); record && IsScanning()) {
        record->descreen = 0;
        record->unsharp = 0;
        record->dustRemoval = 3;
        record->threshold = uint16_t(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
        // These two fields are taken over from other fields of the same record, so colorVariant
        // and spare must be filled in before this call.
        record->negative = record->colorVariant;
        record->calibrateEveryScan = record->spare;
    }
    attach->xActual = mXResolution;
    attach->yActual = mYResolution;
}
