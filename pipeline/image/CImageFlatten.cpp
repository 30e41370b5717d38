// The flattened record of an image: one contiguous big-endian record of its settings, gamma
// tables, tone and fading records, raw rows and display picture, and the rebuilding of an
// image from it.
//
// A record comes from a file, so it is read against its own length: the header is checked
// field by field and every part must lie inside the record before anything is made; the
// caller's bytes are never changed, and an image that cannot be rebuilt whole is dropped.
#include "pipeline/image/CImage.h"

#include "classlib/LException.h"
#include "classlib/LGWorld.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// One run of equal-width values of a record: `count` values of `width` bytes from `offset`.
struct SSwapRun {
    // Counted from the base pointer given to SwapRuns, so the same kind of table serves the whole
    // record and also a detached tone or fading slot.
    uint32_t offset;
    uint32_t width;
    uint32_t count;
};

// The fixed part of the record (bytes 0 to 0xC00A3). Bytes 32 to 35, 64 to 69 and 0xC009C to
// 0xC009F are single bytes or reserved.
constexpr SSwapRun kFixedRuns[] = {
    {0, 4, 2},         // tag, version
    {8, 2, 4},         // bounds
    {16, 4, 4},        // bits per sample, samples per pixel, resolution, class
    {36, 4, 7},        // state, received lines, colour mode, threshold, rotations, setting
    {70, 2, 1},        // document type
    {72, 2, 4},        // last automatic-tone rectangle
    {80, 4, 2},        // fading mode, backlight level
    {88, 2, 4},        // the further rectangle
    {96, 4, 4},        // tone size, scale index, scale 1, scale 2
    {112, 8, 4},       // selection
    {144, 2, 0x60000}, // automatic-tone and first gamma: 2 × 3 × 65536 entries
    {0xC0090, 4, 3},   // purpose item, output item, input resolution
    {0xC00A0, 4, 1},   // units
};

// The tone record (448 bytes); the value at 8 and the bytes from 416 keep the writer's order.
constexpr SSwapRun kToneRuns[] = {
    {0, 4, 2},   {12, 4, 1},  {16, 4, 8},    {48, 4, 1},  {52, 8, 4},  {84, 4, 1},
    {88, 4, 16}, {152, 4, 2}, {160, 2, 120}, {400, 2, 4}, {408, 2, 4},
};

// A fading-correction record in its 3360-byte slot; bytes 3356 to 3359 are reserved.
constexpr SSwapRun kGercCRuns[] = {
    {0, 8, 5},    {40, 4, 3},   {52, 4, 768}, {3124, 4, 3},  {3136, 8, 6}, {3184, 4, 9},
    {3220, 8, 2}, {3236, 4, 7}, {3264, 8, 3}, {3288, 4, 11}, {3332, 8, 3},
};

// Reverses the bytes of each listed value in place. Reversal undoes itself, so one table serves
// both writing and reading. Bytes outside the runs stay as they are, and a field missing from its
// table would reach the file in host order. The run {8, 2, 4}, for example, reverses bytes 8-9,
// 10-11, 12-13 and 14-15.
template <size_t N>
void SwapRuns(unsigned char* base, const SSwapRun (&runs)[N]) {
    // The record is big-endian, so a big-endian host has nothing to reverse.
    if constexpr (std::endian::native == std::endian::big)
        return;
    for (const SSwapRun& run : runs) {
        unsigned char* p = base + run.offset;
        for (uint32_t i = 0; i < run.count; ++i, p += run.width)
            std::reverse(p, p + run.width);
    }
}

// Exchanges the two bytes of each 16-bit sample. The bound i + 1 < bytes leaves an odd last byte
// alone: with 5 bytes, the pairs 0-1 and 2-3 are exchanged and byte 4 stays.
void Swap16Samples(unsigned char* p, uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::big)
        return;
    for (uint64_t i = 0; i + 1 < bytes; i += 2)
        std::swap(p[i], p[i + 1]);
}

