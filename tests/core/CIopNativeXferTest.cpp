// The native and file transfers of the controller and their triplets, on the test device whose
// rows arrive while the transfer runs: the native handle read back with libtiff, the file's
// picture with the independent PICT reader, each against the image the memory transfer
// delivers for the same settings.
#include "XferTestSupport.h"

#include "core/messages/ShowMessage.h"
#include "tools/fvscan/PictReader.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"
#include "twain/DSMEntryPoints.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace fv::test;
using namespace fv::pict;

namespace {

// libtiff over bytes in memory, read only.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    uint64_t position = 0;

    static tmsize_t Read(thandle_t h, void* data, tmsize_t size) {
        auto* f = static_cast<MemoryFile*>(h);
        const uint64_t left = f->bytes->size() - std::min<uint64_t>(f->position, f->bytes->size());
        const uint64_t n = std::min<uint64_t>(uint64_t(size), left);
        std::memcpy(data, f->bytes->data() + f->position, n);
        f->position += n;
        return tmsize_t(n);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t Seek(thandle_t h, toff_t offset, int whence) {
        auto* f = static_cast<MemoryFile*>(h);
        const uint64_t base =
            whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes->size() : 0;
        f->position = base + offset;
        return f->position;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes->size(); }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

// 16-bit samples stay in this machine's order, as the memory transfer's strips hold them.
struct TiffImage {
    uint16_t samples = 0, bits = 0, photometric = 0, unit = 0;
    float xres = 0, yres = 0;
    Raster raster;
};

// The TIFF in `bytes` as libtiff reads it; false when libtiff refuses it.
bool ReadTiff(const std::vector<uint8_t>& bytes, TiffImage& out) {
    MemoryFile file{&bytes, 0};
    TIFF* tiff = TIFFClientOpen("native", "rm", &file, &MemoryFile::Read, &MemoryFile::Write,
                                &MemoryFile::Seek, &MemoryFile::Close, &MemoryFile::Size,
                                &MemoryFile::Map, &MemoryFile::Unmap);
    if (!tiff)
        return false;
    uint32_t width = 0, length = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &out.photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &out.xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &out.yres);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &out.unit);
    out.raster = Raster(width, length, uint32_t(out.samples) * out.bits);
    bool ok = TIFFScanlineSize(tiff) == tmsize_t(out.raster.rowBytes);
    for (uint32_t y = 0; ok && y < length; ++y)
        ok = TIFFReadScanline(tiff, &out.raster.bytes[size_t(y) * out.raster.rowBytes], y, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

// The colour a viewer shows for a pixel of the image, from the TWAIN meaning of its value.
uint32_t Shown(const Raster& image, uint16_t flavor, uint32_t x, uint32_t y) {
    if (image.bits == 24)
        return uint32_t(image.Get(x, y));
    uint8_t level = image.bits == 1 ? (image.Get(x, y) ? 255 : 0) : uint8_t(image.Get(x, y));
    if (flavor == TWPF_VANILLA)
        level = uint8_t(255 - level);
    return uint32_t(level) * 0x010101;
}

class NativeXferTest : public XferTest {
protected:
    void SetUp() override {
        XferTest::SetUp();
        FeedRowsAfterEveryStrip();
    }
    // The scan thread's rows arrive while the transfer yields; here after every strip.
    void FeedRowsAfterEveryStrip() {
        iop_->AddAttachment(new TestAttachment(10014, [this](void*) {
            iop_->device.Feed(pace_);
            return true;
        }));
    }

    // The image as the memory transfer delivers it for the current settings.
    Raster MemoryImage() {
        TW_IMAGEINFO info{};
        EXPECT_EQ(iop_->GetImageInfo(&info), TWRC_SUCCESS);
        Assembly assembly(info);
        TW_SETUPMEMXFER setup{};
        iop_->SetupMemXfer(&setup);
        std::vector<uint8_t> host(setup.Preferred);
        TW_UINT16 rc = TWRC_SUCCESS;
        for (int strips = 0; rc == TWRC_SUCCESS && strips < 10000; ++strips) {
            TW_IMAGEMEMXFER x{};
            x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            x.Memory.Length = TW_UINT32(host.size());
            x.Memory.TheMem = host.data();
            rc = iop_->ImageMemXfer(&x);
            if (!assembly.Place(Strip(x), host.data()))
                break;
        }
        EXPECT_EQ(rc, TWRC_XFERDONE);
        return assembly.image;
    }

    std::string TempImagePath() const { return TempFolder() + "/~FVImage.tmp"; }
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    static std::vector<uint8_t> HandleBytes(TW_HANDLE handle) {
        fv::twain::StHandleLock lock(handle);
        if (!lock.Data() || lock.Size() == fv::twain::kUnknownBlockSize)
            return {};
        return std::vector<uint8_t>(lock.Data(), lock.Data() + lock.Size());
    }

    // A file record naming `name` (a length-prefixed copy is kept) in the folder of `parID`.
    TW_SETUPFILEXFER2 FileRecord(const std::string& name, TW_UINT32 parID, TW_UINT16 format) {
        name_.assign(1, uint8_t(name.size()));
        name_.insert(name_.end(), name.begin(), name.end());
        TW_SETUPFILEXFER2 setup{};
        setup.FileName = name_.data();
        setup.FileNameType = TWTY_STR64;
        setup.Format = format;
        setup.VRefNum = 0;
        setup.parID = parID;
        return setup;
    }
    bool ReadPicture(const std::string& path, PictPicture& pic) {
        const std::string bytes = ReadFile(path);
        std::string error;
        const bool ok = ReadPict(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 PictReadOptions{}, pic, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    uint32_t pace_ = 5;
    std::vector<uint8_t> name_;
};

struct Format {
    uint32_t colorMode;
    uint16_t flavor;
    uint16_t samples, bits, photometric;
};

} // namespace

TEST_F(NativeXferTest, NativeHandleHoldsTheMemoryTransfersImageAsTiff) {
    const Format formats[] = {
        {0, TWPF_VANILLA, 1, 1, PHOTOMETRIC_MINISWHITE},
        {0, TWPF_CHOCOLATE, 1, 1, PHOTOMETRIC_MINISBLACK},
        {1, TWPF_CHOCOLATE, 1, 8, PHOTOMETRIC_MINISBLACK},
        {2, TWPF_CHOCOLATE, 1, 16, PHOTOMETRIC_MINISBLACK},
        {3, TWPF_CHOCOLATE, 3, 8, PHOTOMETRIC_RGB},
        {5, TWPF_CHOCOLATE, 3, 16, PHOTOMETRIC_RGB},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message() << "mode " << f.colorMode << " flavour " << f.flavor);
        Image(f.colorMode, 37, 21, 0, 300, 200);
        Set(ICAP_PIXELFLAVOR, f.flavor);
        const Raster expected = MemoryImage();

        TW_HANDLE handle = nullptr;
        ASSERT_EQ(iop_->ImageNativeXfer(&handle), TWRC_XFERDONE);
        ASSERT_NE(handle, nullptr);
        TiffImage tiff;
        ASSERT_TRUE(ReadTiff(HandleBytes(handle), tiff));
        fv::twain::DSM_MemFree(handle);
        EXPECT_EQ(tiff.samples, f.samples);
        EXPECT_EQ(tiff.bits, f.bits);
        EXPECT_EQ(tiff.photometric, f.photometric);
        EXPECT_EQ(tiff.unit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(tiff.xres, 300.0f);
        EXPECT_FLOAT_EQ(tiff.yres, 200.0f);
        EXPECT_EQ(tiff.raster, expected);
        EXPECT_FALSE(Exists(TempImagePath()));
        EXPECT_FALSE(iop_->XferRunning());
    }
}

TEST_F(NativeXferTest, NativeCancelOrFailureLeavesNoHandleAndNoFile) {
    Image(3, 30, 40);
    iop_->hostCancelAt = 3;
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(iop_->ImageNativeXfer(&handle), TWRC_CANCEL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(Exists(TempImagePath()));
    EXPECT_FALSE(iop_->XferRunning());

    iop_->hostCancelAt = -1;
    iop_->device.errorAtRead = iop_->device.reads + 2;
    iop_->device.errorCode = ioErr;
    EXPECT_EQ(iop_->ImageNativeXfer(&handle), TWRC_FAILURE);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(Exists(TempImagePath()));

    // A write error (the disk fills) fails the transfer, stops the scan and removes the file.
    iop_->device.errorAtRead = -1;
    {
        ScopedFileSizeLimit limit(600);
        EXPECT_THROW(iop_->ImageNativeXfer(&handle), LException);
    }
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(Exists(TempImagePath()));
    EXPECT_FALSE(iop_->XferRunning());
    EXPECT_FALSE(iop_->device.IsScanMode());
}

TEST_F(NativeXferTest, NativeLeftoverIsReplacedButALinkIsNeverFollowed) {
    Image(1, 16, 8);
    WriteFile(TempImagePath(), "left over by an earlier transfer");
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(iop_->ImageNativeXfer(&handle), TWRC_XFERDONE);
    fv::twain::DSM_MemFree(handle);
    handle = nullptr;
    EXPECT_FALSE(Exists(TempImagePath()));

    const std::string victim = temp_ / "victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), TempImagePath().c_str()), 0);
    EXPECT_THROW(iop_->ImageNativeXfer(&handle), LException);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(iop_->device.scans, 1); // the refused transfer started no scan
}

TEST_F(NativeXferTest, FileTransferWritesThePictureOfTheMemoryTransfersImage) {
    const Format formats[] = {
        {0, TWPF_VANILLA, 1, 1, 0},
        {1, TWPF_CHOCOLATE, 1, 8, 0},
        {3, TWPF_CHOCOLATE, 3, 8, 0},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message() << "mode " << f.colorMode);
        Image(f.colorMode, 37, 21, 0, 300, 200);
        Set(ICAP_PIXELFLAVOR, f.flavor);
        const Raster expected = MemoryImage();
        TW_SETUPFILEXFER2 setup = FileRecord("scan.pct", TW_UINT32(tempDirID_), TWFF_PICT);
        ASSERT_EQ(iop_->ImageFileXfer(&setup), TWRC_XFERDONE);
        PictPicture pic;
        ASSERT_TRUE(ReadPicture(temp_ / "scan.pct", pic));
        ASSERT_EQ(pic.frame.Width(), 37);
        ASSERT_EQ(pic.frame.Height(), 21);
        EXPECT_EQ(pic.hRes, 300);
        EXPECT_EQ(pic.vRes, 200);
        int wrong = 0;
        for (uint32_t y = 0; y < 21; ++y)
            for (uint32_t x = 0; x < 37; ++x)
                wrong += pic.At(int32_t(x), int32_t(y)) != Shown(expected, f.flavor, x, y);
        EXPECT_EQ(wrong, 0);
        std::filesystem::remove(temp_ / "scan.pct");
    }

    // A host with no directory id of its own names the file by its path from the root.
    Image(1, 12, 5);
    std::string colonPath = temp_ / "rooted.pct";
    std::replace(colonPath.begin(), colonPath.end(), '/', ':');
    TW_SETUPFILEXFER2 setup = FileRecord(colonPath, 0, TWFF_PICT);
    ASSERT_EQ(iop_->ImageFileXfer(&setup), TWRC_XFERDONE);
    PictPicture pic;
    ASSERT_TRUE(ReadPicture(temp_ / "rooted.pct", pic));
    EXPECT_EQ(pic.frame.Width(), 12);
}

TEST_F(NativeXferTest, FileTransferRefusalsWriteNothingAndStartNoScan) {
    // More than 8 bits a sample.
    Image(2, 16, 8);
    TW_SETUPFILEXFER2 setup = FileRecord("deep.pct", TW_UINT32(tempDirID_), TWFF_PICT);
    EXPECT_EQ(iop_->ImageFileXfer(&setup), TWRC_FAILURE);
    EXPECT_FALSE(Exists(temp_ / "deep.pct"));
    // A format the source does not write.
    Image(1, 16, 8);
    setup = FileRecord("other.bmp", TW_UINT32(tempDirID_), TWFF_BMP);
    EXPECT_THROW(iop_->ImageFileXfer(&setup), LException);
    EXPECT_FALSE(Exists(temp_ / "other.bmp"));
    // A folder that has gone, and (unless the tests run as root, who writes anywhere) one
    // closed to writing.
    const std::string gone = temp_ / "gone";
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    int32_t goneID = 0;
    ASSERT_EQ(fv::files::DirIDForPath(gone, goneID), noErr);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    setup = FileRecord("scan.pct", TW_UINT32(goneID), TWFF_PICT);
    EXPECT_THROW(iop_->ImageFileXfer(&setup), LException);
    if (::geteuid() != 0) {
        const std::string closed = temp_ / "closed";
        ASSERT_EQ(::mkdir(closed.c_str(), 0500), 0);
        int32_t closedID = 0;
        ASSERT_EQ(fv::files::DirIDForPath(closed, closedID), noErr);
        setup = FileRecord("scan.pct", TW_UINT32(closedID), TWFF_PICT);
        EXPECT_THROW(iop_->ImageFileXfer(&setup), LException);
        EXPECT_FALSE(Exists(closed + "/scan.pct"));
        ::chmod(closed.c_str(), 0700);
    }
    EXPECT_EQ(iop_->device.scans, 0);
    EXPECT_FALSE(iop_->XferRunning());
}

TEST_F(NativeXferTest, FileWriteErrorMidScanFailsAndRemovesThePartialFile) {
    Image(3, 200, 60);
    pace_ = 3;
    TW_SETUPFILEXFER2 setup = FileRecord("full.pct", TW_UINT32(tempDirID_), TWFF_PICT);
    {
        ScopedFileSizeLimit limit(9000);
        EXPECT_THROW(iop_->ImageFileXfer(&setup), LException);
    }
    EXPECT_FALSE(Exists(temp_ / "full.pct"));
    EXPECT_FALSE(iop_->XferRunning());
    EXPECT_FALSE(iop_->device.IsScanMode());
    // The controller is ready for the next image.
    EXPECT_EQ(MemoryImage(), iop_->device.source);
}

TEST_F(NativeXferTest, TilesOfATurnedImageAreNeverWrittenAsRows) {
    // This host takes a turned image in tiles straight from the line buffer (a quarter turn
    // in columns, a half turn in rows from the bottom up), which a file of rows cannot hold:
    // the transfer fails rather than write a wrong picture.
    TW_SETUPFILEXFER2 setup = FileRecord("turned.pct", TW_UINT32(tempDirID_), TWFF_PICT);
    for (uint32_t rotation : {1u, 2u}) {
        SCOPED_TRACE(rotation);
        AsHost("Adobe Systems, Inc.", "Photoshop", "Photoshop");
        FeedRowsAfterEveryStrip();
        Image(1, 24, 16, rotation);
        EXPECT_THROW(iop_->ImageFileXfer(&setup), LException);
        EXPECT_FALSE(Exists(temp_ / "turned.pct"));
        EXPECT_FALSE(iop_->XferRunning());
    }
    // Turned through the band file, whole rows come: the picture is the turned image.
    AsHost("Working Group", "Direct-Connect", "Any Host");
    FeedRowsAfterEveryStrip();
    Image(1, 24, 16, 1);
    ASSERT_EQ(iop_->ImageFileXfer(&setup), TWRC_XFERDONE);
    PictPicture pic;
    ASSERT_TRUE(ReadPicture(temp_ / "turned.pct", pic));
    const Raster turned = Turned(iop_->device.source, 1);
    ASSERT_EQ(pic.frame.Width(), 16);
    ASSERT_EQ(pic.frame.Height(), 24);
    int wrong = 0;
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            wrong += pic.At(int32_t(x), int32_t(y)) != Shown(turned, TWPF_CHOCOLATE, x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(NativeXferTest, BusyTemporaryFileIsTriedForTenSecondsThenTheUserIsTold) {
    // The message's text comes from the framework's resources.
    const char* twain = std::getenv("FV_TWAIN_DIR");
    const std::string resources = std::string(twain ? twain : "") +
                                  "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/"
                                  "Contents/Resources/FVKT101.rsrc";
    FSRef ref{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(resources.c_str()), &ref, nullptr),
              noErr);
    ResFileRefNum framework = kResFileNotOpened;
    ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &framework), noErr);
    UseResFile(framework);
    fv::clock::ScopedSimulatedTime simulated;
    fv::messages::SetAlertsDisplayed(false);
    fv::messages::ResetLastShownCode();
    WriteFile(TempImagePath(), "open elsewhere");
    FSSpec spec{};
    ASSERT_EQ(fv::files::PathToSpec(TempImagePath(), spec), noErr);
    short refNum = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &refNum), noErr);
    const UInt32 start = TickCount();
    iop_->DelImagePctTmpFile();
    const UInt32 waited = TickCount() - start;
    EXPECT_GE(waited, 600u);
    EXPECT_LT(waited, 700u);
    EXPECT_TRUE(Exists(TempImagePath()));
    EXPECT_EQ(fv::messages::LastShownCode(), fBsyErr);
    // Closed, it goes at once.
    FSClose(refNum);
    iop_->DelImagePctTmpFile();
    EXPECT_FALSE(Exists(TempImagePath()));
    fv::messages::SetAlertsDisplayed(std::nullopt);
    CloseResFile(framework);
}

