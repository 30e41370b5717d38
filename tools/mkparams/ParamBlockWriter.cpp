/*
 * Turns the text description into file images held in memory. ParseDriverData takes one line at a
 * time, Tokenise splits it into words, and the keyword picks the handler. A block handler checks
 * its arguments, reserves its range through OpenFile::Place and writes into the bytes it gets
 * back. The OpenFile carries the state between lines: a file statement must precede the blocks it
 * is to hold, and the next one redirects the blocks after it. A malformed statement throws and
 * ends the parse, so the caller gets a complete result or none.
 */
#include "tools/mkparams/ParamBlockWriter.h"

#include "core/types/GammaTable.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace fv::mkparams {

namespace {

constexpr uint32_t kMaskingValues = 28;
constexpr uint32_t kCurveBlockSize = 128;
constexpr uint32_t kCurveMaxPairs = 15;
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

struct Line {
    int number;
    std::vector<std::string> words;
    std::vector<bool> quoted;
};

// A # inside quotes belongs to the name, and quotes have no escapes. `quoted` runs parallel to
// `words`, which lets Number refuse "12" in quotes and Name refuse a bare word.
Line Tokenise(const std::string& text, int number) {
    Line line{number, {}, {}};
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '#')
            break;
        // isspace needs an unsigned char value; a plain char can be negative for bytes above 127.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                throw DescriptionError(number, "unterminated name");
            line.words.push_back(text.substr(i + 1, end - i - 1));
            line.quoted.push_back(true);
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               text[end] != '#')
            ++end;
        line.words.push_back(text.substr(i, end - i));
        line.quoted.push_back(false);
        i = end;
    }
    return line;
}

// Reads word `index` as an integer from `low` to `high`, both included. Base 0 accepts a 0x
// prefix, so 0x10 gives 16.
int64_t Number(const Line& line, size_t index, int64_t low, int64_t high) {
    if (index >= line.words.size() || line.quoted[index])
        throw DescriptionError(line.number, "expected a number");
    const std::string& w = line.words[index];
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(w, &used, 0);
    } catch (const std::exception&) {
        throw DescriptionError(line.number, "'" + w + "' is not a number");
    }
    // stoll stops at the first character it cannot use: 12xy would give 12 with `used` at 2, short
    // of the word's 4.
    if (used != w.size())
        throw DescriptionError(line.number, "'" + w + "' is not a number");
    if (value < low || value > high)
        throw DescriptionError(line.number, w + " is out of range");
    return value;
}

std::string Name(const Line& line, size_t index) {
    if (index >= line.words.size() || !line.quoted[index] || line.words[index].empty() ||
        line.words[index].size() > 63)
        throw DescriptionError(line.number, "expected a quoted name of 1 to 63 characters");
    return line.words[index];
}

// `count` includes the keyword, which the message leaves out: a gamma line has 4 words but 3
// arguments.
void ExpectCount(const Line& line, size_t count) {
    if (line.words.size() != count)
        throw DescriptionError(line.number, "expected " + std::to_string(count - 1) +
                                                " arguments to " + line.words[0]);
}

// The file being described, with the ranges already filled.
struct OpenFile {
    std::vector<uint8_t>* bytes = nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> used;

    // Reserves the range for one block and returns its first byte. Ranges are half-open, so a
    // 56-byte block at 0 and another at 56 may touch. The sum is 64-bit and offsets stop at
    // kMaxFileSize, so it cannot wrap.
    uint8_t* Place(const Line& line, uint64_t offset, uint64_t size) {
        if (!bytes)
            throw DescriptionError(line.number, "a block before any file");
        if (offset + size > bytes->size())
            throw DescriptionError(line.number, "the block does not fit its file");
        for (auto [from, to] : used) {
            if (offset < to && from < offset + size)
                throw DescriptionError(line.number, "the block overlaps another");
        }
        used.push_back({offset, offset + size});
        return bytes->data() + offset;
    }
};

void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The text gives the scale before the coefficients, but it is stored after them, as value 27.
void Masking(const Line& line, OpenFile& file) {
    const uint64_t offset = uint64_t(Number(line, 1, 0, kMaxFileSize));
    std::vector<int64_t> values(kMaskingValues, 0);
    if (line.words.size() > 2 && line.words[2] == "identity") {
        ExpectCount(line, 4);
        const int64_t scale = Number(line, 3, 1, 32767);
        // With nine coefficients to a row, the diagonal falls at 0, 9 + 1 and 18 + 2.
        values[0] = values[10] = values[20] = scale;
        values[27] = scale;
    } else {
        ExpectCount(line, 2 + kMaskingValues);
        values[27] = Number(line, 2, -32768, 32767);
        if (values[27] == 0)
            throw DescriptionError(line.number, "a masking scale of 0");
        for (uint32_t i = 0; i < kMaskingValues - 1; ++i)
            values[i] = Number(line, 3 + i, -32768, 32767);
    }
    uint8_t* p = file.Place(line, offset, 2 * kMaskingValues);
    for (uint32_t i = 0; i < kMaskingValues; ++i)
        PutBE16(p + 2 * i, uint16_t(int16_t(values[i])));
}

