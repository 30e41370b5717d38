/*
 * Extracts one or three lookup tables from a parameter file held in memory, chosen by product,
 * device, document, colour and table shape. LoadSecondBaseGamma turns the request into
 * LoaderSettings, which the later steps share. SeekImageProcessingSubParameterBlock then walks
 * from the file header through the module block to the product row, and SeekSecondBaseGammaOnBlock
 * picks and copies each table from the sub-block found. Numbers in the file are little-endian, and
 * offsets are tested with Fits before they are followed. When the lookup fails after a valid
 * request, straight maps fill the output and the failure code is still returned.
 */
#include "imaging/autotone/LoadSecondBaseGamma.h"

#include <cstring>

namespace {

// Parameter-file container.
constexpr uint64_t kHeaderSize = 32;
constexpr uint64_t kHeaderFieldsRead = 16; // magic, version, file size
constexpr uint64_t kDirectoryRowSize = 16;
constexpr uint64_t kBlockHeaderSize = 32;
constexpr uint64_t kProductRowSize = 32;
constexpr size_t kProductIdSize = 16;
constexpr uint32_t kFormatVersion = 0x10000;
constexpr char kFileMagic[] = "FVIPPDEF";
// Padded with spaces to eight characters, the length compared for both the magic and the tag; the
// terminators take no part.
constexpr char kBlockTag[] = "IPPB    ";

// Module 0x10700 sub-block.
constexpr uint64_t kDescriptorCountOffset = 12;
constexpr uint64_t kFirstDescriptor = 16;
constexpr uint64_t kDescriptorSize = 16;
constexpr uint32_t kMaxDescriptors = 30;

// Result codes.
constexpr int kCodeFromCommonTable = 130;
constexpr int kCodeNoTable = 80;
constexpr int kCodeBadEntryWidth = 208;
constexpr int kCodeBadFile = 209;
constexpr int kCodeFileSizeDiffers = 210;
constexpr int kCodeNoModule = 211;
constexpr int kCodeBadModuleBlock = 213;
constexpr int kCodeNoProduct = 214;
constexpr int kCodePastEnd = 215;
constexpr int kCodeBadProductRow = 216;

constexpr uint16_t kDeviceCodes[] = {0, 0x1000, 0x1080, 0x2000, 0x3000, 0x3100, 0x3200};
constexpr uint32_t kStraightMapDevice = 0xF000;
constexpr uint16_t kNoColorOrder = 15;
constexpr uint8_t kNoDocument = 15;

// The loader's settings for one request.
struct LoaderSettings {
    uint16_t GenerateGammaSelectCondition = 0;
    uint16_t GenerateGammaTargetDevice = 0;
    uint16_t GenerateGammaTargetDocument = 0;
    uint16_t GenerateGammaColorOrder = kNoColorOrder;
    uint32_t GenerateGammaUnitSize = 0;
    uint32_t GenerateGammaUnitRange = 0;
    uint32_t GenerateGammaTableSize = 0;
    uint32_t GenerateNumberOfGammaTable = 0;
    // The document reported to the caller. It starts as the requested one and changes when a table
    // search returns a non-zero code.
    uint32_t GenerateGammaSelectDocument = 0;
};

// True when `length` bytes from `offset` lie inside a region of `size` bytes. The operands are
// 64-bit, so sums of two 32-bit file fields cannot overflow.
bool Fits(uint64_t offset, uint64_t length, uint64_t size) {
    // Testing the offset first keeps size - offset from wrapping. With size 100 and offset 90, a
    // length of 10 passes and 11 fails.
    return offset <= size && length <= size - offset;
}

bool IsBitCount(uint16_t bits) {
    return bits == 8 || bits == 12 || bits == 14 || bits == 16;
}

bool IsDeviceCode(uint16_t device) {
    for (uint16_t code : kDeviceCodes)
        if (code == device)
            return true;
    return false;
}

// The first failed test decides the code, and s is filled only after all have passed. The tests
// also bound later arithmetic: at most 16 input bits means at most 65536 entries per table.
int LoadSecondBaseGammaParamCheck(const tagL2BG_GAMMA_REQUEST& request, LoaderSettings& s) {
    if (request.condition != 0 && request.condition != 8 && request.condition != 9)
        return 37;
    if (!IsDeviceCode(request.device))
        return 34;
    if (request.document > 3)
        return 36;
    if (request.tables != 1 && request.tables != 3)
        return 31;
    if (request.tables == 3 && (request.colorOrder < 1 || request.colorOrder > 6))
        return 16;
    if (!IsBitCount(request.inputBits))
        return 28;
    if (!IsBitCount(request.outputBits))
        return 29;
    s.GenerateGammaSelectCondition = request.condition;
    s.GenerateGammaTargetDevice = request.device;
    s.GenerateGammaTargetDocument = request.document;
    // The order is checked only for three tables. A single table gets the value 15, which
    // ColourLetters turns into 'M'.
    s.GenerateGammaColorOrder = request.tables == 3 ? request.colorOrder : kNoColorOrder;
    s.GenerateGammaUnitSize = request.outputBits > 8 ? 2 : 1;
    // Outputs of 12 and 14 bits also use 2-byte entries and the full range up to 65535.
    s.GenerateGammaUnitRange = request.outputBits > 8 ? 65535 : 255;
    s.GenerateGammaTableSize = 1u << request.inputBits;
    s.GenerateNumberOfGammaTable = request.tables;
    return 0;
}

// Copies the table of one colour into `table`, which needs room for entries x bytesPerEntry bytes.
// Entry width and count must match the descriptor, since the shape is not converted. *bytes is set
// before the search, so it counts delivered data only when the result is 0 or 130.
int SeekSecondBaseGammaOnBlock(uint16_t condition, uint8_t colour, uint8_t document,
                               uint8_t* documentUsed, uint32_t entries, uint32_t bytesPerEntry,
                               const uint8_t* file, uint32_t* bytes, void* table,
                               uint32_t subBlockOffset, uint32_t subBlockSize) {
    using fv::autotone::ReadIntelDWORD;
    *documentUsed = kNoDocument;
    *bytes = entries * bytesPerEntry;
    const uint8_t* sub = file + subBlockOffset;
    if (!Fits(kDescriptorCountOffset, 4, subBlockSize))
        return kCodePastEnd;
    uint32_t count = ReadIntelDWORD(sub + kDescriptorCountOffset);
    if (count > kMaxDescriptors)
        count = kMaxDescriptors;

    const uint8_t* exact = nullptr;
    const uint8_t* common = nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        // A descriptor holds the colour at byte 0, the document at 1, the entry width at 4, the
        // entry count at 8 and the data offset at 12. Descriptor 2 starts at 16 + 2 x 16 = 48.
        uint64_t at = kFirstDescriptor + kDescriptorSize * k;
        if (!Fits(at, kDescriptorSize, subBlockSize))
            return kCodePastEnd;
        const uint8_t* d = sub + at;
        if (d[0] != colour || ReadIntelDWORD(d + 4) != bytesPerEntry ||
            ReadIntelDWORD(d + 8) != entries)
            continue;
        if (d[1] == document) {
            exact = d;
            break;
        }
        // The scan goes on in search of an exact match, so the last common descriptor wins. A
        // request for document 0 is already met by the exact test above.
        if (d[1] == 0)
            common = d;
    }

