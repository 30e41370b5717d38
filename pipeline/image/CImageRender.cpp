// The display chain of an image: raw lines are run block by block through the fixed steps of
// the image's scan-flow row (degamma, first gamma of film, soft masking, to gray, soft gamma),
// colour matching, black and white, the whole-image corrections, negative/positive and mirror,
// and drawn rotated into the 32-bit offscreen.
//
// All blocks of one render keep one sample format: when a whole-image correction of film
// needs 16-bit samples, no block is narrowed to 8 bits before it has run, so the correction
// always sees rows of one width and the offscreen never receives 16-bit rows.
//
// A whole-image render keeps the blocks as they stand before the soft gamma; the next
// whole-image render whose inputs are unchanged (same raw pixels, row, colour mode, first
// gamma and masking) starts from that copy, so a change of tone curves redoes only the curves
// and what follows them.
#include "pipeline/image/CImage.h"

#include "classlib/LException.h"
#include "classlib/LGWorld.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawGeometry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

using fv::qd::RectHeight;
using fv::qd::RectWidth;

namespace {

// 24 bits counts as narrow although it is more than 16, because the test is about two-byte samples
// and not about pixel size. A comparison such as bits > 8 would be wrong here.
bool IsWide(uint32_t bits) {
    return bits == 16 || bits == 48;
}

// Anything other than 8 or 16 is taken as three samples per pixel, so 24 and 48 both give 3.
uint32_t SamplesOf(uint32_t bits) {
    return bits == 8 || bits == 16 ? 1 : 3;
}

// A 64-bit FNV-style mix over whole words: fast enough to run over a preview on every render.
class Hasher {
public:
    // Whole 8-byte words are mixed first, then the 0 to 7 bytes left over, zero-filled, with their
    // count in the top byte. Twelve bytes give one word and a tail of 4. The count keeps three
    // zero bytes apart from four zero bytes, and the tail is mixed even when nothing is left over.
    // The memcpy lets data start at any address.
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            Mix(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        Mix(tail ^ (uint64_t(size - i) << 56));
    }
    void Add(uint64_t value) { Mix(value); }
    uint64_t Value() const { return mHash ^ (mHash >> 29); }

private:
    // The multiplication carries only towards the high bits, so the last shift folds those back
    // into the low half before the next word comes in.
    void Mix(uint64_t word) {
        mHash ^= word;
        mHash *= 0x100000001B3ull;
        mHash ^= mHash >> 32;
    }
    uint64_t mHash = 0xCBF29CE484222325ull;
};

} // namespace

void CImage::ColorWorldCloser::operator()(OpaqueCMWorldRef* world) const {
    cmm_Close(world);
}

// --- Whole renders -----------------------------------------------------------------------