// Host-order fields of a record being written or read.
template <class T>
void Put(unsigned char* record, size_t offset, T value) {
    // memcpy puts no alignment demand on the caller's buffer. The width written is sizeof(T), so
    // callers name T explicitly, and it has to match the width that kFixedRuns gives for that
    // offset.
    std::memcpy(record + offset, &value, sizeof(T));
}

// The counterpart of Put. The multi-byte fields must already be in host order, which means after
// FlattenSwapBigToHost has run on the record.
template <class T>
T Get(const unsigned char* record, size_t offset) {
    T value{};
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// Takes 8 bytes as four 2-byte values in the order top, left, bottom, right. GetRect reads them in
// the same order, and the rectangle runs in kFixedRuns swap them as separate 16-bit values.
void PutRect(unsigned char* record, size_t offset, const Rect& r) {
    Put<int16_t>(record, offset, r.top);
    Put<int16_t>(record, offset + 2, r.left);
    Put<int16_t>(record, offset + 4, r.bottom);
    Put<int16_t>(record, offset + 6, r.right);
}

Rect GetRect(const unsigned char* record, size_t offset) {
    return Rect{Get<int16_t>(record, offset), Get<int16_t>(record, offset + 2),
                Get<int16_t>(record, offset + 4), Get<int16_t>(record, offset + 6)};
}

// Builds the value from single bytes, so it works on a record that has not been swapped yet,
// whatever the host order. Bytes 00 00 01 02 give 258.
uint32_t LoadBig32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Offsets of the fixed part.
enum : size_t {
    // These offsets and kFixedRuns describe the same bytes. A field that is moved or added here
    // needs its run changed there too, or it will be swapped with the wrong width or not at all.
    kOffTag = 0,
    kOffVersion = 4,
    kOffBounds = 8,
    kOffBitsPerSample = 16,
    kOffSamplesPerPixel = 20,
    kOffResolution = 24,
    kOffClass = 28,
    kOffRawPresent = 32,
    kOffPicturePresent = 33,
    kOffState = 36,
    kOffReceivedLines = 40,
    kOffColorMode = 44,
    kOffThreshold = 48,
    kOffRotation = 52,
    kOffDefaultRotation = 56,
    kOffColorSetting = 60,
    kOffUnsharp = 64,
    kOffNegaPosi = 65,
    kOffMirror = 66,
    kOffStadOn = 67,
    kOffStadStale = 68,
    kOffDocumentType = 70,
    kOffLastStadRect = 72,
    kOffGercC = 80,
    kOffBackLight = 84,
    kOffFurtherRect = 88,
    kOffToneSize = 96,
    kOffScaleIndex = 100,
    kOffScale1 = 104,
    kOffScale2 = 108,
    kOffSelection = 112,
    kOffSTADGamma = 144,
    // 144 plus one table set of 3 × 65536 entries of 2 bytes: 0x90 + 0x60000. The second set has
    // the same length and ends at 0xC0090, where the purpose item starts.
    kOffFirstGamma = 0x60090,
    kOffPurposeItem = 0xC0090,
    kOffOutputItem = 0xC0094,
    kOffInputResolution = 0xC0098,
    kOffOutputSwapped = 0xC009C,
    kOffUnits = 0xC00A0,
};

// A size in bytes, not a number of slots: two slots of 3360 bytes make 6720. Both slots are
// present in a record whatever the fading mode, so the offsets after them do not depend on it.
constexpr uint64_t kGercCSlots = 2 * CImage::kGercCSlotSize;

} // namespace

// Covers the fixed part only. The tone record, the fading slots and the 16-bit samples are swapped
// separately when they are written.
void CImage::FlattenSwapHostToBig(unsigned char* record) {
    SwapRuns(record, kFixedRuns);
}

void CImage::FlattenSwapBigToHost(unsigned char* record) {
    SwapRuns(record, kFixedRuns);
}

void CImage::GetToneInfoSwapHostToBig(unsigned char* info) {
    SwapRuns(info, kToneRuns);
}

void CImage::SetToneInfoSwapBigToHost(unsigned char* info) {
    SwapRuns(info, kToneRuns);
}

void CImage::GercCInfoSwapHostToBig(unsigned char* slot) {
    SwapRuns(slot, kGercCRuns);
}