    int result = 0;
    const uint8_t* chosen = exact;
    if (exact) {
        *documentUsed = document;
    } else {
        // Condition 0 accepts an exact match only. Conditions 8 and 9 accept the common table, and
        // 9 also reports it with code 130; with 8 the result stays 0.
        uint16_t fallback = condition & 0x0F;
        if ((fallback != 8 && fallback != 9) || !common)
            return kCodeNoTable;
        chosen = common;
        *documentUsed = 0;
        if (fallback == 9)
            result = kCodeFromCommonTable;
    }

    // The offset counts from the start of the sub-block, not of the file.
    uint32_t dataOffset = ReadIntelDWORD(chosen + 12);
    if (!Fits(dataOffset, uint64_t(entries) * bytesPerEntry, subBlockSize))
        return kCodePastEnd;
    const uint8_t* data = sub + dataOffset;
    switch (bytesPerEntry) {
    case 1:
        std::memcpy(table, data, entries);
        break;
    case 2:
        // Words are read through ReadIntelWORD because the file data may be unaligned and the host
        // may use another byte order.
        for (uint32_t i = 0; i < entries; ++i)
            static_cast<uint16_t*>(table)[i] = fv::autotone::ReadIntelWORD(data + 2 * i);
        break;
    default:
        return kCodeBadEntryWidth;
    }
    return result;
}