void Gamma(const Line& line, OpenFile& file) {
    ExpectCount(line, 4);
    const uint64_t offset = uint64_t(Number(line, 1, 0, kMaxFileSize));
    const int64_t channels = Number(line, 2, 1, 3);
    double gamma = 0;
    try {
        size_t used = 0;
        gamma = std::stod(line.words[3], &used);
        if (used != line.words[3].size())
            gamma = 0;
    } catch (const std::exception&) {
        gamma = 0;
    }
    // Unparsable text and trailing characters have both become 0, so one test rejects them.
    // Written as !(gamma > 0) it also catches NaN, and isfinite catches the infinity that stod
    // accepts.
    if (!(gamma > 0) || !std::isfinite(gamma))
        throw DescriptionError(line.number, "expected a positive gamma");
    uint8_t* p = file.Place(line, offset, uint64_t(channels) * kGammaEntries * 2);
    for (int64_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < kGammaEntries; ++i) {
            const double x = double(i) / (kGammaEntries - 1);
            // The ends are the same for every gamma: entry 0 gives 0 and the last entry gives
            // kGammaEntries - 1.
            const auto v = uint16_t(std::pow(x, 1.0 / gamma) * (kGammaEntries - 1));
            // The channels' tables follow one another and hold the same curve.
            PutBE16(p + (size_t(c) * kGammaEntries + i) * 2, v);
        }
    }
}

void Curve(const Line& line, OpenFile& file) {
    if (line.words.size() < 3)
        throw DescriptionError(line.number, "expected an offset and a count");
    const uint64_t offset = uint64_t(Number(line, 1, 0, kMaxFileSize));
    const int64_t count = Number(line, 2, 0, kCurveMaxPairs);
    // The count decides how many words the line must have: 2 pairs need 3 + 4 = 7.
    ExpectCount(line, 3 + size_t(count) * 2);
    // The whole block is reserved whatever the count. 15 pairs fill it exactly, 8 + 15 × 8 = 128;
    // with fewer, the rest keeps the file's zeros, as does the word at 4.
    uint8_t* p = file.Place(line, offset, kCurveBlockSize);
    PutLE32(p, uint32_t(count));
    for (int64_t i = 0; i < count; ++i) {
        PutLE32(p + 8 + 8 * i, uint32_t(Number(line, 3 + 2 * size_t(i), 0, UINT32_MAX)));
        PutLE32(p + 12 + 8 * i, uint32_t(Number(line, 4 + 2 * size_t(i), 0, UINT32_MAX)));
    }
}

} // namespace

DriverData ParseDriverData(const std::string& text) {
    DriverData data;
    OpenFile current;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        const Line line = Tokenise(raw, ++number);
        if (line.words.empty())
            continue;
        const std::string& keyword = line.words[0];
        if (keyword == "file") {
            ExpectCount(line, 3);
            const std::string name = Name(line, 1);
            const uint64_t size = uint64_t(Number(line, 2, 1, kMaxFileSize));
            if (data.files.count(name))
                throw DescriptionError(line.number, "the file \"" + name + "\" again");
            // A map leaves its elements in place as others are added, so this pointer stays valid
            // until the next file statement replaces it.
            current.bytes = &data.files[name];
            current.bytes->assign(size, 0);
            // Ranges belong to one file; kept from the last one, they would refuse blocks at the
            // same offsets here.
            current.used.clear();
        } else if (keyword == "parameter-file") {
            ExpectCount(line, 2);
            // Only the name is recorded. No file is opened, so later blocks still go to the
            // current one.
            data.paramFileName = Name(line, 1);
        } else if (keyword == "masking") {
            Masking(line, current);
        } else if (keyword == "gamma") {
            Gamma(line, current);
        } else if (keyword == "curve") {
            Curve(line, current);
        } else {
            throw DescriptionError(line.number, "unknown statement '" + keyword + "'");
        }
    }
    return data;
}

} // namespace fv::mkparams
