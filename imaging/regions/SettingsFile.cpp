#include "imaging/regions/SettingsFile.h"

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
    return std::fopen(path.c_str(), mode);
}

namespace fv::regions {

bool CSettingsLineReader::ReadLine(size_t limit) {
    mLine = {};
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
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

} // namespace fv::regions