// The colour letters of tables 0, 1 and 2 for each colour order; one table reads 'M'.
void ColourLetters(uint16_t colorOrder, uint8_t letters[3]) {
    static constexpr char kOrders[6][4] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
    if (colorOrder < 1 || colorOrder > 6) {
        letters[0] = letters[1] = letters[2] = 'M';
        return;
    }
    for (int k = 0; k < 3; ++k)
        letters[k] = static_cast<uint8_t>(kOrders[colorOrder - 1][k]);
}

int LoadSecondBaseGammaReadBuffer(LoaderSettings& s, const char* productId, uint32_t* bytes,
                                  void* tables, uint32_t* timeStamp, uint32_t fileSize,
                                  const void* file) {
    uint32_t timeStampOffset = 0;
    uint32_t subBlockSize = 0;
    uint32_t subBlockOffset = 0;
    int code = SeekImageProcessingSubParameterBlock(
        kSecondBaseGammaModuleId, productId, s.GenerateGammaTargetDevice, fileSize, file,
        &timeStampOffset, &subBlockSize, &subBlockOffset);
    if (code != 0)
        return code;

    uint8_t letters[3];
    ColourLetters(s.GenerateGammaColorOrder, letters);
    s.GenerateGammaSelectDocument = s.GenerateGammaTargetDocument;
    *bytes = 0;
    int result = 0;
    const auto* base = static_cast<const uint8_t*>(file);
    // Tables lie back to back in the output. With 12 input bits and 2-byte entries each takes 4096
    // x 2 = 8192 bytes, so table 2 starts at 16384.
    uint32_t tableBytes = s.GenerateGammaTableSize * s.GenerateGammaUnitSize;
    for (uint32_t k = 0; k < s.GenerateNumberOfGammaTable; ++k) {
        uint8_t used = kNoDocument;
        uint32_t read = 0;
        int r = SeekSecondBaseGammaOnBlock(
            s.GenerateGammaSelectCondition, letters[k],
            static_cast<uint8_t>(s.GenerateGammaTargetDocument), &used, s.GenerateGammaTableSize,
            s.GenerateGammaUnitSize, base, &read,
            static_cast<uint8_t*>(tables) + size_t(k) * tableBytes, subBlockOffset, subBlockSize);
        if (r != 0) {
            // `used` is 0 when the common table stood in and 15 when no descriptor was accepted.
            // Code 130 lets the loop go on and stays the result even if later tables match
            // exactly; any other code ends it, possibly after earlier tables were copied.
            s.GenerateGammaSelectDocument = used;
            if (r != kCodeFromCommonTable)
                return r;
            result = r;
        }
        *bytes += read;
    }
    *timeStamp = fv::autotone::ReadIntelDWORD(base + timeStampOffset);
    return result;
}

