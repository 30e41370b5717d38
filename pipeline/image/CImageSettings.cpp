// The image's display settings: each setter stores its value, marks the image dirty only when
// the change alters what a finished render shows, and re-renders the whole image when asked.
// Also the gamma tables the display reads besides the storage's own, the progress callback of
// renders and the device name the corrections are given.
#include "pipeline/image/CImage.h"

#include "core/params/CParamDB.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

// These are shared by all images: one callback, one block size and one device name hold for every
// render.
CImage::ProcessingCallback CImage::sCallback = nullptr;
void* CImage::sCallbackUser1 = nullptr;
void* CImage::sCallbackUser2 = nullptr;
long CImage::sCallbackLines = 20;
char CImage::sDeviceName[256] = {};

namespace {

constexpr uint32_t kBaseGammaKind = 0x10000007;
constexpr uint32_t kBaseGammaMask = 8;
constexpr size_t kTableBytes = size_t(kGammaEntries) * sizeof(uint16_t);

} // namespace

// A null callback switches progress off, and each render then runs as one block. The line count is
// kept at 1 or more, since the render loop advances by it.
void CImage::SetProcessingCallback(ProcessingCallback callback, void* user1, void* user2,
                                   long lines) {
    sCallback = callback;
    sCallbackUser1 = user1;
    sCallbackUser2 = user2;
    sCallbackLines = lines > 0 ? lines : 1;
}

void CImage::SetDeviceName(const char* name) {
    // Clearing first and copying at most 255 characters keeps the name terminated at any length. A
    // null name leaves it empty.
    std::memset(sDeviceName, 0, sizeof(sDeviceName));
    if (name)
        std::strncpy(sDeviceName, name, sizeof(sDeviceName) - 1);
}

// --- Setters -------------------------------------------------------------------------------