short CImage::ImageProcessing(long first, long last, unsigned char fullRender,
                              unsigned char drawBands) {
    // Returning 0 does not prove that anything was drawn: a disabled refresh, a hidden image,
    // missing raw data, an empty line range and a failed allocation all return it too.
    if (mRefreshDisable.Get() != 0)
        return 0;
    // A hidden image only records that a render is owed. The bit is cleared near the end of a
    // render that runs through.
    if (!mVisible) {
        mPendingWork |= kPendingRender;
        return 0;
    }
    const long height = GetHeight();
    const long width = GetWidth();
    if (LoadRawImage() != noErr || !GetRawImage() || width <= 0)
        return 0;
    // Callers may pass a range that reaches past the image. It is cut to 0..height, and a range
    // that is empty after that ends the call.
    first = std::max(first, 0L);
    last = std::min(last, height);
    if (first >= last)
        return 0;

    const long total = last - first;
    const bool partial = height != total;
    // Six bytes per pixel is the widest format in use, three samples of two bytes. The buffer
    // covers all lines of the run and not just one block, since the whole-image steps need them
    // together.
    const unsigned long workRowBytes = static_cast<unsigned long>(width) * 6;
    std::unique_ptr<unsigned char[]> work(new (std::nothrow)
                                              unsigned char[size_t(total) * workRowBytes]);
    if (!work)
        return 0;

    const bool color = IsColorMode(mColorMode);
    const bool matching = color && mColorSetting == kColorSettingColorSync;
    const bool fading = color && mColorSetting == kColorSettingRecommended && mGercC != kGercCOff;
    const bool backlight = mColorMode != kBlackWhiteMode &&
                           mColorSetting == kColorSettingRecommended &&
                           mBackLight != kBackLightOff && !(mImageState & kStateNoBacklight);
    // Film with mUnsharp off is still sharpened: the same step runs, but DoAdvUSM is told through
    // its second argument that this is the film variant. With mUnsharp on, film takes the ordinary
    // variant.
    const bool filmSharpening = mImageClass == kImageClassFilm && !mUnsharp;
    const bool unsharp = mColorMode != kBlackWhiteMode && (mUnsharp || filmSharpening);
    const bool film = mImageClass == kImageClassFilm || mImageClass == kImageClassFilmZoom;
    // Film corrections run on 16-bit samples: every block of a run that will reach them stays
    // wide until they have run.
    const bool holdWide = film && (fading || backlight) && !partial;
    // Without a callback the run is one single block. With one, 50 lines at an interval of 20 are
    // handled as blocks of 20, 20 and 10.
    const long interval = sCallback ? std::max(sCallbackLines, 1L) : total;

    // The fixed steps of a whole-image render may come from the last one.
    const bool whole = !partial;
    SImageParam rawAll{};
    rawAll.bits = mBitsPerSample * mSamplesPerPixel;
    rawAll.width = uint32_t(width);
    rawAll.height = uint32_t(height);
    rawAll.rowBytes = uint32_t(GetRowBytes());
    rawAll.data = GetRawImage();
    bool reuse = false;
    // RenderKey takes the row from mScanFlow, so SetScanFlow has to be called before the key is
    // built. If the key differs, the old copy is dropped here and RenderBlock fills a new one
    // during the loop.
    if (whole) {
        if (first == 0)
            SetScanFlow(nullptr);
        mRenderKey = RenderKey(rawAll, fullRender != 0);
        reuse = mRenderCache.valid && mRenderCache.key == mRenderKey;
        if (!reuse) {
            mRenderCache.valid = false;
            mRenderCache.pixels.clear();
        }
    }

    short result = 0;
    bool deferred = false;
    unsigned char* const start = work.get();
    // Marks where the next block is written. Finished blocks use at most the six bytes per pixel
    // reserved for them, so there is room for a full-width block at this place even after earlier
    // ones were narrowed.
    unsigned char* at = start;
    for (long L = first; L < last;) {
        const long n = std::min(interval, last - L);
        const bool lastBlock = L + n >= last;
        if (L == 0) {
            SetScanFlow(nullptr);
            if (matching) {
                mColorWorld.reset();
                CMWorldRef world = nullptr;
                if (cmm_Open(mSourceProfile, mDestinationProfile, &world) == 0)
                    mColorWorld.reset(world);
            }
        }
        // Progress is reported before the block is done. For 50 lines in blocks of 20 the callback
        // sees 0, 20 and 40 of 50, and the call after the loop reports 50 of 50.
        if (sCallback)
            sCallback(L - first, total, sCallbackUser1, sCallbackUser2);

        // The block starts out as a view of the raw rows. The fixed steps then turn it into a
        // description of the rows in the work buffer, with their new bits and rowBytes.
        SImageParam block = rawAll;
        block.height = uint32_t(n);
        block.data = rawAll.data + size_t(L) * rawAll.rowBytes;
        if (whole)
            RenderBlock(&block, at, workRowBytes, fullRender, L, reuse);
        else
            ImageProcessingSelf(&block, at, workRowBytes, fullRender);
        // Has to come before the narrowing below, since DoColorSync leaves every block alone that
        // is not 48-bit.
        if (matching && mColorWorld)
            DoColorSync(mColorWorld.get(), &block);
        // The conversion writes over its own rows, one byte per pixel and without gaps. As the
        // block is 8-bit afterwards, the narrowing step passes it by.
        if (mScanFlow && mScanFlow->toBlackWhite) {
            SImageParam bw = block;
            bw.bits = 8;
            bw.rowBytes = bw.width;
            UImage::DoConvertToBW(block, bw, mThreshold, mScanFlow->toBlackWhite, false);
            block = bw;
        }

        long drawStart = L;
        // Makes the block stand for all lines of the run, keeping the bits and rowBytes of the
        // current block. This works only because the earlier blocks lie directly before it in the
        // same format.
        auto widen = [&] {
            block.data = start;
            block.height = uint32_t(total);
            drawStart = first;
        };
        // Runs a step once, on the last block of a whole-image render, when all lines are in the
        // buffer. In every other case it just notes that the step is still owed. Earlier blocks
        // set deferred and the last one clears it again, while in a partial render it stays set.
        // The value of the last step that ran becomes the result of ImageProcessing.
        auto wholeStep = [&](bool on, auto step) {
            if (!on)
                return;
            if (!partial && lastBlock) {
                widen();
                result = step(&block);
                deferred = false;
            } else {
                deferred = true;
            }
        };
        auto fadingStep = [&](SImageParam* b) { return DoGERCC(b); };
        auto backlightStep = [&](SImageParam* b) { return DoLuFex(b); };
        if (film) {
            wholeStep(fading, fadingStep);
            wholeStep(backlight, backlightStep);
        }
        // With holdWide, the height test is true only after a film correction has widened the
        // block, so the rows of the whole image are narrowed in one go. Without it each block is
        // narrowed by itself. Either way 48 bits become 24, 16 become 8, and the rows close up.
        if (IsWide(block.bits) && (!holdWide || (lastBlock && block.height == uint32_t(total)))) {
            UImage::Do16bitTo8bit(block, false);
            block.bits = block.bits == 16 ? 8 : 24;
            block.rowBytes = block.width * SamplesOf(block.bits);
        }
        // Images that are not film get the same two corrections, but after the narrowing, so they
        // see one-byte samples.
        if (!film) {
            wholeStep(fading, fadingStep);
            wholeStep(backlight, backlightStep);
        }
        // The last block now covers the whole run, so negative and mirror are applied once to
        // every line of it, and a draw that follows starts at line first.
        if (lastBlock) {
            widen();
            if (mNegaPosi)
                UImage::DoNegaPosi(block);
            if (mMirror)
                UImage::DoInversion(block);
        }
        // Sharpening comes after negative and mirror and works on the narrowed rows.
        wholeStep(unsharp, [&](SImageParam* b) { return DoAdvUSM(b, filmSharpening); });

        // A block is drawn at once when neither fading nor sharpening is on, or when a partial
        // render asked for bands. A whole-image render is drawn in full with its last block in any
        // case. A partial render with fading or sharpening and without drawBands draws nothing.
        const bool draw = (drawBands && partial) || (!fading && !unsharp) ||
                          (!partial && lastBlock);
        if (draw && !IsWide(block.bits))
            Rotate(&block, static_cast<unsigned long>(drawStart), block.height);

        // Advances by the size the block has now, after narrowing, so that the next one follows
        // without a gap, as widen needs. The last block may already describe the whole run, and
        // nothing comes after it.
        if (!lastBlock)
            at += size_t(block.rowBytes) * block.height;
        L += n;
    }
    if (whole) {
        // The copy counts only if it holds exactly height rows of the kept layout. A block that
        // could not be kept leaves it empty or short, and it is then thrown away instead of
        // serving the next render.
        const bool complete =
            !mRenderCache.pixels.empty() &&
            mRenderCache.pixels.size() == size_t(mRenderCache.layout.rowBytes) * size_t(height);
        if (reuse && complete && mRenderCache.valid)
            ++mRenderReused;
        mRenderCache.valid = complete;
        mRenderCache.key = mRenderKey;
        if (!complete)
            mRenderCache.pixels.clear();
    }
    // Closed once a run reaches the bottom of the image. Between the partial runs before that it
    // must stay open.
    if (height <= last && matching)
        mColorWorld.reset();
    work.reset();
    if (sCallback)
        sCallback(total, total, sCallbackUser1, sCallbackUser2);
    mPendingWork &= ~kPendingRender;
    // An image that still lacks one of its whole-image steps stays dirty, so a run of bands with
    // fading, backlight or sharpening on does not pass for a finished render.
    mDirty = deferred;
    mImageState &= ~kStateRenderAgain;
    return result;
}

