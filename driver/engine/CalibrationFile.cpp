/*
 * Converts a calibration between its parts in memory and a fixed byte layout, and keeps the bytes
 * in one file per letter. The write, read and remove calls turn a letter into a path only after
 * CalibrationFolder has accepted the folder. Writing stores the bytes as given, while reading ends
 * in DecodeCalibration, so the values are checked on the way in from the disk and not on the way
 * out.
 */
#include "driver/engine/CalibrationFile.h"

#include "toolbox/FileNodes.h"
#include "toolbox/Folders.h"
#include "toolbox/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::driver {

namespace {

constexpr char kFilePrefix[] = "QVR7731";
constexpr char kFileSuffix[] = ".shd";

// Letters by engine and resolution: 75 dpi, 150 to 600 dpi, 1200 dpi, any other.
struct LetterRow {
    char at75, upTo600, at1200, other;
};
// Indexed by the CalibrationEngine value, so the rows must stay in the order of that enum. Film
// has two letters for four columns: its 75 dpi and 300 dpi calibrations share the letter N, and
// the later one replaces the earlier.
constexpr LetterRow kLetters[] = {
    {'G', 'A', 'B', 'C'}, // flatbed
    {'N', 'N', 'M', 'M'}, // film
    {'H', 'D', 'E', 'F'}, // infrared
};

struct LetterCount {
    char letter;
    int32_t pixels;
};
constexpr LetterCount kPixelCounts[] = {
    {'A', 5376},  {'D', 5376},  {'G', 5376},  {'H', 5376},  {'N', 5376},
    {'B', 10752}, {'E', 10752}, {'C', 21504}, {'F', 21504}, {'M', 21504},
};

constexpr size_t kGainAt = 0;
constexpr size_t kOffsetAt = 3;
constexpr size_t kWhiteAt = 9;
// 9 + 129024 = 129033; the dark planes then end at 258057, the size of the file.
constexpr size_t kDarkAt = kWhiteAt + kCalibrationPlaneBytes;
constexpr size_t kEntries = 3 * CShadingData::kPlaneEntries;
// The chip's shading gain is target x 2^21 in 32 bits: a larger target overflows it.
constexpr uint16_t kLargestTarget = 2047;
constexpr int16_t kLargestOffset = 255;

uint16_t GetLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutPlanes(uint8_t* out, const uint16_t* planes) {
    for (size_t i = 0; i < kEntries; ++i)
        PutLe16(out + 2 * i, planes[i]);
}

void GetPlanes(const uint8_t* in, std::vector<uint16_t>& planes) {
    planes.resize(kEntries);
    for (size_t i = 0; i < kEntries; ++i)
        planes[i] = GetLe16(in + 2 * i);
}

// Reads exactly `size` bytes; false at an error or an early end.
bool ReadAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        // A read may deliver less than asked, so the loop goes on with what is left until nothing
        // is.
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string FilePath(const std::string& folder, char letter) {
    return files::JoinPath(folder, CalibrationFileName(letter));
}

} // namespace

char CalibrationLetter(CalibrationEngine engine, int resolution) {
    const LetterRow& row = kLetters[size_t(engine)];
    switch (resolution) {
    case 75:
        return row.at75;
    case 150:
    case 300:
    case 600:
        return row.upTo600;
    case 1200:
        return row.at1200;
    default:
        return row.other;
    }
}

int32_t CalibrationPixelCount(char letter) {
    for (const LetterCount& c : kPixelCounts) {
        if (c.letter == letter)
            return c.pixels;
    }
    return 0;
}

std::string CalibrationFileName(char letter) {
    return std::string(kFilePrefix) + letter + kFileSuffix;
}

