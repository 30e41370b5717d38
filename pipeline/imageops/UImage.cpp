/*
 * Keeps the process-wide state that the image operations share and makes the packed line buffers
 * that conversions write into. Initialize fills the gamma tables and Terminate drops them, so the
 * table getters return null outside that span and pointers taken from them must not outlive it.
 * The curve-point record lives in the same state and is refilled on each translation.
 */
#include "pipeline/imageops/UImage.h"

#include "classlib/LException.h"
#include "core/params/ToneDataFiles.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImageState.h"
#include "toolbox/Gestalt.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace imageops {

// The four spare lines are part of each request: 100 lines of 300 bytes ask for 104 × 300 = 31200.
// A zero line length gives null.
unsigned char* NewLines(uint32_t height, uint64_t lineBytes) {
    const uint64_t bytes = (uint64_t(height) + 4) * lineBytes;
    if (lineBytes == 0 || bytes > uint64_t(std::numeric_limits<long>::max()))
        return nullptr;
    return reinterpret_cast<unsigned char*>(kNewPtr(long(bytes)));
}

UImageState& State() {
    static UImageState state;
    return state;
}

} // namespace imageops

using imageops::State;

namespace {

constexpr OSType kColorSyncVersionSelector = 'cmtc';
constexpr SInt32 kColorSync48bitVersion = 0x25F;
constexpr double kDegamma = 1.0 / 1.8;
constexpr double kSoftGamma = 1.8;

template <typename T>
std::unique_ptr<T[]> Allocate(size_t count) {
    std::unique_ptr<T[]> block(new (std::nothrow) T[count]);
    if (!block)
        ThrowMemFail();
    return block;
}

void ThrowIfTableFailed(short err) {
    if (err != noErr)
        Throw_(err);
}

} // namespace

OSErr UImage::Initialize() {
    auto& s = State();
    s.hasAltivec = false;
    s.colorSync48bit = false;
    SInt32 version = 0;
    const OSErr result = Gestalt(kColorSyncVersionSelector, &version);
    // Strictly greater: 0x25F itself leaves the flag false, 0x260 sets it. A failed query does not
    // stop the curves from being built; its error is returned at the end.
    if (result == noErr)
        s.colorSync48bit = version > kColorSync48bitVersion;
    Terminate();
    try {
        auto work = Allocate<uint16_t>(256);
        ThrowIfTableFailed(Create_GammaTable(work.get(), 256, 256, kDegamma));
        s.degamma8 = Allocate<uint8_t>(256);
        for (int i = 0; i < 256; ++i)
            s.degamma8[i] = uint8_t(work[i] & 0xFF);
        // The byte table has been copied out by now, so the same block is refilled for the 65536
        // range and handed over as degamma16.
        ThrowIfTableFailed(Create_GammaTable(work.get(), 256, 65536, kDegamma));
        s.degamma16 = std::move(work);
        s.softGamma18 = Allocate<uint16_t>(65536);
        ThrowIfTableFailed(Create_GammaTable(s.softGamma18.get(), 65536, 65536, kSoftGamma));
    } catch (const LException& e) {
        // Drops the tables built before the failure, so no partial set stays behind.
        Terminate();
        return OSErr(e.GetErrorCode());
    }
    return result;
}

void UImage::Terminate() {
    auto& s = State();
    s.degamma8.reset();
    s.degamma16.reset();
    s.softGamma18.reset();
    s.masking.reset();
    s.maskHeader.reset();
}

bool UImage::IsColorSync48bit() {
    return State().colorSync48bit;
}

const uint8_t* UImage::GetDefDegammaCurve8() {
    return State().degamma8.get();
}

const uint16_t* UImage::GetDefDegammaCurve16() {
    return State().degamma16.get();
}

const uint16_t* UImage::GetSoftGamma18Curve() {
    return State().softGamma18.get();
}

KunekuneData* UImage::TranslateWDParam(const void* block) {
    KunekuneData& record = State().kunekune;
    std::memset(&record, 0, sizeof record);
    if (!block) {
        record.Count = 2;
        return &record;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    // Copying by memcpy lets the block start at any address.
    auto word = [bytes](size_t index) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * index, 4);
        return v;
    };
    // The record holds 15 pairs; a larger count would run past it.
    const uint32_t count = std::min<uint32_t>(word(0), imageops::kKunekunePairs);
    record.Count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Word 0 is the count and word 1 is skipped, so pair 3 comes from words 8 and 9.
        record.X[i] = int32_t(word(2 + 2 * i));
        record.Y[i] = int32_t(word(3 + 2 * i));
    }
    return &record;
}