CImage::SRenderKey CImage::RenderKey(const SImageParam& raw, bool fullRender) {
    SRenderKey key;
    // Only what acts before the soft gamma goes into the key. The softGamma selector, the later
    // curves, mirror, rotation and sharpening are left out, so changing one of them keeps the copy
    // usable.
    key.row = mScanFlow;
    if (mScanFlow) {
        key.widening = mScanFlow->widening;
        key.softMasking = mScanFlow->softMasking;
        key.toGray = mScanFlow->toGray;
    }
    key.colorMode = mColorMode;
    key.bits = raw.bits;
    key.width = raw.width;
    key.height = raw.height;

    Hasher hash;
    // Only the pixel bytes of a row are hashed, not the padding up to rowBytes: 100 pixels of 48
    // bits give 600 bytes.
    const size_t lineBytes = size_t(raw.width) * (raw.bits / 8);
    for (uint32_t y = 0; y < raw.height; ++y)
        hash.Add(raw.data + size_t(y) * raw.rowBytes, lineBytes);
    // Packed so that the parts do not overlap: fullRender in bit 0, negative in bit 1, the image
    // class from bit 8 up. Class 2, negative, with a full render gives 0x203.
    hash.Add(uint64_t(mImageClass) << 8 | uint64_t(IsNegativeFilm()) << 1 | uint64_t(fullRender));
    // The same condition under which RunFixedSteps applies the first gamma. The table contents are
    // hashed, read from r alone for kGammaSetBytes, so that many bytes must follow it. No table,
    // or a fetch that throws, is marked by a word of all ones.
    if (fullRender && mImageClass == kImageClassFilm) {
        unsigned short *r = nullptr, *g = nullptr, *b = nullptr;
        try {
            GetFirstGamma(&r, &g, &b);
        } catch (...) {
            r = nullptr;
        }
        if (r)
            hash.Add(r, size_t(kGammaSetBytes));
        else
            hash.Add(~0ull);
    }
    // Hashes the coefficients themselves, so masking data that changed in place is noticed too.
    // The arguments must match those DoSoftMasking passes in a colour mode, or the key would watch
    // the wrong set.
    if (key.softMasking && IsColorMode(mColorMode)) {
        const bool filmSource = mImageClass != kImageClassFlatbed;
        if (const SMasking* masking =
                UImage::GetSoftMaskingData(filmSource, IsNegativeFilm(), 2, false))
            hash.Add(masking, sizeof(SMasking));
    }
    key.inputHash = hash.Value();
    return key;
}