// Straight maps of the request's shape: entry i is floor(0.5 + i x range / (entries - 1)).
void MakeThroughToneMap(const LoaderSettings& s, uint32_t* bytes, void* tables) {
    uint32_t entries = s.GenerateGammaTableSize;
    uint32_t tableBytes = entries * s.GenerateGammaUnitSize;
    for (uint32_t k = 0; k < s.GenerateNumberOfGammaTable; ++k) {
        uint8_t* table = static_cast<uint8_t*>(tables) + size_t(k) * tableBytes;
        for (uint32_t i = 0; i < entries; ++i) {
            // With 4096 entries and range 65535, entry 1 is 0.5 + 16.004, cut to 16. The last
            // entry comes to 65535.5 and is held at 65535. A table has at least 256 entries, so
            // the divisor is never 0.
            double v = 0.5 + double(i) * s.GenerateGammaUnitRange / double(entries - 1);
            uint32_t e = v >= s.GenerateGammaUnitRange ? s.GenerateGammaUnitRange : uint32_t(v);
            if (s.GenerateGammaUnitSize == 1)
                table[i] = static_cast<uint8_t>(e);
            else
                reinterpret_cast<uint16_t*>(table)[i] = static_cast<uint16_t>(e);
        }
    }
    *bytes = s.GenerateNumberOfGammaTable * tableBytes;
}

} // namespace

