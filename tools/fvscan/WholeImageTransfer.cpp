/*
 * Takes one announced image from the source in a single call, decodes it, checks it against the
 * announcement and writes the output file. The native way gets the bytes in memory; the file way
 * has the source write a picture into a temporary folder, which is read back and removed before
 * the output is written. Both end in a DecodedImage, so the shape check, the end of the transfer
 * and the row writing are shared. Failures leave as ScanError.
 */
#include "WholeImageTransfer.h"

#include "CancelSignal.h"
#include "ExitStatus.h"
#include "ImageWriter.h"
#include "OutputFile.h"
#include "PictReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fv::scan {

namespace {

// FileXfer refuses a path over 255 characters or outside printable ASCII, so this name and the
// folder's stay short: under /tmp the full path is 4 + 14 + 10 = 28 characters.
constexpr char kPictureName[] = "image.pct";
// A picture holds at most four bytes a pixel and its records; anything longer is not ours.
constexpr uint64_t kPictureSlack = 1u << 20;

// A folder of fvscan's own, readable by its owner alone, removed with what it holds.
class PrivateFolder {
public:
    PrivateFolder() {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp needs the six X at the end and writes the
        // chosen name over them, so the string must be writable and holds the real path
        // afterwards.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fvscan-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw ScanError(ExitCode::kWriteError, "cannot make a temporary folder for the "
                                                   "picture: " +
                                                       std::string(std::strerror(errno)));
        mPath = pattern;
    }
    // Whatever the source left in it goes too (the picture's type travels in a sidecar file
    // beside it); the folder is fvscan's alone, so nothing in it belongs to anyone else.
    ~PrivateFolder() {
        if (DIR* dir = ::opendir(mPath.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    ::unlinkat(::dirfd(dir), name.c_str(), 0);
            }
            ::closedir(dir);
        }
        ::rmdir(mPath.c_str());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    std::string File() const { return mPath + "/" + kPictureName; }

private:
    std::string mPath;
};

// Reads the picture file the source wrote, refusing a link or anything too long to be it.
std::vector<uint8_t> ReadPictureFile(const std::string& path, uint64_t limit) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. The type and size
    // are then checked on the open descriptor, so they belong to the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw ScanError(ExitCode::kTransferError, "the source wrote no picture file");
    struct stat st {};
    std::vector<uint8_t> bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limit;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            // A read may return less than asked, so done advances by what came. Zero before the
            // full size means the file has shrunk and fails like an error; only an interrupted
            // read is tried again.
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += size_t(n);
        }
    }
    ::close(fd);
    if (!ok)
        throw ScanError(ExitCode::kTransferError, "the source's picture file cannot be read");
    return bytes;
}

// A cancel has left the session in its transferring state, so the transfer is ended before the
// throw. For other results the condition is fetched first, to go into the message.
[[noreturn]] void TransferFailed(TwainSession& session, TW_UINT16 result, const char* what) {
    if (result == TWRC_CANCEL) {
        session.EndTransfer();
        throw ScanError(ExitCode::kCancelled, "cancelled at the scanner");
    }
    const TW_UINT16 condition = session.SourceCondition();
    throw ScanError(ExitCode::kTransferError, std::string("the ") + what +
                                                  " transfer failed (condition " +
                                                  std::to_string(condition) + ")");
}

void Write(const DecodedImage& image, const ScanOptions& options,
           const ScanEnvironment& environment, const std::vector<uint8_t>& profile) {
    OutputFile file(options.output, environment.writeLimit);
    std::unique_ptr<ImageWriter> writer = MakeImageWriter(options.format, file, image.shape, profile);
    for (uint32_t y = 0; y < image.shape.length; ++y)
        writer->WriteRow(&image.pixels[size_t(y * image.shape.rowBytes)]);
    writer->Finish();
    // Commit comes last, so an exception from a row or from Finish leaves the file uncommitted.
    file.Commit();
}

void CheckSameShape(const ImageShape& got, const ImageShape& announced) {
    if (got.width != announced.width || got.length != announced.length ||
        got.samplesPerPixel != announced.samplesPerPixel ||
        got.bitsPerSample != announced.bitsPerSample)
        throw ScanError(ExitCode::kTransferError,
                        "the source's image is not the one it announced (" +
                            std::to_string(got.width) + " x " + std::to_string(got.length) +
                            " for " + std::to_string(announced.width) + " x " +
                            std::to_string(announced.length) + ")");
}

} // namespace