std::vector<uint8_t> EncodeCalibration(const uint8_t gain[3], const int16_t offset[3],
                                       const uint16_t* white, const uint16_t* dark) {
    std::vector<uint8_t> bytes(kCalibrationFileBytes);
    for (int c = 0; c < 3; ++c) {
        bytes[kGainAt + size_t(c)] = gain[c];
        // The cast keeps the bit pattern of the signed code, and DecodeCalibration casts it back.
        PutLe16(&bytes[kOffsetAt + 2 * size_t(c)], uint16_t(offset[c]));
    }
    PutPlanes(&bytes[kWhiteAt], white);
    PutPlanes(&bytes[kDarkAt], dark);
    return bytes;
}

bool DecodeCalibration(std::span<const uint8_t> bytes, CalibrationRecord& record) {
    if (bytes.size() != kCalibrationFileBytes)
        return false;
    for (int c = 0; c < 3; ++c) {
        record.gain[c] = bytes[kGainAt + size_t(c)];
        // Stored codes from 32768 up turn negative here, 0xFFFF into -1 for example, which is why
        // the check has a lower bound as well.
        record.offset[c] = int16_t(GetLe16(&bytes[kOffsetAt + 2 * size_t(c)]));
        if (record.offset[c] < 0 || record.offset[c] > kLargestOffset)
            return false;
    }
    GetPlanes(&bytes[kWhiteAt], record.white);
    GetPlanes(&bytes[kDarkAt], record.dark);
    for (int c = 0; c < 3; ++c) {
        // For G this is entry 21504 + 21503 = 43007 of the white planes.
        const uint16_t target =
            record.white[size_t(c) * CShadingData::kPlaneEntries + CShadingData::kTargetEntry];
        // A target of 2047 gives 2047 x 2^21 = 4292870144, which still fits 32 bits; 2048 would
        // give exactly 2^32.
        if (target == 0 || target > kLargestTarget)
            return false;
    }
    return true;
}

bool CalibrationFolder(bool create, std::string& folder) {
    std::string config;
    if (folders::FindFolderPath(kOnSystemDisk, kPreferencesFolderType, create, config) != noErr)
        return false;
    folder = files::JoinPath(config, kCalibrationFolderName);
    // lstat looks at the name itself, so a link that leads nowhere does not count as a missing
    // folder and goes on to the checks below. A folder that is simply missing gives false without
    // a report.
    struct stat st;
    // A missing folder holds no files to read.
    if (!create && ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT)
        return false;
    const std::string problem = create ? files::MakeOwnFolder(folder, files::kWritableByOthers)
                                       : files::OwnFolderProblem(folder, files::kWritableByOthers);
    if (!problem.empty()) {
        files::ReportRefused(folder, problem);
        return false;
    }
    return true;
}

bool WriteCalibrationFile(char letter, std::span<const uint8_t> bytes) {
    std::string folder;
    if (!CalibrationFolder(true, folder))
        return false;
    const std::string path = FilePath(folder, letter);
    // The answer is 0 for success and otherwise an errno value, which becomes the reported reason.
    if (const int err = files::ReplaceFileWhole(path, bytes)) {
        files::ReportRefused(path, files::ErrnoReason(err));
        return false;
    }
    return true;
}

bool ReadCalibrationFile(char letter, CalibrationRecord& record) {
    std::string folder;
    if (!CalibrationFolder(false, folder))
        return false;
    // Non-blocking, so that a pipe in the file's place cannot hold the driver up; only a
    // regular file of the right size is read.
    files::StFd fd(
        ::open(FilePath(folder, letter).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor, so it concerns the very file that is read, even if the name
    // is given to another file meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) != kCalibrationFileBytes)
        return false;
    std::vector<uint8_t> bytes(kCalibrationFileBytes);
    // The file can still shrink after the size check; ReadAll then meets the end early and the
    // record stays untouched.
    if (!ReadAll(fd.get(), bytes.data(), bytes.size()))
        return false;
    return DecodeCalibration(bytes, record);
}

// Goes through the same folder checks as reading, so nothing is deleted in a refused folder and a
// missing one is not created. The result of unlink is dropped.
void RemoveCalibrationFile(char letter) {
    std::string folder;
    if (CalibrationFolder(false, folder))
        ::unlink(FilePath(folder, letter).c_str());
}

} // namespace fv::driver