void CImage::GercCInfoSwapBigToHost(unsigned char* slot) {
    SwapRuns(slot, kGercCRuns);
}

// --- Writer --------------------------------------------------------------------------------

uint64_t CImage::FlattenSize() const {
    // Gives the room to reserve, which can exceed what the reader needs. The reader counts 3 bytes
    // a picture pixel, while the sum here is based on the raw size. For 100 × 100 gray pixels of 8
    // bits, both come to 30000 bytes; at 16 bits, 60000 are reserved and 30000 needed.
    const uint64_t raw = OwnRawSize();
    uint64_t size = kFlattenFixedSize + (mToneInfo ? kToneInfoSize : 0) + kGercCSlots;
    if (HasRawData())
        size += raw;
    if (HasPicture())
        size += mSamplesPerPixel == 1 ? raw * 3 : raw;
    return size;
}

long CImage::Flatten(unsigned char* buffer, unsigned long capacity) {
    // A null buffer is a size query: the result is then a byte count. With a buffer, the result is
    // noErr or an error code, so callers must read the value according to how they called.
    if (!buffer)
        return long(FlattenSize());
    try {
        return WriteRecord(buffer, capacity);
    } catch (const LException& e) {
        // Codes that are not negative become ioErr, so a caught exception cannot come back as
        // noErr or look like a byte count.
        return e.GetErrorCode() < 0 ? long(e.GetErrorCode()) : long(ioErr);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

OSErr CImage::WriteRecord(unsigned char* record, unsigned long capacity) {
    // Shown first, so that the tables and the picture are current.
    if (!mVisible)
        SetVisible(true);
    // Measured after SetVisible, so the check applies to the state that is about to be written. A
    // buffer that is too small is refused before its first byte changes.
    if (capacity < FlattenSize())
        return paramErr;

    // Clears the reserved bytes, and also the gamma areas, which stay zero if no tables are handed
    // out below.
    std::memset(record, 0, kFlattenFixedSize);
    Put<uint32_t>(record, kOffTag, kFlattenKind);
    Put<uint32_t>(record, kOffVersion, kFlattenVersion);
    PutRect(record, kOffBounds, mBounds);
    Put<uint32_t>(record, kOffBitsPerSample, mBitsPerSample);
    Put<uint32_t>(record, kOffSamplesPerPixel, mSamplesPerPixel);
    Put<int32_t>(record, kOffResolution, mResolution);
    Put<uint32_t>(record, kOffClass, mImageClass);
    // Both answers are taken once and used again when the parts are appended, so the flags in the
    // header agree with what follows it.
    const bool raw = HasRawData();
    const bool picture = HasPicture();
    record[kOffRawPresent] = raw ? 1 : 0;
    record[kOffPicturePresent] = picture ? 1 : 0;
    Put<uint32_t>(record, kOffState, mImageState);
    Put<uint32_t>(record, kOffReceivedLines, mReceivedLines);
    Put<uint32_t>(record, kOffColorMode, uint32_t(mColorMode));
    Put<uint32_t>(record, kOffThreshold, mThreshold);
    Put<uint32_t>(record, kOffRotation, mRotation);
    Put<uint32_t>(record, kOffDefaultRotation, mDefaultRotation);
    Put<uint32_t>(record, kOffColorSetting, mColorSetting);
    record[kOffUnsharp] = mUnsharp;
    record[kOffNegaPosi] = mNegaPosi;
    record[kOffMirror] = mMirror;
    record[kOffStadOn] = mStadOn;
    record[kOffStadStale] = mStadStale;
    Put<uint16_t>(record, kOffDocumentType, mDocumentType);
    PutRect(record, kOffLastStadRect, mLastStadRect);
    Put<uint32_t>(record, kOffGercC, mGercC);
    Put<uint32_t>(record, kOffBackLight, mBackLight);
    PutRect(record, kOffFurtherRect, mFurtherRect1);
    // Zero also means that there is no tone record. The reader accepts only zero or the full
    // kToneInfoSize, so no partial size may be written here.
    const uint32_t toneSize = mToneInfo ? uint32_t(kToneInfoSize) : 0;
    Put<uint32_t>(record, kOffToneSize, toneSize);
    Put<uint32_t>(record, kOffScaleIndex, mScaleIndex);
    Put<uint32_t>(record, kOffScale1, mScale[0]);
    Put<uint32_t>(record, kOffScale2, mScale[1]);
    Put<double>(record, kOffSelection, mSelection.top);
    Put<double>(record, kOffSelection + 8, mSelection.left);
    Put<double>(record, kOffSelection + 16, mSelection.bottom);
    Put<double>(record, kOffSelection + 24, mSelection.right);

    UseSTADGamma(true);
    if (const uint16_t* tables = GetSharedGamma(kDataSTADGamma))
        std::memcpy(record + kOffSTADGamma, tables, size_t(kGammaSetBytes));
    Use1stGamma(true);
    if (const uint16_t* tables = GetSharedGamma(kDataFirstGamma))
        std::memcpy(record + kOffFirstGamma, tables, size_t(kGammaSetBytes));

    Put<uint32_t>(record, kOffPurposeItem, mPurposeItem);
    Put<uint32_t>(record, kOffOutputItem, mOutputItem);
    Put<uint32_t>(record, kOffInputResolution, mInputResolution);
    record[kOffOutputSwapped] = mOutputSwapped;
    Put<uint32_t>(record, kOffUnits, mUnits);

    // The variable parts follow in a set order: tone record, two fading slots, raw rows, picture.
    // CheckFlattenRecord computes its offsets from the same order, so the two must change
    // together.
    uint64_t pos = kFlattenFixedSize;
    if (toneSize) {
        // The swap works on a local copy, so the image's own tone data stays in host order. A
        // shorter source leaves zeros at the end of the copy, and a longer one is cut at
        // kToneInfoSize.
        unsigned char tone[kToneInfoSize] = {};
        std::memcpy(tone, mToneInfo.get(), size_t(std::min<long>(mToneInfoSize, kToneInfoSize)));
        GetToneInfoSwapHostToBig(tone);
        std::memcpy(record + pos, tone, kToneInfoSize);
        pos += kToneInfoSize;
    }

    // Written even when the correction is off or has no records. CreateImageSelf takes two slots
    // full of zeros as a sign that there is nothing to restore.
    std::memset(record + pos, 0, kGercCSlots);
    if (mGercC != kGercCOff && mGercCInfo) {
        for (int i = 0; i < 2; ++i) {
            unsigned char slot[kGercCSlotSize] = {};
            // Records lie kGercCRecordSize apart in memory but kGercCSlotSize apart in the file,
            // hence the two different strides. Slot bytes beyond the record stay zero.
            std::memcpy(slot, mGercCInfo.get() + i * kGercCRecordSize, kGercCRecordSize);
            GercCInfoSwapHostToBig(slot);
            std::memcpy(record + pos + i * kGercCSlotSize, slot, kGercCSlotSize);
        }
    }
    pos += kGercCSlots;

    if (raw) {
        // A failure here leaves before the final swap, so the buffer then holds no finished record
        // and the caller must not store it.
        if (OSErr err = GetRawData(record + pos, 0, 0, 0, 0))
            return err;
        const uint64_t size = OwnRawSize();
        // The swap happens in the output buffer, after the copy, so the image's rows keep host
        // order. Samples of 8 bits have no byte order and are left alone.
        if (mBitsPerSample == 16)
            Swap16Samples(record + pos, size);
        pos += size;
    }
    // The picture is the last part, so pos need not move on. It consists of single bytes and is
    // not swapped.
    if (picture)
        GetOffscreenImage(record + pos);

    // Comes last because each Put above writes in host order. A field stored after this call would
    // end up in the wrong order on a little-endian host.
    FlattenSwapHostToBig(record);
    return noErr;
}

// --- Reader --------------------------------------------------------------------------------

OSErr CImage::CheckFlattenRecord(const unsigned char* record, unsigned long size,
                                 SFlattenLayout& layout) {
    // Expects the fixed part in host order already. The length test comes first because the reads
    // below all fall inside the fixed part. A record that is too short gives eofErr, and a field
    // out of range gives paramErr.
    if (!record || size < kFlattenFixedSize)
        return eofErr;
    if (Get<uint32_t>(record, kOffVersion) != kFlattenVersion)
        return paramErr;

    SFlattenLayout l{};
    l.bounds = GetRect(record, kOffBounds);
    l.bitsPerSample = Get<uint32_t>(record, kOffBitsPerSample);
    l.samplesPerPixel = Get<uint32_t>(record, kOffSamplesPerPixel);
    l.resolution = Get<int32_t>(record, kOffResolution);
    l.rotation = Get<uint32_t>(record, kOffRotation);
    const uint32_t imageClass = Get<uint32_t>(record, kOffClass);
    const uint8_t rawByte = record[kOffRawPresent];
    const uint8_t pictureByte = record[kOffPicturePresent];
    l.toneSize = Get<uint32_t>(record, kOffToneSize);
    const uint32_t scaleIndex = Get<uint32_t>(record, kOffScaleIndex);

    // Equal edges pass, so an empty image is a valid record; its raw and picture sizes then come
    // out as zero.
    const bool shapeOk = l.bounds.top <= l.bounds.bottom && l.bounds.left <= l.bounds.right &&
                         (l.bitsPerSample == 8 || l.bitsPerSample == 16) &&
                         (l.samplesPerPixel == 1 || l.samplesPerPixel == 3) && l.resolution >= 0 &&
                         imageClass <= kImageClassFilmZoom && rawByte <= 1 && pictureByte <= 1;
    const bool settingsOk = Get<uint32_t>(record, kOffColorMode) <= kColor16Mode &&
                            l.rotation <= 3 && Get<uint32_t>(record, kOffDefaultRotation) <= 3 &&
                            Get<uint32_t>(record, kOffColorSetting) <= kColorSettingUserCurves &&
                            (scaleIndex == 1 || scaleIndex == 2) &&
                            (l.toneSize == 0 || l.toneSize == kToneInfoSize);
    if (!shapeOk || !settingsOk)
        return paramErr;
    // The edges are 16-bit, so a side is at most 65535. A full-size image with three 16-bit
    // samples needs about 25.8 billion bytes, which overflows 32 bits but fits the 64-bit
    // arithmetic used from here on.
    const uint64_t width = uint64_t(l.bounds.right - l.bounds.left);
    const uint64_t height = uint64_t(l.bounds.bottom - l.bounds.top);
    if (Get<uint32_t>(record, kOffReceivedLines) > height)
        return paramErr;
    for (int i = 0; i < 4; ++i) {
        // Bytes from a file can form a NaN or an infinity, and either would spoil later arithmetic
        // with the selection.
        if (!std::isfinite(Get<double>(record, kOffSelection + 8 * i)))
            return paramErr;
    }

    l.imageClass = EImageClass(imageClass);
    l.rawPresent = rawByte == 1;
    l.picturePresent = pictureByte == 1;
    l.rawOffset = kFlattenFixedSize + l.toneSize + kGercCSlots;
    // 100 × 50 pixels with three 16-bit samples give 30000 raw bytes and a picture of 15000, since
    // a picture pixel takes 3 bytes whatever the sample depth.
    const uint64_t rawSize = width * height * l.samplesPerPixel * (l.bitsPerSample / 8);
    l.rawSize = l.rawPresent ? rawSize : 0;
    l.pictureSize = l.picturePresent ? width * height * 3 : 0;
    l.end = l.rawOffset + l.rawSize + l.pictureSize;
    // Extra bytes after the last part are tolerated; only a record that ends too early is refused.
    if (l.end > size)
        return eofErr;
    // The caller's layout is written only after every check has passed, so it stays as it was on
    // an error.
    layout = l;
    return noErr;
}

// Needs a record whose fixed part is in host order, as UnflattenImage hands it to the creators.
// The caller owns the image returned; a null result comes with a code in error, which may itself
// be null.
CImage* CImage::CreateImage(const unsigned char* record, unsigned long size, OSErr* error) {
    OSErr scratch = noErr;
    OSErr& err = error ? *error : scratch;
    SFlattenLayout layout{};
    err = CheckFlattenRecord(record, size, layout);
    if (err != noErr)
        return nullptr;
    std::unique_ptr<CImage> image;
    try {
        image =
            std::make_unique<CImage>(layout.bounds, layout.resolution, layout.bitsPerSample,
                                     layout.samplesPerPixel, layout.rotation, layout.imageClass, 0);
        // The constructor only receives the shape; settings, tables and pixels are filled in here.
        // If that fails halfway, the unique_ptr destroys the unfinished image.
        err = image->CreateImageSelf(record, size);
    } catch (const LException& e) {
        err = e.GetErrorCode() < 0 ? OSErr(e.GetErrorCode()) : OSErr(ioErr);
    } catch (const std::bad_alloc&) {
        err = memFullErr;
    }
    return err == noErr ? image.release() : nullptr;
}

// Finds the creator registered for the record's tag and gives it a prepared copy of the record.
// The first entry with a matching tag wins, and an unknown tag gives paramErr.
CImage* CImage::UnflattenImage(const unsigned char* record, unsigned long size, OSErr* error) {
    OSErr scratch = noErr;
    OSErr& err = error ? *error : scratch;
    err = noErr;
    if (!record || size < 8) {
        err = eofErr;
        return nullptr;
    }
    // The record is still in file order here, so the tag is read with LoadBig32 and not with Get.
    const uint32_t kind = LoadBig32(record);
    ImageCreatorProc creator = nullptr;
    for (const SImageCreator& entry : sCleators) {
        if (entry.kind == kind) {
            creator = entry.creator;
            break;
        }
    }
    if (!creator) {
        err = paramErr;
        return nullptr;
    }
    // The swap below touches the whole fixed part, so a shorter record has to be turned away
    // before it.
    if (size < kFlattenFixedSize) {
        err = eofErr;
        return nullptr;
    }
    // The creators read a copy whose fixed part is in host order.
    std::vector<unsigned char> copy;
    try {
        copy.assign(record, record + size);
    } catch (const std::bad_alloc&) {
        err = memFullErr;
        return nullptr;
    }
    FlattenSwapBigToHost(copy.data());
    CImage* image = creator(copy.data(), size, &err);
    // A creator may return null without setting a code; paramErr makes sure that a null result
    // does not come with noErr.
    if (!image && err == noErr)
        err = paramErr;
    return image;
}

OSErr CImage::CreateImageSelf(const unsigned char* record, unsigned long size) {
    SFlattenLayout layout{};
    // Only the record and its size are passed in, so the check runs again to obtain the layout,
    // and the function also stands on its own.
    if (OSErr err = CheckFlattenRecord(record, size, layout))
        return err;

    mImageState = Get<uint32_t>(record, kOffState);
    mReceivedLines = Get<uint32_t>(record, kOffReceivedLines);
    mColorMode = EColorMode(Get<uint32_t>(record, kOffColorMode));
    mThreshold = Get<uint32_t>(record, kOffThreshold);
    mRotation = Get<uint32_t>(record, kOffRotation);
    mDefaultRotation = Get<uint32_t>(record, kOffDefaultRotation);
    mColorSetting = EColorSetting(Get<uint32_t>(record, kOffColorSetting));
    mUnsharp = record[kOffUnsharp] != 0;
    mNegaPosi = record[kOffNegaPosi] != 0;
    mMirror = record[kOffMirror] != 0;
    mStadOn = record[kOffStadOn] != 0;
    mStadStale = record[kOffStadStale] != 0;
    mDocumentType = Get<uint16_t>(record, kOffDocumentType);
    mLastStadRect = GetRect(record, kOffLastStadRect);
    mSelection.top = Get<double>(record, kOffSelection);
    mSelection.left = Get<double>(record, kOffSelection + 8);
    mSelection.bottom = Get<double>(record, kOffSelection + 16);
    mSelection.right = Get<double>(record, kOffSelection + 24);
    // Set directly and not through SetGERCC, which would mark the image dirty on a change and
    // could start a render before the tables and rows are in place.
    mGercC = EGercC(Get<uint32_t>(record, kOffGercC));
    mBackLight = EBackLight(Get<uint32_t>(record, kOffBackLight));
    mFurtherRect1 = GetRect(record, kOffFurtherRect);
    mPurposeItem = Get<uint32_t>(record, kOffPurposeItem);
    mOutputItem = Get<uint32_t>(record, kOffOutputItem);
    mInputResolution = Get<uint32_t>(record, kOffInputResolution);
    mOutputSwapped = record[kOffOutputSwapped] != 0;
    mUnits = Get<uint32_t>(record, kOffUnits);
    mScaleIndex = Get<uint32_t>(record, kOffScaleIndex);
    mScale[0] = Get<uint32_t>(record, kOffScale1);
    mScale[1] = Get<uint32_t>(record, kOffScale2);

    // The gamma tables belong to the fixed part and are already in host order, so they are passed
    // on without a swap.
    if (OSErr err = SetImageData(kDataSTADGamma, record + kOffSTADGamma, kGammaSetBytes))
        return err;
    if (OSErr err = SetImageData(kDataFirstGamma, record + kOffFirstGamma, kGammaSetBytes))
        return err;

    uint64_t pos = kFlattenFixedSize;
    if (layout.toneSize) {
        // The tone part of the record is still big-endian, and the record is const, so it is
        // swapped in a local copy.
        unsigned char tone[kToneInfoSize];
        std::memcpy(tone, record + pos, kToneInfoSize);
        SetToneInfoSwapBigToHost(tone);
        SetToneInfo(tone, long(layout.toneSize));
        // No result of SetToneInfo is looked at; a tone pointer that is still null is what shows
        // the failure.
        if (!mToneInfo)
            return memFullErr;
        pos += kToneInfoSize;
    }

    if (mGercC != kGercCOff) {
        // Two empty slots mean that the writer had no records: the correction makes them
        // again when it runs.
        const unsigned char* slots = record + pos;
        const bool empty =
            std::all_of(slots, slots + kGercCSlots, [](unsigned char b) { return b == 0; });
        // If MakeGERCCInfo fails, the saved records are skipped without an error and the rest of
        // the image is still restored.
        if (!empty && MakeGERCCInfo()) {
            for (int i = 0; i < 2; ++i) {
                unsigned char slot[kGercCSlotSize];
                std::memcpy(slot, slots + i * kGercCSlotSize, kGercCSlotSize);
                GercCInfoSwapBigToHost(slot);
                std::memcpy(mGercCInfo.get() + i * kGercCRecordSize, slot, kGercCRecordSize);
            }
        }
    }
    // The slots take up their space even when the correction is off, so pos moves past them in
    // every case.
    pos += kGercCSlots;

    const uint64_t rawSize = OwnRawSize();
    // An image with an empty side has no rows and no picture, and the whole block is skipped.
    if (rawSize != 0) {
        if (layout.rawPresent) {
            // The rows go to the cache file and come back on first use.
            std::unique_ptr<unsigned char[]> rows(new (std::nothrow) unsigned char[rawSize]);
            if (!rows)
                return memFullErr;
            std::memcpy(rows.get(), record + pos, rawSize);
            if (mBitsPerSample == 16)
                Swap16Samples(rows.get(), rawSize);
            if (OSErr err = SetImageData(kDataRaw, rows.get(), long(rawSize)))
                return err;
            mPurged = true;
            // Moves only when raw rows are present; without them the picture starts directly after
            // the fading slots.
            pos += rawSize;
        }
        if (layout.picturePresent) {
            // The offscreen has to exist before the next step, which goes through mOffscreen
            // without a test.
            if (OSErr err = UpdateOffscreen())
                return err;
            UImage::RawDataToXRGB(record + pos, GetGWorldPixMap(mOffscreen->GetMacGWorld()));
        }
        SetScanFlow(nullptr);
    }
    // Cleared at the end, so the restored image starts out as unchanged whatever the calls above
    // did to the flag.
    mDirty = false;
    return noErr;
}