DecodedImage ReadPictureImage(const uint8_t* data, size_t size, const ImageShape& shape) {
    fv::pict::PictReadOptions options;
    options.fileHeader = true;
    options.maxPixels = size_t(shape.width) * shape.length;
    fv::pict::PictPicture picture;
    std::string error;
    if (!fv::pict::ReadPict(data, size, options, picture, error))
        throw ScanError(ExitCode::kTransferError, "the source's picture is unusable: " + error);
    if (picture.frame.Width() != int32_t(shape.width) ||
        picture.frame.Height() != int32_t(shape.length))
        throw ScanError(ExitCode::kTransferError, "the source's picture is not the size of the "
                                                  "image it announced");
    DecodedImage image;
    image.shape = shape;
    image.pixels.assign(size_t(shape.rowBytes * shape.length), 0);
    for (uint32_t y = 0; y < shape.length; ++y) {
        uint8_t* row = &image.pixels[size_t(y * shape.rowBytes)];
        for (uint32_t x = 0; x < shape.width; ++x) {
            // The pixel is packed as 0xRRGGBB: 0x804020 gives 0x80, 0x40 and 0x20. An image of one
            // sample uses the red byte alone.
            const uint32_t rgb = picture.At(int32_t(x), int32_t(y));
            const auto red = uint8_t(rgb >> 16);
            if (shape.samplesPerPixel == 3) {
                row[3 * x] = red;
                row[3 * x + 1] = uint8_t(rgb >> 8);
                row[3 * x + 2] = uint8_t(rgb);
            } else if (shape.bitsPerSample == 8) {
                row[x] = red;
            } else if (red >= 0x80) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                // Black needs no write, because the rows start as zeros.
                row[x / 8] = uint8_t(row[x / 8] | 0x80 >> (x % 8)); // one is white
            }
        }
    }
    return image;
}

void TransferWholeImage(TwainSession& session, const ScanOptions& options,
                        const ScanEnvironment& environment, ProgressBar& bar) {
    const ImageShape announced = ShapeFromImageInfo(session.ImageInfo());
    // The image comes in one call, so a cancel request is looked at here, before it starts, and
    // not again in this function.
    if (CancelRequested()) {
        session.CancelTransfer();
        throw ScanError(ExitCode::kCancelled, "cancelled");
    }
    DecodedImage image;
    if (options.transfer == TransferMode::kNative) {
        std::vector<uint8_t> bytes;
        const TW_UINT16 result = session.NativeXfer(bytes);
        if (result != TWRC_XFERDONE)
            TransferFailed(session, result, "native");
        image = ReadNativeImage(bytes.data(), bytes.size());
        image.shape.xResolution = announced.xResolution;
        image.shape.yResolution = announced.yResolution;
    } else {
        if (announced.bitsPerSample > 8)
            throw ScanError(ExitCode::kSettingRefused,
                            "a picture holds at most 8 bits a sample: use another --transfer");
        // Lives to the end of this branch, past the reading of the file, and is removed on a throw
        // as well.
        const PrivateFolder folder;
        const TW_UINT16 result = session.FileXfer(folder.File());
        if (result != TWRC_XFERDONE)
            TransferFailed(session, result, "file");
        // For 8-bit grey, 1000 x 1000 with 1000-byte rows, the limit is 4,000,000 + 32,000 +
        // 1,048,576 = 5,080,576 bytes.
        const std::vector<uint8_t> bytes =
            ReadPictureFile(folder.File(), announced.rowBytes * announced.length * 4 +
                                               uint64_t(announced.width) * 32 + kPictureSlack);
        image = ReadPictureImage(bytes.data(), bytes.size(), announced);
    }
    // This matters for the native image, which brings its own shape. A picture was given the
    // announced shape, and its size was already compared in ReadPictureImage.
    CheckSameShape(image.shape, announced);
    session.EndTransfer();
    Write(image, options, environment, session.Profile());
    bar.Complete();
}

} // namespace fv::scan