// One block of a whole-image render: the steps before the soft gamma come from the kept copy
// when it is valid, or are run and kept; then the soft gamma.
short CImage::RenderBlock(SImageParam* block, unsigned char* work, unsigned long workRowBytes,
                          unsigned char fullRender, long blockFirst, bool reuse) {
    auto& cache = mRenderCache;
    if (reuse) {
        // Every block of the kept render had the layout of the first one.
        SImageParam kept = cache.layout;
        kept.height = block->height;
        kept.data = work;
        const size_t offset = size_t(blockFirst) * kept.rowBytes;
        const size_t bytes = size_t(kept.rowBytes) * kept.height;
        if (offset + bytes <= cache.pixels.size()) {
            std::memcpy(work, cache.pixels.data() + offset, bytes);
            *block = kept;
            // The curves run on the rows copied to work, never on the kept ones, which therefore
            // stay as they were before the soft gamma.
            return RunSoftGamma(block);
        }
        // A copy too short for this block is given up, and the block is run from the raw rows as
        // if nothing had been kept.
        cache.valid = false;
    }
    short result = RunFixedSteps(block, work, workRowBytes, fullRender);
    // Only rows that really ended up in work can be copied from there. A failed step, or a block
    // that points elsewhere, discards what was kept so far.
    if (result == 0 && block->data == work) {
        const size_t offset = size_t(blockFirst) * block->rowBytes;
        const size_t bytes = size_t(block->rowBytes) * block->height;
        if (blockFirst == 0) {
            cache.layout = *block;
            cache.pixels.clear();
            cache.pixels.reserve(size_t(block->rowBytes) * size_t(GetHeight()));
        }
        // Blocks must arrive in order and share the first one's layout. Once the copy is cleared
        // its size is 0, which no later offset matches, so it stays empty for the rest of the
        // render.
        if (cache.pixels.size() == offset && block->rowBytes == cache.layout.rowBytes &&
            block->bits == cache.layout.bits)
            cache.pixels.insert(cache.pixels.end(), work, work + bytes);
        else
            cache.pixels.clear();
    } else {
        cache.pixels.clear();
    }
    // Must come after the copy is taken. An error from the fixed steps takes precedence over one
    // from the soft gamma.
    const short gamma = RunSoftGamma(block);
    return result ? result : gamma;
}