short CImage::ConvertColor(EColorMode mode, bool refresh) {
    // Compared before the new mode is stored. Two modes that agree on being colour and on being
    // black and white count as the same picture, so switching between them does not set mDirty.
    if (IsColorMode(mode) != IsColorMode(mColorMode) ||
        IsBackWhiteMode(mode) != IsBackWhiteMode(mColorMode))
        mDirty = true;
    mColorMode = mode;
    mStadStale = true;
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

// The value is stored in any mode, but it shows only in black and white, so only there does it
// mark the image or cause a render.
short CImage::SetThreshold(unsigned long threshold, bool refresh) {
    const bool blackWhite = IsBackWhiteMode(mColorMode);
    if (threshold != mThreshold && blackWhite)
        mDirty = true;
    mThreshold = uint32_t(threshold);
    return refresh && blackWhite ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

short CImage::SetColorSetting(EColorSetting setting, bool refresh, const SCMMProfInfo* source,
                              const SCMMProfInfo* destination) {
    if (setting != mColorSetting)
        mDirty = true;
    mColorSetting = setting;
    // The profiles have to be in place before the render below, which opens its colour world with
    // them. For other settings both arguments are ignored.
    if (setting == kColorSettingColorSync)
        SetColorSyncProfiles(source, destination);
    mStadStale = true;
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

// Switching this off does not leave film unsharpened: ImageProcessing then uses the film variant
// of the step.
short CImage::SetUnsharp(bool on, bool refresh) {
    if (on != mUnsharp)
        mDirty = true;
    mUnsharp = on;
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

short CImage::SetLuFexImage(EBackLight level, bool refresh, unsigned char drawBands) {
    if (level != mBackLight)
        mDirty = true;
    mBackLight = level;
    return refresh ? ImageProcessing(0, GetHeight(), 1, drawBands) : short(0);
}

short CImage::NegaPosiImage(bool on, bool refresh) {
    if (on != mNegaPosi)
        mDirty = true;
    mNegaPosi = on;
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

short CImage::MirrorImage(bool on, bool refresh, long* rotation) {
    if (on != mMirror)
        mDirty = true;
    mMirror = on;
    // Passing rotation also swaps the quarter turns, so 1 is stored and handed back as 3, while 0
    // and 2 stay. With a null pointer mRotation is left alone.
    if (rotation) {
        if (mRotation == 1)
            mRotation = 3;
        else if (mRotation == 3)
            mRotation = 1;
        *rotation = long(mRotation);
    }
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

short CImage::RotateImage(long rotation, unsigned char refresh) {
    // Refused before anything is stored. The drawing code knows just the turns 0 to 3 and draws
    // nothing for others.
    if (rotation < 0 || rotation > 3)
        return paramErr;
    if (uint32_t(rotation) != mRotation)
        mDirty = true;
    mRotation = uint32_t(rotation);
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

short CImage::ApplySTADGamma(unsigned char on, unsigned char refresh) {
    mStadOn = on != 0;
    // With STAD off, DoSoftGamma falls back to the base tables, so they are fetched anew before
    // the render.
    if (!mStadOn)
        FetchBase2ndGamma();
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

// --- Gamma tables ----------------------------------------------------------------------------

void CImage::GetSTADGamma(unsigned short** red, unsigned short** green, unsigned short** blue) {
    // With STAD on, a generation still pending is run first, so the tables match its stored
    // rectangle. Each output may be null by itself. If there are no tables, the outputs are left
    // as the caller set them.
    if (mStadOn) {
        if (mPendingWork & kPendingStad)
            AdaptiveGammaGenerate(mPendingStadRect, 0, 0);
        UseSTADGamma(1);
        uint16_t* tables = GetSharedGamma(kDataSTADGamma);
        if (!tables)
            return;
        if (red)
            *red = tables;
        if (green)
            *green = tables + kGammaEntries;
        if (blue)
            *blue = tables + 2 * kGammaEntries;
        return;
    }
    // With STAD off, nothing is fetched unless all three outputs are given. They may still come
    // back null when there are no base tables.
    if (red && green && blue) {
        // The image's copy, not the store's file, which may be freed by the next request.
        FetchBase2ndGamma();
        *red = mBase2ndGamma[0];
        *green = mBase2ndGamma[1];
        *blue = mBase2ndGamma[2];
    }
}

void CImage::CopyStadGamma(CImage* other) {
    if (!other)
        return;
    // Called for its side effects: with STAD on, pending tables are generated and UseSTADGamma
    // runs before the other image is told. The null outputs mean no pointers are wanted.
    GetSTADGamma(nullptr, nullptr, nullptr);
    other->SetSTADGamma(nullptr);
}

void CImage::FetchBase2ndGamma() {
    unsigned short *red = nullptr, *green = nullptr, *blue = nullptr;
    Get2ndBaseGamma(&red, &green, &blue);
    // Cleared before anything can fail, so an early return leaves three nulls and never pointers
    // from an earlier fetch. The buffer itself is kept and used again.
    std::fill(std::begin(mBase2ndGamma), std::end(mBase2ndGamma), nullptr);
    if (!red || !green || !blue)
        return;
    if (!mBase2ndGammaCopy) {
        mBase2ndGammaCopy.reset(new (std::nothrow) uint16_t[3 * size_t(kGammaEntries)]);
        // Without memory for the copy the image has no base tables, as without a store.
        if (!mBase2ndGammaCopy)
            return;
    }
    // Outside colour modes the three sources are the same table, so the copy holds it three times
    // and callers need no special case.
    const unsigned short* sources[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel) {
        uint16_t* table = mBase2ndGammaCopy.get() + size_t(channel) * kGammaEntries;
        std::memcpy(table, sources[channel], kTableBytes);
        mBase2ndGamma[channel] = table;
    }
}

// All three pointers must be valid, as they are written at once. The tables returned belong to the
// store, which is why FetchBase2ndGamma copies them.
void CImage::Get2ndBaseGamma(unsigned short** red, unsigned short** green, unsigned short** blue) {
    *red = *green = *blue = nullptr;
    CParamDB* store = CParamDB::GetDB();
    if (!store)
        return;
    const bool color = IsColorMode(mColorMode);
    // The request names the source (1 for anything but flatbed), the mode (2 for colour, 1
    // otherwise) and whether the film is negative, so a change of any of these asks for another
    // set.
    SPDBHeader request{};
    request.kind = kBaseGammaKind;
    request.id = mImageClass != kImageClassFlatbed ? 1 : 0;
    request.key = color ? 2 : 1;
    request.byte = IsNegativeFilm() ? 1 : 0;
    request.mask = kBaseGammaMask;
    auto* block = static_cast<unsigned char*>(store->GetData(request));
    if (!block)
        return;
    // A colour block holds three tables in a row, kTableBytes apart. Otherwise only the first is
    // read, and all three outputs point to it.
    auto* first = reinterpret_cast<unsigned short*>(block);
    *red = first;
    *green = color ? reinterpret_cast<unsigned short*>(block + kTableBytes) : first;
    *blue = color ? reinterpret_cast<unsigned short*>(block + 2 * kTableBytes) : first;
}
