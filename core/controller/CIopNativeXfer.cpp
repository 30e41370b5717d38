// The native and file transfers, on top of the memory transfer: one call runs a whole memory
// transfer into a private strip buffer and hands the strips to an image exporter. The file
// transfer writes a PICT where the host's file record says; the native transfer writes a TIFF
// into the temporary image file, reads it back into a handle of the source manager's memory
// and gives the host that handle (what hosts on Linux read from a native transfer).
#include "core/controller/CIop.h"

#include "classlib/LException.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/export/CPictExporter.h"
#include "pipeline/export/CTiffExporter.h"
#include "pipeline/processing/CBandFile.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Timer.h"
#include "twain/DSMEntryPoints.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// The temporary image file of a native transfer, in the folder for temporary files.
constexpr const char kImageTempName[] = "~FVImage.tmp";
// A busy temporary file is tried again every second, for ten seconds at most.
constexpr UInt32 kBusyRetryTicks = 60;
constexpr UInt32 kBusyGiveUpTicks = 600;

struct SPtrDisposer {
    void operator()(char* block) const { kDisposePtr(block); }
};
using StStripBuffer = std::unique_ptr<char, SPtrDisposer>;

// The temporary image file's specification, whether it exists or not; false without a
// folder for temporary files.
bool ImageTempSpec(FSSpec& spec) {
    short vRefNum = 0;
    long dirID = 0;
    if (kFindTempFolder(&vRefNum, &dirID) != noErr)
        return false;
    Str255 name;
    name[0] = uint8_t(sizeof kImageTempName - 1);
    std::memcpy(name + 1, kImageTempName, sizeof kImageTempName - 1);
    const OSErr err = FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
    return err == noErr || err == fnfErr;
}

// Stops an image the transfer left under way when an exception leaves it.
class StImageInProgress {
public:
    explicit StImageInProgress(std::function<void()> abandon) : mAbandon(std::move(abandon)) {}
    ~StImageInProgress() {
        if (mAbandon)
            mAbandon();
    }
    void Release() { mAbandon = nullptr; }
    StImageInProgress(const StImageInProgress&) = delete;
    StImageInProgress& operator=(const StImageInProgress&) = delete;

private:
    std::function<void()> mAbandon;
};

} // namespace

TW_UINT16 CIop::ExportImage(CImageExporter& exporter, const FSSpec& target,
                            const TW_IMAGEINFO& info) {
    TW_SETUPMEMXFER setup{};
    SetupMemXfer(&setup);
    StStripBuffer buffer;
    uint32_t size = 0;
    for (const uint32_t wanted : {setup.Preferred, setup.MaxBufSize, setup.MinBufSize}) {
        if (wanted == 0 || wanted > uint32_t(INT32_MAX))
            continue;
        buffer.reset(kNewPtr(long(wanted)));
        if (buffer) {
            size = wanted;
            break;
        }
    }
    if (!buffer)
        Throw_(memFullErr);

    exporter.Create(target, info, uint16_t(CCapMgr::GetCapValue(ICAP_PIXELFLAVOR, kAsStored)));
    StImageInProgress inProgress([this] { AbandonImage(); });

    const uint32_t width = uint32_t(info.ImageWidth);
    const uint32_t rowBytes = uint32_t((uint64_t(info.BitsPerPixel) * width + 7) / 8);
    uint32_t rowsTaken = 0;
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory.Flags = TWMF_DSOWNS | TWMF_POINTER;
    xfer.Memory.Length = size;
    xfer.Memory.TheMem = buffer.get();
    TW_UINT16 result = TWRC_SUCCESS;
    do {
        result = ImageMemXfer(&xfer);
        if (xfer.Rows == 0)
            continue;
        // The exporter takes whole rows in order: a tile of a turned image served straight
        // from the line buffer would be written as rows it is not.
        short err = noErr;
        if (xfer.Columns != width || xfer.BytesPerRow != rowBytes || xfer.XOffset != 0 ||
            xfer.YOffset != rowsTaken)
            err = paramErr;
        else
            err = exporter.PutData(reinterpret_cast<unsigned char*>(buffer.get()), xfer.Rows);
        if (err != noErr) {
            // The image can no longer be written whole: the scan stops and the exporter,
            // destroyed unfinished, removes what it wrote.
            AbandonImage();
            inProgress.Release();
            Throw_(err);
        }
        rowsTaken += xfer.Rows;
    } while (result == TWRC_SUCCESS);
    inProgress.Release();

    exporter.Terminate();
    return result;
}