// --- The fixed steps of a block ------------------------------------------------------------

short CImage::ImageProcessingSelf(SImageParam* block, void* workBuffer,
                                  unsigned long workRowBytes, unsigned char fullRender) {
    short result = RunFixedSteps(block, workBuffer, workRowBytes, fullRender);
    // The soft gamma runs whatever the fixed steps returned, and its error is the one reported if
    // both fail.
    const short gamma = RunSoftGamma(block);
    return gamma ? gamma : result;
}

// Errors thrown by the image operations are turned into result codes here, so callers see no
// LException or bad_alloc. The block is updated in place as the steps go, each one reading the
// bits and rowBytes the one before it left.
short CImage::RunFixedSteps(SImageParam* block, void* workBuffer, unsigned long workRowBytes,
                            unsigned char fullRender) {
    short result = 0;
    try {
        result = DoDegamma(block, workBuffer, workRowBytes);
        // Only for kImageClassFilm, not the zoom class. The shared set is three tables in a row,
        // kGammaEntries apart, one per channel; without a set the step is left out.
        if (fullRender && mImageClass == kImageClassFilm) {
            Use1stGamma(1);
            const uint16_t* tables = GetSharedGamma(kDataFirstGamma);
            if (tables)
                UImage::DoApply16bitUserGamma(*block, tables, tables + kGammaEntries,
                                              tables + 2 * kGammaEntries);
        }
        if (mScanFlow && mScanFlow->softMasking && IsColorMode(mColorMode))
            result = DoSoftMasking(block);
        if (mScanFlow && mScanFlow->toGray) {
            // The old layout is saved because the block is changed before the conversion reads it.
            // Both describe the same memory: a 48-bit pixel shrinks from six bytes to two, any
            // other to one, and the rows are packed to the new width.
            const SImageParam previous = *block;
            if (previous.bits == 48) {
                block->bits = 16;
                block->rowBytes = block->width * 2;
            } else {
                block->bits = 8;
                block->rowBytes = block->width;
            }
            UImage::DoColorToGray(previous, *block, mScanFlow->toGray == 2);
        }
    } catch (const LException& e) {
        result = short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        result = memFullErr;
    }
    return result;
}