// Takes a value whose bytes were copied unchanged from the file and rebuilds it from them in
// memory order. This changes nothing on a little-endian host and swaps the bytes on a big-endian
// one.
uint32_t ConvertIntelDWORDtoDWORD(uint32_t value) {
    uint8_t b[4];
    std::memcpy(b, &value, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t ConvertIntelWORDtoWORD(uint16_t value) {
    uint8_t b[2];
    std::memcpy(b, &value, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t fv::autotone::ReadIntelDWORD(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ConvertIntelDWORDtoDWORD(v);
}

uint16_t fv::autotone::ReadIntelWORD(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return ConvertIntelWORDtoWORD(v);
}

// Finds the sub-block for a module, product and device. The three outputs are written only on
// success, and both offsets count from the start of the file. productId must supply 16 bytes; all
// are compared, so its padding has to match too.
int SeekImageProcessingSubParameterBlock(int32_t moduleId, const char* productId,
                                         uint16_t deviceOption, uint32_t fileSize, const void* file,
                                         uint32_t* timeStampOffset, uint32_t* subBlockSize,
                                         uint32_t* subBlockOffset) {
    using fv::autotone::ReadIntelDWORD;
    using fv::autotone::ReadIntelWORD;
    const auto* f = static_cast<const uint8_t*>(file);
    // Sixteen bytes are enough for these first checks, so a foreign file or a wrong size is
    // reported before a header that is cut short.
    if (!f || fileSize < kHeaderFieldsRead || std::memcmp(f, kFileMagic, 8) != 0 ||
        ReadIntelDWORD(f + 8) != kFormatVersion)
        return kCodeBadFile;
    if (ReadIntelDWORD(f + 12) != fileSize)
        return kCodeFileSizeDiffers;
    if (!Fits(0, kHeaderSize, fileSize))
        return kCodePastEnd;

    uint32_t modules = ReadIntelDWORD(f + 16);
    const uint8_t* row = nullptr;
    for (uint32_t m = 0; m < modules; ++m) {
        // The module count comes from the file, so Fits ends the loop at the file's end however
        // large the count is. A row holds the module id at 0, a word that must be 0 at 4, the
        // block size at 8 and the block offset at 12.
        uint64_t at = kHeaderSize + kDirectoryRowSize * m;
        if (!Fits(at, kDirectoryRowSize, fileSize))
            return kCodePastEnd;
        if (ReadIntelDWORD(f + at) == uint32_t(moduleId)) {
            row = f + at;
            break;
        }
    }
    if (!row)
        return kCodeNoModule;
    if (ReadIntelWORD(row + 4) != 0)
        return kCodeBadModuleBlock;
    uint32_t blockSize = ReadIntelDWORD(row + 8);
    uint32_t blockOffset = ReadIntelDWORD(row + 12);
    // Only the block header is tested here, since it must be read first. The whole block is tested
    // once its size agrees with the directory row.
    if (!Fits(blockOffset, kBlockHeaderSize, fileSize))
        return kCodePastEnd;
    const uint8_t* block = f + blockOffset;
    if (std::memcmp(block, kBlockTag, 8) != 0 || ReadIntelDWORD(block + 8) != uint32_t(moduleId) ||
        ReadIntelDWORD(block + 12) != blockSize)
        return kCodeBadModuleBlock;
    if (!Fits(blockOffset, blockSize, fileSize))
        return kCodePastEnd;

    if (!productId)
        return kCodeNoProduct;
    uint32_t products = ReadIntelDWORD(block + 16);
    for (uint32_t r = 0; r < products; ++r) {
        // A product row holds the id at 0, the time stamp at 16, a word that must be 0 at 20, the
        // device at 22, the sub-block size at 24 and its offset at 28.
        uint64_t at = kBlockHeaderSize + kProductRowSize * r;
        if (!Fits(at, kProductRowSize, blockSize))
            return kCodePastEnd;
        const uint8_t* p = block + at;
        if (std::memcmp(p, productId, kProductIdSize) != 0 || ReadIntelWORD(p + 22) != deviceOption)
            continue;
        if (ReadIntelWORD(p + 20) != 0)
            return kCodeBadProductRow;
        // The row's offset counts from the block start. The sum is kept in 64 bits so that it
        // cannot wrap; once it fits the file, it also fits the 32-bit output.
        uint64_t subOffset = uint64_t(blockOffset) + ReadIntelDWORD(p + 28);
        uint32_t subSize = ReadIntelDWORD(p + 24);
        if (!Fits(subOffset, subSize, fileSize))
            return kCodePastEnd;
        *subBlockSize = subSize;
        *subBlockOffset = static_cast<uint32_t>(subOffset);
        *timeStampOffset = static_cast<uint32_t>(blockOffset + at + 16);
        return 0;
    }
    return kCodeNoProduct;
}

int LoadSecondBaseGamma(const char* productId, const tagL2BG_GAMMA_REQUEST* request,
                        tagL2BG_GAMMA_INFO* info, uint32_t* bytes, void* tables, uint32_t fileSize,
                        const void* file) {
    // A null file is not refused here: the lookup answers it with code 209, and straight maps are
    // delivered.
    if (!request || !info || !bytes || !tables)
        return 37;
    LoaderSettings s;
    int code = LoadSecondBaseGammaParamCheck(*request, s);
    if (code != 0) {
        // A shape of zero tells the caller that no tables were written. The device, the document,
        // *bytes and the tables stay untouched.
        info->bytesPerEntry = info->entries = info->tables = 0;
        return code;
    }
    // Needed for the path where the file lookup fails, because the read then returns before it
    // sets this field itself.
    s.GenerateGammaSelectDocument = s.GenerateGammaTargetDocument;
    uint32_t timeStamp = 0;
    uint32_t device = s.GenerateGammaTargetDevice;
    int result =
        LoadSecondBaseGammaReadBuffer(s, productId, bytes, tables, &timeStamp, fileSize, file);
    // The straight maps overwrite the whole output, including tables copied before a later one
    // failed. Code 130 is left out because its tables did come from the file.
    if (result != 0 && result != kCodeFromCommonTable) {
        MakeThroughToneMap(s, bytes, tables);
        device = kStraightMapDevice;
    }
    info->bytesPerEntry = s.GenerateGammaUnitSize;
    info->entries = s.GenerateGammaTableSize;
    info->tables = s.GenerateNumberOfGammaTable;
    info->device = device;
    info->document = s.GenerateGammaSelectDocument;
    return result;
}