TW_UINT16 CIop::ExportImageFile(const FSSpec& target, TW_UINT16 format) {
    TW_IMAGEINFO info{};
    if (const TW_UINT16 result = GetImageInfo(&info); result != TWRC_SUCCESS)
        return result;
    if (format == TWFF_TIFF) {
        CTiffExporter exporter;
        return ExportImage(exporter, target, info);
    }
    // A picture holds at most 8 bits a sample.
    if (info.BitsPerSample[0] > 8)
        return TWRC_FAILURE;
    if (format != TWFF_PICT)
        Throw_(err_NilPointer);
    CPictExporter exporter;
    return ExportImage(exporter, target, info);
}

TW_UINT16 CIop::ImageFileXfer(TW_SETUPFILEXFER2* setup) {
    if (!setup || !setup->FileName)
        Throw_(paramErr);
    FSSpec target{};
    const OSErr err = FSMakeFSSpec(setup->VRefNum, int32_t(setup->parID),
                                   static_cast<const unsigned char*>(setup->FileName), &target);
    if (err != noErr && err != fnfErr)
        Throw_(err);
    return ExportImageFile(target, setup->Format);
}

TW_UINT16 CIop::ImageFileXfer(const std::string& path, TW_UINT16 format) {
    FSSpec target{};
    const OSErr err = fv::files::PathToSpec(path, target);
    if (err != noErr && err != fnfErr)
        Throw_(err);
    return ExportImageFile(target, format);
}

TW_UINT16 CIop::ImageNativeXfer(TW_HANDLE* image) {
    if (!image)
        Throw_(paramErr);
    DelImagePctTmpFile();
    // Whatever way the transfer ends, the temporary file goes with it.
    struct StTempFile {
        CIop* iop;
        ~StTempFile() { iop->DelImagePctTmpFile(); }
    } tempFile{this};

    FSSpec target{};
    if (!ImageTempSpec(target))
        return TWRC_FAILURE;
    TW_IMAGEINFO info{};
    if (const TW_UINT16 result = GetImageInfo(&info); result != TWRC_SUCCESS)
        return result;
    TW_UINT16 result = TWRC_FAILURE;
    {
        CTiffExporter exporter;
        result = ExportImage(exporter, target, info);
    }
    if (result != TWRC_XFERDONE)
        return result;

    // The file, read back whole into a handle the host frees with the source manager.
    std::string path;
    if (fv::files::SpecToPath(target, path) != noErr)
        return TWRC_FAILURE;
    CBandFile file;
    uint64_t length = 0;
    if (file.Open(fv::files::ParentPath(path), fv::files::LeafName(path)) != noErr ||
        file.GetSize(length) != noErr || length == 0 || length > UINT32_MAX)
        return TWRC_FAILURE;
    TW_HANDLE handle = fv::twain::DSM_MemAllocate(TW_UINT32(length));
    if (!handle)
        return TWRC_FAILURE;
    bool read = false;
    {
        fv::twain::StHandleLock lock(handle);
        read = lock.Data() && file.ReadAt(0, lock.Data(), length) == noErr;
    }
    file.Close();
    if (!read) {
        fv::twain::DSM_MemFree(handle);
        return TWRC_FAILURE;
    }
    *image = handle;
    return result;
}

void CIop::DelImagePctTmpFile() {
    FSSpec spec{};
    if (!ImageTempSpec(spec))
        return;
    std::string path;
    if (fv::files::SpecToPath(spec, path) != noErr)
        return;
    const UInt32 giveUp = TickCount() + kBusyGiveUpTicks;
    // Only a file of ours goes: a link or another user's file under the name is left alone
    // (the transfer's exclusive creation then refuses to write there).
    while (CheckReplaceable(path) == noErr) {
        const OSErr err = FSpDelete(&spec);
        if (err != fBsyErr)
            return;
        if (TickCount() >= giveUp) {
            // Still open somewhere after ten seconds: the user hears of it, nothing hangs.
            ShowMessage(fBsyErr, nullptr, 0, 0);
            return;
        }
        Delay(kBusyRetryTicks, nullptr);
    }
}