// Like RunFixedSteps, turns exceptions into result codes. Without a row, or with a selector of 0,
// the samples stay as they are.
short CImage::RunSoftGamma(SImageParam* block) {
    if (!mScanFlow || !mScanFlow->softGamma)
        return 0;
    try {
        return DoSoftGamma(block);
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

// Brings the rows into the buffer and, depending on the row's widening selector, applies the
// degamma curve on the way. Afterwards the block's data, bits and rowBytes describe the output.
short CImage::DoDegamma(SImageParam* block, void* buffer, unsigned long bufferRowBytes) {
    const uint32_t widening = mScanFlow ? mScanFlow->widening : 0;
    const uint32_t samples = SamplesOf(block->bits);
    switch (widening) {
    case 3: {
        // One curve serves all channels. A 24-bit block 100 pixels wide comes out as 48 bits with
        // rows of 600 bytes, an 8-bit one as 16 bits with rows of 200.
        const uint16_t* curve = UImage::GetDefDegammaCurve16();
        uint16_t* out = UImage::DoApplyGammaAnd8bitTo16bit(*block, curve, curve, curve,
                                                           static_cast<uint16_t*>(buffer));
        if (!out)
            return -108;
        block->bits = samples == 1 ? 16 : 48;
        block->rowBytes = block->width * samples * 2;
        block->data = reinterpret_cast<unsigned char*>(out);
        return 0;
    }
    case 1: {
        // The sample size stays the same here, but the rows are packed: rowBytes becomes the bare
        // pixel width, whatever padding the source had. Without a buffer the block keeps its data
        // pointer.
        const uint8_t* curve = UImage::GetDefDegammaCurve8();
        UImage::DoApply8bitUserGamma(*block, curve, curve, curve,
                                     static_cast<unsigned char*>(buffer));
        if (buffer)
            block->data = static_cast<unsigned char*>(buffer);
        block->rowBytes = block->width * samples * (IsWide(block->bits) ? 2 : 1);
        return 0;
    }
    default:
        // No widening (and any selector this display does not know): the lines are copied,
        // so that the later steps never change the raw rows.
        if (!buffer)
            return 0;
        {
            // A row pitch of 0 means the source's own. Only the shorter of the two is copied, so
            // source rows of 300 bytes go into a 600-byte pitch with the rest of each row left
            // unset.
            const uint32_t target = bufferRowBytes ? uint32_t(bufferRowBytes) : block->rowBytes;
            const uint32_t bytes = std::min(block->rowBytes, target);
            auto* out = static_cast<unsigned char*>(buffer);
            for (uint32_t y = 0; y < block->height; ++y)
                std::memmove(out + size_t(y) * target, block->data + size_t(y) * block->rowBytes,
                             bytes);
            block->data = out;
            block->rowBytes = target;
        }
        return 0;
    }
}

// Without masking data for this source the block is left unchanged and the result is still 0.
short CImage::DoSoftMasking(SImageParam* block) {
    const bool filmSource = mImageClass != kImageClassFlatbed;
    const bool color = IsColorMode(mColorMode);
    const SMasking* data =
        UImage::GetSoftMaskingData(filmSource, IsNegativeFilm(), color ? 2 : 1, false);
    if (!data)
        return 0;
    if (color) {
        UImage::DoMaskingImage(*block, data);
        return 0;
    }
    // One channel: every output takes the green coefficients.
    SMasking gray = *data;
    // Done on a local copy, so the set handed out by GetSoftMaskingData keeps its own red and blue
    // rows.
    for (int k = 0; k < kMaskingTerms; ++k)
        gray.m[0][k] = gray.m[2][k] = gray.m[1][k];
    UImage::DoMaskingImage(*block, &gray);
    return 0;
}

// The colour setting decides first, the row's selector k second. ColorSync and user curves return
// early and never touch the base curve; the other settings put it in front of the histogram or
// second gamma.
short CImage::DoSoftGamma(SImageParam* block) {
    const uint32_t k = mScanFlow ? mScanFlow->softGamma : 0;
    if (k == 0)
        return 0;
    auto tables = [](EImageDataType type) { return GetSharedGamma(type); };
    auto apply = [&](const uint16_t* t) {
        if (t)
            UImage::DoApply16bitUserGamma(*block, t, t + kGammaEntries, t + 2 * kGammaEntries);
    };
    // second(first(value)); a missing first set leaves only the second.
    auto applyAfter = [&](const uint16_t* second, const uint16_t* const first[3]) {
        if (!second)
            return;
        if (!first[0] || !first[1] || !first[2]) {
            apply(second);
            return;
        }
        UImage::DoApply16bitUserGamma(*block, second, second + kGammaEntries,
                                      second + 2 * kGammaEntries, first[0], first[1], first[2]);
    };

    if (mColorSetting == kColorSettingColorSync) {
        // ColorSync uses one fixed curve for all three channels, and only with selector 3. With
        // any other selector the samples go on to matching unchanged.
        if (k == 3) {
            Use2ndGamma(1);
            const uint16_t* curve = UImage::GetSoftGamma18Curve();
            UImage::DoApply16bitUserGamma(*block, curve, curve, curve);
        }
        return 0;
    }
    if (mColorSetting == kColorSettingUserCurves) {
        if (k == 5) {
            UseHistGamma(1);
            apply(tables(kDataHistGamma));
        } else {
            Use2ndGamma(1);
            apply(tables(kDataSecondGamma));
        }
        return 0;
    }
    // Starts as three nulls, which applyAfter reads as no base curve. That is also what remains
    // when the STAD tables are on but missing.
    const uint16_t* base[3] = {};
    if (mStadOn) {
        UseSTADGamma(1);
        const uint16_t* stad = tables(kDataSTADGamma);
        if (stad) {
            base[0] = stad;
            base[1] = stad + kGammaEntries;
            base[2] = stad + 2 * kGammaEntries;
        }
    } else {
        if (!HasBase2ndGamma())
            FetchBase2ndGamma();
        // Without base tables in the store the base curve is left out.
        std::copy(mBase2ndGamma, mBase2ndGamma + 3, base);
    }
    // Selector 4 applies the base curve alone. Selector 5 sends a value v through hist[base[v]],
    // and the rest through second[base[v]], in a single pass over the block.
    if (k == 4) {
        if (base[0] && base[1] && base[2])
            UImage::DoApply16bitUserGamma(*block, base[0], base[1], base[2]);
    } else if (k == 5) {
        UseHistGamma(1);
        applyAfter(tables(kDataHistGamma), base);
    } else {
        Use2ndGamma(1);
        applyAfter(tables(kDataSecondGamma), base);
    }
    return 0;
}

// --- Drawing into the offscreen ------------------------------------------------------------

void CImage::Rotate(SImageParam* block, unsigned long firstLine, unsigned long lines) {
    const RGBColor black{0, 0, 0};
    // mOffscreen gives up its world for the call and takes over whatever comes back, so it is
    // empty in between. If null comes back there is no offscreen left and nothing is drawn.
    LGWorld* world = UImage::UpdateOffscreen(mOffscreen.release(), DisplayRect(),
                                             mNegaPosi ? &black : nullptr);
    mOffscreen.reset(world);
    if (!world || !block->data || IsWide(block->bits))
        return;
    FillOffscreenRows(*block, firstLine, lines);
}

// Copies image lines into the offscreen's four-byte pixels, turning them by mRotation. At 0 and 2
// a line becomes a row, at 1 and 3 a column, so the line number is checked against H or W
// accordingly. Line numbers only grow, so the first one outside ends the loop.
void CImage::FillOffscreenRows(const SImageParam& block, unsigned long firstLine,
                               unsigned long lines) {
    PixMapHandle pixMap = GetGWorldPixMap(mOffscreen->GetMacGWorld());
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pixMap));
    if (!base)
        return;
    // The top two bits of a pixmap's row bytes are flags and not part of the length.
    const size_t rowBytes = size_t(GetPixRowBytes(pixMap) & 0x3FFF);
    const Rect r = DisplayRect();
    const long W = RectWidth(r);
    const long H = RectHeight(r);
    const int count = block.bits == 8 ? 1 : 3;
    const size_t step = size_t(count);
    lines = std::min<unsigned long>(lines, block.height);
    for (unsigned long i = 0; i < lines; ++i) {
        const unsigned char* src = block.data + size_t(i) * block.rowBytes;
        const long j = long(firstLine + i);
        switch (mRotation) {
        case 0:
            if (j >= H)
                return;
            for (long x = 0; x < W && x < long(block.width); ++x)
                CopyPixel_(base + size_t(j) * rowBytes + size_t(x) * 4, src + x * step, count);
            break;
        case 1:
            if (j >= W)
                return;
            for (long y = 0; y < H && y < long(block.width); ++y)
                CopyPixel_(base + size_t(y) * rowBytes + size_t(W - 1 - j) * 4, src + y * step,
                           count);
            break;
        case 2:
            if (j >= H)
                return;
            for (long x = 0; x < W && x < long(block.width); ++x)
                CopyPixel_(base + size_t(H - 1 - j) * rowBytes + size_t(W - 1 - x) * 4,
                           src + x * step, count);
            break;
        case 3:
            if (j >= W)
                return;
            for (long y = 0; y < H && y < long(block.width); ++y)
                CopyPixel_(base + size_t(H - 1 - y) * rowBytes + size_t(j) * 4, src + y * step,
                           count);
            break;
        default:
            return;
        }
    }
}