TEST_F(NativeXferTest, TripletsMoveTheStateAndRefuseWhatTheyCannotServe) {
    Image(1, 20, 6);
    // Out of turn.
    for (const ETwainState state : {eTwainState_Enabled, eTwainState_Transferring,
                                    eTwainState_Cancelled}) {
        tpm::SetState(state);
        TW_HANDLE handle = nullptr;
        const TW_UINT16 refused = state == eTwainState_Cancelled ? TWRC_CANCEL : TWRC_FAILURE;
        EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), refused);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        TW_SETUPFILEXFER2 setup = FileRecord("x.pct", TW_UINT32(tempDirID_), TWFF_PICT);
        EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup), refused);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        EXPECT_EQ(tpm::GetState(), state);
    }
    // A standard host names the file with DAT_SETUPFILEXFER and passes no record: the image
    // is written there, as a TIFF file, and the transfer waits for MSG_ENDXFER (state 7).
    tpm::SetState(eTwainState_XferReady);
    const std::string named = temp_ / "standard.tif";
    TW_SETUPFILEXFER standard{};
    std::strncpy(standard.FileName, named.c_str(), sizeof standard.FileName - 1);
    standard.Format = TWFF_TIFF;
    ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &standard), TWRC_SUCCESS);
    EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    EXPECT_EQ(tpm::GetState(), eTwainState_Transferring);
    std::ifstream written(named, std::ios::binary);
    char magic[4] = {};
    written.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), std::string("II*\0", 4)) << "a TIFF file";

    // A native transfer: the handle and the state 7 until MSG_ENDXFER.
    Image(1, 20, 6);
    tpm::SetState(eTwainState_XferReady);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    EXPECT_NE(handle, nullptr);
    fv::twain::DSM_MemFree(handle);
    EXPECT_EQ(tpm::GetState(), eTwainState_Transferring);
    tpm::SetState(eTwainState_XferReady);

    // A file the source cannot write: failure with the condition, state 9, no exception.
    Image(1, 20, 6);
    TW_SETUPFILEXFER2 setup = FileRecord("missing:x.pct", TW_UINT32(tempDirID_), TWFF_PICT);
    EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_FILEWRITEERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_Failed);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);

    // A cancelled one: state 8.
    tpm::SetState(eTwainState_XferReady);
    iop_->hostCancelAt = iop_->cancelChecks + 1;
    handle = nullptr;
    EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_CANCEL);
    EXPECT_EQ(tpm::GetState(), eTwainState_Cancelled);
    EXPECT_EQ(handle, nullptr);
}
