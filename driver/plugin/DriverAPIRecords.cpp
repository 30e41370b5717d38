/*
 * Translates between fixed-size byte records and structs with named fields, by byte offsets
 * written out in each function. Where a record has both a reader and a writer, the two lists of
 * offsets must agree, so a change to one belongs in the other too. Writers of records with gaps
 * clear the whole record first, so bytes without a field go out as zero, and readers skip those
 * bytes. Beside the conversions stand the limits on a scan request and the values the driver
 * supplies itself, such as the scanner's description and the data sizes.
 */
#include "driver/plugin/DriverAPIRecords.h"

#include <algorithm>
#include <cstring>

namespace fv::driver {
namespace {

// The offsets below count on these sizes: the last word of the ability record, for one, ends at
// byte 138 of 148. A record that changes size stops the build instead of moving data out of place.
static_assert(sizeof(SCANPARAMETER) == 36);
static_assert(sizeof(SCANNERABILITYEX) == 148);
static_assert(sizeof(tagTPUParameter) == 14);
static_assert(sizeof(tagDataStatus) == 12);
static_assert(sizeof(tagsAgParameter) == 44);
static_assert(sizeof(BUTTONINFO) == 8);
static_assert(sizeof(READBUTTONINDEX) == 6);
static_assert(sizeof(tagDirectionControl) == 3);
static_assert(sizeof(tagADFParameter) == 1);

// Host-order loads and stores at a byte offset.
template <class T>
T Load(const uint8_t* bytes, size_t offset) {
    // memcpy works at any offset, while reading through a cast pointer would need the address
    // aligned for T. The value keeps the machine's byte order, unlike the calibration files, which
    // fix theirs.
    T value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

template <class T>
void Store(uint8_t* bytes, size_t offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

// A zero-terminated text in a slot of `size` bytes.
std::string LoadText(const uint8_t* bytes, size_t offset, size_t size) {
    const char* text = reinterpret_cast<const char*>(bytes + offset);
    // The search for the end stops at the slot's size, so a text that fills its slot without a
    // zero does not run into the next field.
    return std::string(text, strnlen(text, size));
}

void StoreText(uint8_t* bytes, size_t offset, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(bytes + offset, text.data(), n);
    // Clears the rest of the slot, at least one byte, so the text always ends in a zero and no old
    // characters remain behind it.
    std::memset(bytes + offset + n, 0, size - n);
}

struct ResolutionPair {
    uint16_t x;
    uint16_t y;
};

// The two resolutions are checked as a pair: 2400 x 4800 is the only unequal one, and 4800 x 4800
// is refused although 4800 occurs in the table.
constexpr ResolutionPair kResolutionPairs[] = {
    {75, 75}, {150, 150}, {300, 300}, {600, 600}, {1200, 1200}, {2400, 2400}, {2400, 4800},
};

} // namespace

// Bytes 12 to 15, 20, 21, 24, 26 to 29 and 35 have no field. They are lost when a record is read
// and written back, since WriteScanParameter sets them to zero.
ScanParameterFields ReadScanParameter(const SCANPARAMETER& record) {
    const uint8_t* b = record.bytes;
    ScanParameterFields f;
    f.xResolution = Load<uint16_t>(b, 0);
    f.yResolution = Load<uint16_t>(b, 2);
    f.left = Load<uint16_t>(b, 4);
    f.top = Load<uint16_t>(b, 6);
    f.width = Load<uint16_t>(b, 8);
    f.height = Load<uint16_t>(b, 10);
    f.colorMode = b[16];
    f.source = b[17];
    f.bitsPerPixel = b[18];
    f.byte19 = b[19];
    f.byte22 = b[22];
    f.byte23 = b[23];
    f.byte25 = b[25];
    f.passThrough = b[30];
    f.reloadShading = b[31];
    f.filmFlag = b[32];
    f.keepCarriage = b[33];
    f.quietMode = b[34];
    return f;
}

void WriteScanParameter(const ScanParameterFields& f, SCANPARAMETER& record) {
    uint8_t* b = record.bytes;
    std::memset(b, 0, sizeof record.bytes);
    Store<uint16_t>(b, 0, f.xResolution);
    Store<uint16_t>(b, 2, f.yResolution);
    Store<uint16_t>(b, 4, f.left);
    Store<uint16_t>(b, 6, f.top);
    Store<uint16_t>(b, 8, f.width);
    Store<uint16_t>(b, 10, f.height);
    b[16] = f.colorMode;
    b[17] = f.source;
    b[18] = f.bitsPerPixel;
    b[19] = f.byte19;
    b[22] = f.byte22;
    b[23] = f.byte23;
    b[25] = f.byte25;
    b[30] = f.passThrough;
    b[31] = f.reloadShading;
    b[32] = f.filmFlag;
    b[33] = f.keepCarriage;
    b[34] = f.quietMode;
}

bool IsSupportedResolutionPair(uint16_t xResolution, uint16_t yResolution) {
    return std::any_of(
        std::begin(kResolutionPairs), std::end(kResolutionPairs),
        [&](const ResolutionPair& p) { return p.x == xResolution && p.y == yResolution; });
}

bool IsAcceptableScanRequest(uint16_t xResolution, uint16_t yResolution, uint16_t left,
                             uint16_t top, uint16_t width, uint16_t height, uint32_t pixels,
                             uint32_t lines, uint32_t bytesPerSample) {
    if (!IsSupportedResolutionPair(xResolution, yResolution))
        return false;
    // The sums are made in 32 bits, as 16 bits would wrap: 65000 + 1000 would come out as 464 and
    // pass. An area that ends exactly at the edge is accepted.
    if (uint32_t(left) + width > kFlatbedWidth || uint32_t(top) + height > kFlatbedHeight)
        return false;
    // At most 65535 x 65535 x 6: no overflow in 64 bits.
    uint64_t bytes = uint64_t(pixels) * lines * 3 * bytesPerSample;
    // The byte count must fit 32 bits. 20000 pixels by 30000 lines at 2 bytes per sample make
    // 3600000000 bytes and pass; 40000 lines make 4800000000 and are refused. Three channels are
    // counted whatever the request's colour mode.
    return bytes <= 0xFFFFFFFFull;
}

// Only the connection text depends on the argument. Fields not named here, such as word72 and
// bytes110, keep the defaults of the struct.
ScannerAbilityFields StandardScannerAbility(bool usb20) {
    ScannerAbilityFields f;
    f.vendor = "ORVIK";
    f.model = "QX-88015K";
    f.version = "1.0.5.0";
    f.connection = usb20 ? "USB2.0" : "USB1.1";
    f.port = "UNKNOWN";
    f.sensor = "Toshiba2953";
    f.flatbedWidth = kFlatbedWidth;
    f.flatbedHeight = kFlatbedHeight;
    f.opticalResolution = 2400;
    f.word94 = 2400;
    f.word96 = 4800;
    f.word98 = 2400;
    f.word100 = 4800;
    f.word102 = 160;
    f.word104 = 136;
    f.byte109 = 17;
    f.word128 = kFlatbedWidth;
    f.word130 = kFlatbedHeight;
    f.word132 = 2400;
    f.word134 = 4800;
    f.word136 = 142;
    return f;
}

// Bytes 80 to 83, 106, 107, 117 to 127 and 138 to 147 have no field and are skipped.
ScannerAbilityFields ReadScannerAbility(const SCANNERABILITYEX& record) {
    const uint8_t* b = record.bytes;
    ScannerAbilityFields f;
    f.vendor = LoadText(b, 0, 12);
    f.model = LoadText(b, 12, 20);
    f.version = LoadText(b, 32, 8);
    f.connection = LoadText(b, 40, 12);
    f.port = LoadText(b, 52, 8);
    f.sensor = LoadText(b, 60, 12);
    f.word72 = Load<uint32_t>(b, 72);
    f.word76 = Load<uint32_t>(b, 76);
    f.flatbedWidth = Load<uint16_t>(b, 84);
    f.flatbedHeight = Load<uint16_t>(b, 86);
    f.word88 = Load<uint16_t>(b, 88);
    f.word90 = Load<uint16_t>(b, 90);
    f.opticalResolution = Load<uint16_t>(b, 92);
    f.word94 = Load<uint16_t>(b, 94);
    f.word96 = Load<uint16_t>(b, 96);
    f.word98 = Load<uint16_t>(b, 98);
    f.word100 = Load<uint16_t>(b, 100);
    f.word102 = Load<uint16_t>(b, 102);
    f.word104 = Load<uint16_t>(b, 104);
    f.byte108 = b[108];
    f.byte109 = b[109];
    // Seven bytes, 110 to 116, as the end pointer is exclusive; bytes110 must have room for them.
    std::copy(b + 110, b + 117, f.bytes110.begin());
    f.word128 = Load<uint16_t>(b, 128);
    f.word130 = Load<uint16_t>(b, 130);
    f.word132 = Load<uint16_t>(b, 132);
    f.word134 = Load<uint16_t>(b, 134);
    f.word136 = Load<uint16_t>(b, 136);
    return f;
}

void WriteScannerAbility(const ScannerAbilityFields& f, SCANNERABILITYEX& record) {
    uint8_t* b = record.bytes;
    std::memset(b, 0, sizeof record.bytes);
    StoreText(b, 0, 12, f.vendor);
    StoreText(b, 12, 20, f.model);
    StoreText(b, 32, 8, f.version);
    StoreText(b, 40, 12, f.connection);
    StoreText(b, 52, 8, f.port);
    StoreText(b, 60, 12, f.sensor);
    Store<uint32_t>(b, 72, f.word72);
    Store<uint32_t>(b, 76, f.word76);
    Store<uint16_t>(b, 84, f.flatbedWidth);
    Store<uint16_t>(b, 86, f.flatbedHeight);
    Store<uint16_t>(b, 88, f.word88);
    Store<uint16_t>(b, 90, f.word90);
    Store<uint16_t>(b, 92, f.opticalResolution);
    Store<uint16_t>(b, 94, f.word94);
    Store<uint16_t>(b, 96, f.word96);
    Store<uint16_t>(b, 98, f.word98);
    Store<uint16_t>(b, 100, f.word100);
    Store<uint16_t>(b, 102, f.word102);
    Store<uint16_t>(b, 104, f.word104);
    b[108] = f.byte108;
    b[109] = f.byte109;
    // Here the array's own length decides how many bytes are written, so it has to match the seven
    // that ReadScannerAbility takes.
    std::copy(f.bytes110.begin(), f.bytes110.end(), b + 110);
    Store<uint16_t>(b, 128, f.word128);
    Store<uint16_t>(b, 130, f.word130);
    Store<uint16_t>(b, 132, f.word132);
    Store<uint16_t>(b, 134, f.word134);
    Store<uint16_t>(b, 136, f.word136);
}

TPUParameterFields ReadTPUParameter(const tagTPUParameter& record) {
    const uint8_t* b = record.bytes;
    // The values are matched by position, so their order here must follow the order of the
    // struct's members. Bytes 3 and 5 are also the two that CAPIController::KindOf reads directly
    // from the record.
    return TPUParameterFields{b[0], b[3], b[5], b[8]};
}

void WriteTPUParameter(const TPUParameterFields& f, tagTPUParameter& record) {
    uint8_t* b = record.bytes;
    std::memset(b, 0, sizeof record.bytes);
    b[0] = f.adapterConnected;
    b[3] = f.throughAdapter;
    b[5] = f.infrared;
    b[8] = f.filmKind;
}

DataStatusFields ComputeDataStatus(uint8_t bitsPerPixel, uint32_t pixels, uint32_t lines) {
    DataStatusFields f;
    // The division drops a remainder: 24 bits give 3 bytes per pixel and 48 give 6, while anything
    // below 8 gives 0 and so an empty line.
    f.bytesPerLine = uint32_t(bitsPerPixel / 8) * pixels;
    f.lines = lines;
    uint64_t total = uint64_t(f.bytesPerLine) * lines;
    // A total too large for the field is held at its maximum instead of wrapping to a small
    // number. At 48 bits, 20000 pixels and 40000 lines, 120000 x 40000 = 4800000000 is reported as
    // 4294967295.
    f.totalBytes = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
    return f;
}

DataStatusFields ReadDataStatus(const tagDataStatus& record) {
    const uint8_t* b = record.bytes;
    return DataStatusFields{Load<uint32_t>(b, 0), Load<uint32_t>(b, 4), Load<uint32_t>(b, 8)};
}

// The three words fill all 12 bytes of the record, so there is nothing to clear first.
void WriteDataStatus(const DataStatusFields& f, tagDataStatus& record) {
    Store<uint32_t>(record.bytes, 0, f.bytesPerLine);
    Store<uint32_t>(record.bytes, 4, f.lines);
    Store<uint32_t>(record.bytes, 8, f.totalBytes);
}

// Every value starts at 4096 except those at index 1, 7 and 17, which are set after the fill
// because it would overwrite them.
AgValues StartAgValues() {
    AgValues v;
    v.fill(4096);
    v[1] = 65535;
    v[7] = 30427;
    v[17] = 61000;
    return v;
}

AgValues ReadAgParameter(const tagsAgParameter& record) {
    AgValues v;
    // Value i lies at byte 2 x i. The record's 44 bytes hold 22 such values, so AgValues must not
    // be longer than that.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = Load<uint16_t>(record.bytes, 2 * i);
    return v;
}

void WriteAgParameter(const AgValues& values, tagsAgParameter& record) {
    for (size_t i = 0; i < values.size(); ++i)
        Store<uint16_t>(record.bytes, 2 * i, values[i]);
}

// Takes no input and writes the same three numbers each time; 4 + 2 + 2 bytes cover the whole
// record.
void WriteButtonInfo(BUTTONINFO& record) {
    Store<uint32_t>(record.bytes, 0, 3);
    Store<uint16_t>(record.bytes, 4, 4);
    Store<uint16_t>(record.bytes, 6, 4);
}

void WriteButtonIndex(uint8_t press, uint8_t buttonBit, READBUTTONINDEX& record) {
    // Only the first two bytes carry values; the clearing makes the other four zero.
    std::memset(record.bytes, 0, sizeof record.bytes);
    record.bytes[0] = press;
    record.bytes[1] = buttonBit;
}

} // namespace fv::driver