// Unlike FillOffscreenRows, this turns only the position of the band and not its pixels: the
// block's rows must already lie as they are shown, with three one-byte samples per pixel.
void CImage::UpdateImage(SImageParam* block, unsigned long first, unsigned long count) {
    const RGBColor black{0, 0, 0};
    LGWorld* world = UImage::UpdateOffscreen(mOffscreen.release(), DisplayRect(),
                                             mNegaPosi ? &black : nullptr);
    mOffscreen.reset(world);
    if (!world || !block->data)
        return;
    const Rect r = DisplayRect();
    Rect b = r;
    const auto f = long(first);
    const auto c = long(count);
    // Finds where the image lines first to first + count appear on the display. With right = 100,
    // first = 20 and count = 10, rotation 1 gives columns 70 to 80; with bottom = 50, rotation 2
    // gives rows 20 to 30.
    switch (mRotation) {
    case 0: b.top = int16_t(f), b.bottom = int16_t(f + c); break;
    case 1: b.left = int16_t(r.right - f - c), b.right = int16_t(r.right - f); break;
    case 2: b.top = int16_t(r.bottom - f - c), b.bottom = int16_t(r.bottom - f); break;
    case 3: b.left = int16_t(f), b.right = int16_t(f + c); break;
    default: return;
    }
    // The band is cut to the display rectangle. Its coordinates are then used directly as pixmap
    // rows and columns, which relies on that rectangle starting at 0, 0.
    b.top = std::max(b.top, r.top), b.left = std::max(b.left, r.left);
    b.bottom = std::min(b.bottom, r.bottom), b.right = std::min(b.right, r.right);
    PixMapHandle pixMap = GetGWorldPixMap(world->GetMacGWorld());
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pixMap));
    if (!base)
        return;
    const size_t rowBytes = size_t(GetPixRowBytes(pixMap) & 0x3FFF);
    const long bandWidth = RectWidth(b);
    for (long y = b.top; y < b.bottom; ++y) {
        const long row = y - b.top;
        if (row >= long(block->height))
            break;
        const unsigned char* src = block->data + size_t(row) * block->rowBytes;
        for (long x = 0; x < bandWidth && x < long(block->width); ++x)
            CopyPixel_(base + size_t(y) * rowBytes + size_t(b.left + x) * 4, src + x * 3, 3);
    }
}

