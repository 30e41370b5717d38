#include "core/params/ToneDataFiles.h"

#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/ReplaceFile.h"
#include "core/support/StringLists.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kThresholdFileItem = 3;
constexpr SInt16 kThresholdOverrideItem = 4;
constexpr SInt16 kBinalizeFileItem = 5;
// Only the start of a text file is looked at.
constexpr long kTextLimit = 255;
constexpr long kMissingValue = -1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The value of a line holding one signed decimal number that fits 32 bits; kMissingValue for
// anything else.
long ParseLine(const char* line) {
    while (IsBlank(*line))
        ++line;
    bool negative = *line == '-';
    if (*line == '-' || *line == '+')
        ++line;
    int64_t value = 0;
    const char* digits = line;
    while (*line >= '0' && *line <= '9') {
        value = value * 10 + (*line - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return kMissingValue;
        ++line;
    }
    if (line == digits)
        return kMissingValue;
    while (IsBlank(*line))
        ++line;
    if (*line != '\0')
        return kMissingValue;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return kMissingValue;
    return long(value);
}

// An open data fork, closed at the end of the scope.
class StOpenFork {
public:
    StOpenFork() = default;
    ~StOpenFork() {
        if (mRefNum != 0)
            FSClose(mRefNum);
    }
    StOpenFork(const StOpenFork&) = delete;
    StOpenFork& operator=(const StOpenFork&) = delete;
    // On failure nothing is held: a refused write access names another path's fork.
    OSErr Open(const FSSpec& spec, SInt8 permission) {
        OSErr err = FSpOpenDF(&spec, permission, &mRefNum);
        if (err != noErr)
            mRefNum = 0;
        return err;
    }
    SInt16 Get() const { return mRefNum; }
    OSErr Close() {
        OSErr err = FSClose(mRefNum);
        mRefNum = 0;
        return err;
    }

private:
    SInt16 mRefNum = 0;
};

OSErr MakeSpec(bool localDomain, SInt16 list, SInt16 item, FSSpec& spec) {
    short vRefNum = 0;
    long dirID = 0;
    OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, localDomain);
    if (err != noErr)
        return err;
    Str255 name;
    GetIndString(name, list, item);
    return FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
}

// The start of a text file of the driver preferences folder, ended by a zero byte. When the
// file goes on past the limit, a line cut by the limit is left out rather than read short.
OSErr ReadSettingsText(SInt16 item, bool localDomain, std::vector<char>& text) {
    FSSpec spec{};
    OSErr err = MakeSpec(localDomain, kAnalysisFilesList, item, spec);
    if (err != noErr)
        return err;
    StOpenFork fork;
    err = fork.Open(spec, fsRdPerm);
    if (err != noErr)
        return err;
    text.assign(size_t(kTextLimit) + 2, '\0');
    long count = kTextLimit + 1;
    err = FSRead(fork.Get(), &count, text.data());
    if (err != noErr && err != eofErr)
        return err;
    if (count > kTextLimit) {
        count = kTextLimit;
        while (count > 0 && text[size_t(count - 1)] != '\r')
            --count;
    }
    text[size_t(count)] = '\0';
    return fork.Close();
}

// Reads `count` values of a text file into `store(index, value)`; the code of the first
// failure, 0 when all were read.
template <typename Store>
short ReadValues(SInt16 item, bool localDomain, int count, Store store) {
    try {
        std::vector<char> text;
        OSErr err = ReadSettingsText(item, localDomain, text);
        if (err != noErr)
            return err;
        char* cursor = text.data();
        for (int i = 0; i < count; ++i)
            store(i, GetStrToValue(cursor));
        return noErr;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    } catch (const std::exception&) {
        return memFullErr;
    }
}

uint8_t GammaLevel(uint8_t level, double gamma) {
    double v = 255.0 * std::pow(double(level) / 255.0, 1.0 / gamma);
    if (!(v >= 0.0))
        return 0;
    return v >= 255.0 ? 255 : uint8_t(v);
}

} // namespace

long GetStrToValue(char*& cursor) {
    char* next = nullptr;
    long value = kMissingValue;
    if (cursor) {
        if (char* cr = std::strchr(cursor, '\r')) {
            *cr = '\0';
            next = cr + 1;
        }
        value = ParseLine(cursor);
    }
    if (value == kMissingValue)
        Throw_(fnfErr);
    cursor = next;
    return value;
}

