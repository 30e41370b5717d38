/*
 * Writes, creates and reads the film exposure file, handled in memory as one buffer with fixed
 * offsets for the record, the three tables and the optional image copy. WriteAGFile fills that
 * buffer completely before the stored file is replaced. ReadAGFile loads the file and leaves the
 * checks to ParseAGFile, which fills the outputs only when all of them have passed. A file that
 * fails them is set aside, while a missing or empty one is just reported.
 */
#include "ui/main/settings/AGDataFile.h"

#include "core/support/ReplaceFile.h"
#include "core/types/BigEndian.h"
#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The image copy is a flattened preview area; a file past this is not read into memory.
constexpr uint64_t kAGFileLimit = uint64_t(1) << 31;

void PutTable(uint8_t* p, const uint16_t* table) {
    for (size_t i = 0; i < kAGGammaEntries; ++i)
        be::Put16(p + 2 * i, table[i]);
}

void GetTable(const uint8_t* p, uint16_t* table) {
    for (size_t i = 0; i < kAGGammaEntries; ++i)
        table[i] = be::Get16(p + 2 * i);
}

// A first-gamma table as the system makes one: the exposure library's curve rises with the
// input for a positive and falls for a negative, and a reset table is the rising identity;
// either way it never turns back. Random or damaged bytes turn back at once.
bool IsMonotonicTable(const uint8_t* p) {
    int direction = 0;
    uint16_t previous = be::Get16(p);
    for (size_t i = 1; i < kAGGammaEntries; ++i) {
        const uint16_t value = be::Get16(p + 2 * i);
        // Equal neighbours give step 0 and leave the direction open, so flat stretches are
        // accepted. The values 5, 5, 7, 6 rise at 7 and are refused at 6.
        const int step = value > previous ? 1 : value < previous ? -1 : 0;
        if (step != 0) {
            if (direction != 0 && step != direction)
                return false;
            direction = step;
        }
        previous = value;
    }
    return true;
}

bool IsFilmImage(const CImage& image) {
    return image.GetImageClass() == kImageClassFilm || image.GetImageClass() == kImageClassFilmZoom;
}

} // namespace

OSErr WriteAGFile(const std::string& path, const SAGData& record, const SFirstGamma& tables,
                  CImage* copy) {
    if (!tables.red || !tables.green || !tables.blue)
        return paramErr;
    std::vector<uint8_t> file(kAGImageCopyOffset);
    for (size_t i = 0; i < kAGDataWords; ++i)
        be::Put32(file.data() + 4 * i, record[i]);
    PutTable(file.data() + kAGDataSize, tables.red);
    PutTable(file.data() + kAGDataSize + kAGGammaTableSize, tables.green);
    PutTable(file.data() + kAGDataSize + 2 * kAGGammaTableSize, tables.blue);
    if (copy) {
        // The first call, without a buffer, returns the size needed or a negative error; the
        // second fills the space and returns 0 on success. Either error returns before the stored
        // file is touched.
        const long size = copy->Flatten(nullptr, 0);
        if (size < 0)
            return OSErr(size);
        file.resize(kAGImageCopyOffset + size_t(size));
        if (const long err = copy->Flatten(file.data() + kAGImageCopyOffset, (unsigned long)size))
            return OSErr(err);
    }
    if (const int error = fv::files::ReplaceFileWhole(path, file))
        return ErrnoToOSErr(error);
    return noErr;
}

OSErr TouchAGFile(const std::string& path) {
    // O_EXCL makes the test and the creation one step, so an existing file is never opened or
    // changed. That case comes back as EEXIST and counts as success.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return noErr;
    }
    return errno == EEXIST ? OSErr(noErr) : ErrnoToOSErr(errno);
}

OSErr ParseAGFile(const uint8_t* bytes, size_t size, SAGData* record, const SFirstGammaOut* tables,
                  std::unique_ptr<CImage>* copyOut) {
    if (size < kAGImageCopyOffset)
        return eofErr;
    // All three tables are checked even if the caller wants none of them, so the verdict on a file
    // doesn't depend on what is asked for.
    for (size_t t = 0; t < 3; ++t)
        if (!IsMonotonicTable(bytes + kAGDataSize + t * kAGGammaTableSize))
            return paramErr;
    std::unique_ptr<CImage> copy;
    if (copyOut && size > kAGImageCopyOffset) {
        OSErr refused = noErr;
        copy.reset(CImage::UnflattenImage(bytes + kAGImageCopyOffset, size - kAGImageCopyOffset,
                                          &refused));
        if (!copy)
            return refused != noErr ? refused : OSErr(paramErr);
        // A readable copy of another image class is dropped without an error: the record and
        // tables are still delivered, with a null copy.
        if (!IsFilmImage(*copy))
            copy.reset();
    }
    // No error can be returned from here on, so the outputs are filled together or not at all.
    if (record)
        for (size_t i = 0; i < kAGDataWords; ++i)
            (*record)[i] = be::Get32(bytes + 4 * i);
    if (tables) {
        uint16_t* out[] = {tables->red, tables->green, tables->blue};
        for (size_t t = 0; t < 3; ++t)
            if (out[t])
                GetTable(bytes + kAGDataSize + t * kAGGammaTableSize, out[t]);
    }
    if (copyOut)
        *copyOut = std::move(copy);
    return noErr;
}

OSErr ReadAGFile(const std::string& path, SAGData* record, const SFirstGammaOut* tables,
                 std::unique_ptr<CImage>* copyOut) {
    // The record is cleared first, so after any failure the caller finds zeros in it and not older
    // values. The tables and the copy keep what they held.
    if (record)
        record->fill(0);
    std::vector<uint8_t> file;
    if (const int error = fv::files::ReadFileWhole(path, kAGFileLimit, file))
        return error == ENOENT ? OSErr(fnfErr) : ErrnoToOSErr(error);
    // Made by saving a non-film image: nothing stored yet, and nothing damaged.
    if (file.empty())
        return eofErr;
    const OSErr err = ParseAGFile(file.data(), file.size(), record, tables, copyOut);
    if (err != noErr)
        fv::files::SetAsideDamaged(path);
    return err;
}