// --- Colour matching -----------------------------------------------------------------------

long CImage::DoColorSync(CMWorldRef world, SImageParam* block) {
    // A block that cannot be matched is passed over with 0, the same value as success, so 8-bit
    // and 24-bit blocks go through unmatched.
    if (!world || !UImage::IsColorSync48bit() || block->bits != 48)
        return 0;
    return UImage::DoColorSync(*block, world);
}

// Matches rows that are already drawn. The lines count as offscreen rows over its full width,
// after rotation, and a range that does not fit inside the display is refused as a whole.
long CImage::DoColorSync(CMWorldRef world, long firstLine, long lines) {
    if (!world || !mOffscreen || firstLine < 0 || lines <= 0)
        return -1;
    PixMapHandle pixMap = GetGWorldPixMap(mOffscreen->GetMacGWorld());
    auto* base = reinterpret_cast<char*>(GetPixBaseAddr(pixMap));
    const Rect r = DisplayRect();
    if (!base || firstLine + lines > RectHeight(r))
        return -1;
    const long rowBytes = GetPixRowBytes(pixMap) & 0x3FFF;
    CMBitmap bitmap{};
    bitmap.image = base + size_t(firstLine) * size_t(rowBytes);
    bitmap.width = RectWidth(r);
    bitmap.height = lines;
    bitmap.rowBytes = rowBytes;
    bitmap.pixelSize = 32;
    bitmap.space = cmXRGB32Space;
    // With no separate output bitmap given, CWMatchBitmap writes the matched colours back into the
    // same rows.
    return CWMatchBitmap(world, &bitmap, nullptr, nullptr, nullptr) == noErr ? 0 : -1;
}