short GetFileThreshold(STHRESHOLD_DATA& data) {
    std::memset(data.value, 0, sizeof data.value);
    short err = ReadValues(kThresholdFileItem, true, 12,
                           [&](int i, long v) { data.value[i] = uint8_t(v); });
    if (err != noErr)
        return err;
    // The override is optional: whatever it holds up to a fault is taken, the fault ignored.
    ReadValues(kThresholdOverrideItem, false, 4,
               [&](int i, long v) { data.value[2 + i] = uint8_t(v); });
    return noErr;
}

short GetBinalizeData(SBinalizeThrData& data) {
    std::memset(data.value, 0, sizeof data.value);
    return ReadValues(kBinalizeFileItem, true, 9,
                      [&](int i, long v) { data.value[i] = int32_t(v); });
}

void Create_GammaThreshold(STHRESHOLD_DATA& data, double gamma) {
    if (!(gamma > 0.0))
        return;
    for (int i = 2; i <= 10; ++i)
        data.value[i] = GammaLevel(data.value[i], gamma);
}

short Create_GammaTable(unsigned short* table, long width, long height, double gamma) {
    if (!table || width < 2 || width > 0x10000 || height < 1 || height > 0x10000 ||
        !(gamma >= 0.0 && gamma <= 10.0))
        return paramErr;
    const double last = double(width - 1);
    const double top = double(height - 1);
    for (long i = 0; i < width; ++i) {
        double v = std::pow(double(i) / last, 1.0 / gamma) * top;
        table[i] = (v >= 0.0 && v <= top) ? static_cast<unsigned short>(v) : 0;
    }
    return noErr;
}

short SaveStadData(unsigned char* info, unsigned short* gamma) {
    FSSpec spec{};
    OSErr err = MakeSpec(false, kSettingsFilesList, kStadFileItem, spec);
    if (err != noErr && err != fnfErr)
        return err;
    std::string path;
    if ((err = fv::files::SpecToPath(spec, path)) != noErr)
        return err;

    // What is kept of the stored file: the record when only gammas come, the gammas when only
    // the record comes. The new whole file is written beside the old one and renamed into
    // place, so that a failure keeps the old data.
    std::vector<uint8_t> bytes;
    if (err != fnfErr) {
        StOpenFork fork;
        if (fork.Open(spec, fsRdPerm) == noErr) {
            long count = kStadInfoSize + kStadGammaSize;
            bytes.resize(size_t(count));
            const OSErr readErr = FSRead(fork.Get(), &count, bytes.data());
            if (readErr != noErr && readErr != eofErr)
                return readErr;
            bytes.resize(size_t(count));
        }
    }
    if (!info || bytes.size() < size_t(kStadInfoSize))
        bytes.resize(size_t(kStadInfoSize));
    if (info)
        std::memcpy(bytes.data(), info, size_t(kStadInfoSize));
    if (gamma) {
        bytes.resize(size_t(kStadInfoSize + kStadGammaSize));
        std::memcpy(bytes.data() + kStadInfoSize, gamma, size_t(kStadGammaSize));
    }
    return ReplaceFileWhole(path, bytes.data(), bytes.size());
}

short LoadStadData(unsigned char* info, unsigned short* gamma) {
    FSSpec spec{};
    OSErr err = MakeSpec(false, kSettingsFilesList, kStadFileItem, spec);
    if (err != noErr)
        return err;
    StOpenFork fork;
    err = fork.Open(spec, fsRdPerm);
    if (err != noErr)
        return err;
    if (info) {
        long count = kStadInfoSize;
        err = FSRead(fork.Get(), &count, info);
        if (count < kStadInfoSize)
            err = -1;
    } else {
        err = SetFPos(fork.Get(), fsFromStart, kStadInfoSize);
        if (err == eofErr)
            err = -1;
    }
    if (err == noErr && gamma) {
        long count = kStadGammaSize;
        err = FSRead(fork.Get(), &count, gamma);
        if (count < kStadGammaSize)
            err = -1;
    }
    OSErr closeErr = fork.Close();
    return err != noErr ? err : closeErr;
}

void DeleteStadData() {
    FSSpec spec{};
    if (MakeSpec(false, kSettingsFilesList, kStadFileItem, spec) == noErr)
        FSpDelete(&spec);
}
