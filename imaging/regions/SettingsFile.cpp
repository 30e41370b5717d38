/*
 * Opens text settings files and turns their lines into tokens and numbers. The steps form a chain:
 * FSp_fopen gives the stream, CSettingsLineReader the lines, SplitSettingsTokens the tokens, and a
 * lenient or a strict converter the value. Lines and tokens are views into the reader's buffer,
 * not copies, so what is needed from them must be converted or copied before the next ReadLine.
 * The lenient converters return a number for any token; the strict ones report failure instead.
 */
#include "imaging/regions/SettingsFile.h"

#include "toolbox/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFolderPathLimit = 512; // bytes, terminator included

bool IsSettingsSeparator(char c) {
    return c == ' ' || c == '=' || c == '\t' || c == '\n' || c == '\r';
}

// The name is a Pascal string: byte 0 holds the length and the text follows without a terminator.
// The view is built with that length, so a NUL inside the name is seen here instead of cutting the
// path short later.
bool IsSafeItemName(const unsigned char* name) {
    const size_t length = name[0];
    if (length == 0)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(name + 1), length);
    if (text == "." || text == "..")
        return false;
    return text.find('/') == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

} // namespace

FILE* FSp_fopen(const FSSpec* spec, const char* mode) {
    if (!spec || !mode)
        return nullptr;
    FSSpec folder{};
    const unsigned char empty[1] = {0};
    if (FSMakeFSSpec(spec->vRefNum, spec->parID, empty, &folder) != noErr)
        return nullptr;
    FSRef folderRef{};
    if (FSpMakeFSRef(&folder, &folderRef) != noErr)
        return nullptr;
    std::array<UInt8, kFolderPathLimit> folderPath{};
    if (FSRefMakePath(&folderRef, folderPath.data(), kFolderPathLimit) != noErr)
        return nullptr;
    if (!IsSafeItemName(spec->name))
        return nullptr;
    std::string path(reinterpret_cast<const char*>(folderPath.data()));
    path += '/';
    path.append(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
    // Only these three exact spellings go through the checks below; a writing mode such as "w"
    // goes straight to the C library, which can create the file.
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rt") != 0 && std::strcmp(mode, "rb") != 0)
        return std::fopen(path.c_str(), mode);
    // A file read is a settings file: a small regular file. A pipe would be waited on for
    // ever (hence the open that does not wait), a device such as /dev/zero (also through a
    // link) read for ever, and a huge file is no settings file of ours: each is refused, and
    // the user told which file and why.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    const char* refusal = nullptr;
    // The checks ask the open descriptor, not the path, so they describe the very file that will
    // be read, even if the path changes meanwhile.
    if (::fstat(fd, &info) != 0)
        refusal = "it cannot be read";
    else if (!S_ISREG(info.st_mode))
        refusal = "it is not a regular file";
    else if (uint64_t(info.st_size) > fv::regions::kSettingsFileLimit)
        refusal = "it is too large to be a settings file";
    if (refusal) {
        ::close(fd);
        fv::files::ReportRefused(path, refusal);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed by hand.
    FILE* stream = ::fdopen(fd, "r");
    if (!stream)
        ::close(fd);
    return stream;
}

namespace fv::regions {

bool CSettingsLineReader::ReadLine(size_t limit) {
    // The old view is dropped first, because refilling mBuffer can move or overwrite the text it
    // points to; a failed read then leaves an empty line.
    mLine = {};
    // fgets takes its size as an int and needs room for one byte and the terminator, hence both
    // bounds.
    if (!mStream || limit < 2 || limit > 0x7fffffff)
        return false;
    mBuffer.assign(limit, '\0');
    if (!std::fgets(mBuffer.data(), static_cast<int>(limit), mStream))
        return false;
    // A NUL byte read from the file ends the line's text, as for every C string reader.
    mLine = std::string_view(mBuffer.data(), std::strlen(mBuffer.data()));
    return true;
}

std::vector<std::string_view> SplitSettingsTokens(std::string_view line, size_t max) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size() && tokens.size() < max) {
        while (i < line.size() && IsSettingsSeparator(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsSettingsSeparator(line[i]))
            ++i;
        // Separators at the end of the line leave an empty run, which is no token: "gap = 12" with
        // its line feed gives "gap" and "12".
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

namespace {

// The C library's leading white space (the separators above never reach a token).
std::string_view SkipLeadingSpace(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == '\v' || token[i] == '\f'))
        ++i;
    return token.substr(i);
}

} // namespace

int32_t SettingsInteger(std::string_view token) {
    token = SkipLeadingSpace(token);
    bool negative = false;
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        // Clamping after each digit keeps the 64-bit value from overflowing on long input. The cap
        // is 2147483648, one above INT32_MAX, so that "-2147483648" still gives INT32_MIN, while
        // the same digits without the sign end as INT32_MAX.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

double SettingsReal(std::string_view token) {
    token = SkipLeadingSpace(token);
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is taken off here and applied at the end.
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    // Only decimal notation: no sign may follow the first one, and hexadecimal, infinity and
    // NaN spellings are not numbers here.
    if (token.empty() || !((token[0] >= '0' && token[0] <= '9') || token[0] == '.'))
        return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value,
                                              std::chars_format::general);
    (void)end;
    // Where the number ended does not matter here, so "1.5mm" gives 1.5; a lone "." or "1e999"
    // sets an error and gives 0.
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

bool ParseSettingsInteger(std::string_view token, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i == token.size())
        return false;
    int64_t magnitude = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
        magnitude = magnitude * 10 + (token[i] - '0');
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX)
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

bool ParseSettingsReal(std::string_view token, double& value) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || !((token[0] >= '0' && token[0] <= '9') || token[0] == '.'))
        return false;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), parsed,
                                              std::chars_format::general);
    // The number must end at the token's last character, so "1.5mm", which SettingsReal reads as
    // 1.5, is refused.
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool ParseSettingsHex(std::string_view token, uint32_t& value) {
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        token.remove_prefix(2);
    // Eight digits fill 32 bits, so the sum below cannot overflow; "0x1F" gives 1 * 16 + 15 = 31.
    // A bare "0x" kept its prefix and fails on the 'x'.
    if (token.empty() || token.size() > 8)
        return false;
    uint32_t parsed = 0;
    for (const char c : token) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        parsed = parsed * 16 + digit;
    }
    value = parsed;
    return true;
}

} // namespace fv::regions
