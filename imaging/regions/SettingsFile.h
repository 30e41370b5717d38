// Reading of the region searches' text settings files: opening a file named by an FSSpec,
// reading it line by line with a byte limit per read, splitting a line into
// tokens and converting the tokens as the C library's atoi and atof do, in the C locale
// whatever the user's locale.
#pragma once

#include "toolbox/Files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace fv::regions {
// The most a settings file may hold: the largest ships with a few kilobytes.
inline constexpr uint64_t kSettingsFileLimit = uint64_t(1) << 20;
} // namespace fv::regions

// Opens the file that `spec` names with the C library's mode (for example "rt"); null on any
// failure. For reading ("r", "rt", "rb") only a regular file of at most kSettingsFileLimit
// bytes is opened (a link is followed to one): a pipe, a device or a larger file is refused
// without waiting, and the refusal reported on standard error with the file's path. The folder path is at most 511 bytes; the name is taken byte for byte, and a name
// that is empty, "." or "..", or that holds a '/' or a NUL byte, is refused, so that the
// name can only ever designate an item of the FSSpec's folder. The caller closes the
// stream.
FILE* FSp_fopen(const FSSpec* spec, const char* mode);

namespace fv::regions {

// Owns a stream from FSp_fopen (or fopen) and closes it.
class StSettingsStream {
public:
    explicit StSettingsStream(FILE* stream) : mStream(stream) {}
    ~StSettingsStream() {
        if (mStream)
            std::fclose(mStream);
    }
    StSettingsStream(const StSettingsStream&) = delete;
    StSettingsStream& operator=(const StSettingsStream&) = delete;
    FILE* Get() const { return mStream; }
    explicit operator bool() const { return mStream != nullptr; }

private:
    FILE* mStream;
};

// Reads a stream line by line. Each read takes at most limit - 1 bytes; a longer line is cut
// there and its remainder comes back as the next line. The line keeps its line end.
class CSettingsLineReader {
public:
    explicit CSettingsLineReader(FILE* stream) : mStream(stream) {}
    // False at the end of the stream (or with a limit below 2).
    bool ReadLine(size_t limit);
    std::string_view Line() const { return mLine; }

private:
    FILE* mStream;
    std::vector<char> mBuffer;
    std::string_view mLine;
};

// The tokens of a line: runs of the characters space, '=', tab, line feed and carriage
// return separate them. At most `max` tokens are returned.
std::vector<std::string_view> SplitSettingsTokens(std::string_view line, size_t max);

// atoi: an optional sign and the leading digits; anything else gives 0 or ends the number.
// Values beyond 32 bits saturate.
int32_t SettingsInteger(std::string_view token);
// atof in the C locale: an optional sign, digits, a '.' fraction and an exponent; anything
// else gives 0 or ends the number. Values beyond the range of a double, infinities and NaN
// give 0.
double SettingsReal(std::string_view token);

// Strict forms for files that refuse what they cannot read, in the C locale: the whole token
// must be the number. An integer is an optional sign and decimal digits within 32 bits; a
// real is an optional sign, digits with an optional '.' fraction and an optional exponent,
// and finite; a hexadecimal number is one to eight hexadecimal digits, with or without "0x".
// False, leaving `value` alone, for anything else.
bool ParseSettingsInteger(std::string_view token, int32_t& value);
bool ParseSettingsReal(std::string_view token, double& value);
bool ParseSettingsHex(std::string_view token, uint32_t& value);

} // namespace fv::regions
