/*
 * Turns caller buffers, files and built-in names into open Little CMS profiles, and joins two of
 * them into a world that converts bitmaps row by row. The sources meet in Adopt, which checks the
 * size and tag table before Little CMS sees the bytes, and each profile keeps its bytes for header
 * queries, for its location and for comparing two profiles. A world opens handles of its own from
 * those bytes and caches its transforms by pixel layout. The bitmap call picks the layout from the
 * bitmap's space, checks the row geometry, then copies for an identity world or runs the cached
 * transform.
 */
#include "colorsync/ColorSync.h"

#include "colorsync/BuiltInProfiles.h"
#include "colorsync/OutputShaper.h"
#include "toolbox/MacErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lcms2.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Owns both the bytes and the handle opened from them. CMCloseProfile frees the two together, so
// pointers into bytes must not outlive that call.
struct OpaqueCMProfileRef {
    std::vector<unsigned char> bytes;
    // Null until Adopt has opened the bytes; CMCloseProfile accepts a record still in that state.
    cmsHPROFILE profile = nullptr;
    // Where it came from: a file (or a built-in, parID 0) or a buffer.
    int16_t locType = cmBufferBasedProfile;
    // Holds a real specification only when locType is cmFileBasedProfile; otherwise it stays
    // zeroed.
    FSSpec spec{};
};

// One transform per pixel layout, made on first use.
struct OpaqueCMWorldRef {
    // The world's own handles, separate from those in the caller's CMProfileRefs. Both stay null
    // in an identity world.
    cmsHPROFILE src = nullptr;
    cmsHPROFILE dst = nullptr;
    cmsUInt32Number intent = INTENT_PERCEPTUAL;
    bool identity = false;
    // Indexed by LayoutIndex, so a new layout needs a larger array as well as a new enumerator. A
    // null slot means not made yet, or that making it failed.
    std::array<cmsHTRANSFORM, 3> transforms{};
};

namespace {

enum LayoutIndex { kLayout24, kLayout48, kLayout32 };

struct Layout {
    int index;
    cmsUInt32Number format;
    long pixelSize;
};

// 16-bit components are little-endian whatever the host.
constexpr cmsUInt32Number kRGB16Little =
    std::endian::native == std::endian::little ? TYPE_RGB_16 : TYPE_RGB_16_SE;

// Pairs each supported space with its cache slot, its Little CMS format and its bits per pixel. On
// false, out is left as it was.
bool LayoutFor(CMBitmapColorSpace space, Layout& out) {
    switch (space) {
    case cmRGB24Space:
        out = {kLayout24, TYPE_RGB_8, 24};
        return true;
    case cmRGB48LSpace:
        out = {kLayout48, kRGB16Little, 48};
        return true;
    case cmXRGB32Space:
        out = {kLayout32, TYPE_ARGB_8, 32};
        return true;
    default:
        return false;
    }
}

// Little CMS reports through a process-wide handler; errors reach callers as results instead.
void SilentErrors(cmsContext, cmsUInt32Number, const char*) {}

// The static's initializer runs once, even with several threads arriving together. Adopt calls
// this before it opens anything, so the handler is in place before a damaged profile can raise an
// error.
void InstallSilentErrors() {
    static const bool installed = [] {
        cmsSetLogErrorHandler(SilentErrors);
        return true;
    }();
    (void)installed;
}

// Source and destination share one format, which is what lets a bitmap be matched in place. A
// failed creation leaves the slot null, so the next call tries again.
cmsHTRANSFORM TransformFor(OpaqueCMWorldRef& world, const Layout& layout) {
    cmsHTRANSFORM& t = world.transforms[size_t(layout.index)];
    if (!t)
        t = cmsCreateTransform(world.src, layout.format, world.dst, layout.format, world.intent,
                               cmsFLAGS_NOCACHE);
    return t;
}

bool BitmapFits(const CMBitmap& b, const Layout& layout) {
    if (!b.image || b.width < 0 || b.height < 0 || b.pixelSize != layout.pixelSize)
        return false;
    // The stride matters only when there is a second row to step to, so one row or none passes
    // with any rowBytes. Otherwise a row must hold its pixels: 100 pixels at 48 bits need at least
    // 600 bytes, which also rules out negative strides.
    return b.height <= 1 || b.rowBytes >= b.width * (layout.pixelSize / 8);
}

// A profile file larger than this is refused rather than read (the largest printer profiles
// hold a few megabytes).
constexpr off_t kMaxProfileFileSize = 64L << 20;
constexpr size_t kHeaderSize = 128;

// Reads a whole regular file, read-only.
CMError ReadProfileFile(const std::string& path, std::vector<unsigned char>& bytes) {
    // With O_NONBLOCK, opening a FIFO returns at once instead of waiting for a writer; the S_ISREG
    // test below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? CMError(fnfErr)
               : errno == EACCES                   ? CMError(permErr)
                                                   : CMError(ioErr);
    struct stat st {};
    CMError result = noErr;
    // Asks the open descriptor rather than the path, so the file measured is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        result = cmProfileError;
    else if (st.st_size < off_t(kHeaderSize) || st.st_size > kMaxProfileFileSize)
        result = cmProfileError;
    if (result == noErr) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        // read may deliver less than asked, so it continues from done until the size measured
        // above is reached. An interrupted call is simply repeated.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                result = n == 0 ? CMError(cmProfileError) : CMError(ioErr); // shrank meanwhile
                break;
            }
            done += size_t(n);
        }
    }
    ::close(fd);
    // After a failure part way, bytes still has its full size with an unread tail of zeros;
    // callers must drop it, as both do here.
    return result;
}

// Each byte is widened before its shift, since a plain int could overflow at 24 bits. Bytes 00 00
// 02 0C give 524.
uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t BigEndian16(const unsigned char* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// The name is a Pascal string: its length is in byte 0 and no terminator is relied on.
std::string NameOf(const FSSpec& spec) {
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

// Cuts longer names to 63 bytes, the same limit CMOpenProfile sets when it reads a name back.
void SetName(FSSpec& spec, std::string_view name) {
    const size_t n = std::min<size_t>(name.size(), 63);
    spec.name[0] = uint8_t(n);
    std::memcpy(spec.name + 1, name.data(), n);
}

// The header's size and the tag table agree with the bytes: a truncated or damaged profile,
// which Little CMS would open with the tags it could not read left out, is refused whole.
bool WholeProfile(const std::vector<unsigned char>& bytes) {
    constexpr size_t kTagTable = kHeaderSize;
    if (bytes.size() < kTagTable + 4)
        return false;
    // The declared size may be smaller than the buffer, so trailing bytes are tolerated. From here
    // on, size and not bytes.size() is the bound.
    const uint64_t size = BigEndian32(bytes.data());
    if (size < kTagTable + 4 || size > bytes.size())
        return false;
    const uint64_t count = BigEndian32(bytes.data() + kTagTable);
    // 64-bit arithmetic keeps a huge count from wrapping round to a small product. Nine tags need
    // 128 + 4 + 108 = 240 bytes.
    if (kTagTable + 4 + count * 12 > size)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: signature, offset from the start of the profile, and length. With
        // a size of 500, offset 480 and length 20 pass while length 21 is refused. Entries may
        // share data, so overlap is no error.
        const unsigned char* entry = bytes.data() + kTagTable + 4 + i * 12;
        const uint64_t offset = BigEndian32(entry + 4);
        const uint64_t length = BigEndian32(entry + 8);
        if (offset < kTagTable + 4 || offset + length > size)
            return false;
    }
    return true;
}

// Takes the bytes, checks them and hands back an open profile.
CMError Adopt(std::vector<unsigned char>&& bytes, int16_t locType, const FSSpec* spec,
              CMProfileRef* prof) {
    InstallSilentErrors();
    auto* ref = new (std::nothrow) OpaqueCMProfileRef;
    if (!ref)
        return memFullErr;
    ref->bytes = std::move(bytes);
    ref->locType = locType;
    if (spec)
        ref->spec = *spec;
    // When the check fails the handle stays null, so a damaged table and a refusal by Little CMS
    // leave through the same branch below.
    if (WholeProfile(ref->bytes))
        ref->profile =
            cmsOpenProfileFromMem(ref->bytes.data(), cmsUInt32Number(ref->bytes.size()));
    if (!ref->profile) {
        CMCloseProfile(ref);
        return cmProfileError;
    }
    *prof = ref;
    return noErr;
}

} // namespace

// Every source ends as a private byte vector passed to Adopt. Once the arguments are known to be
// non-null, *prof is cleared, so a failed open leaves it null.
CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* theProfile) {
    if (!prof || !theProfile)
        return cmParameterError;
    *prof = nullptr;
    std::vector<unsigned char> bytes;
    switch (theProfile->locType) {
    case cmBufferBasedProfile: {
        const auto* from = static_cast<const unsigned char*>(theProfile->u.bufferLoc.buffer);
        if (!from)
            return cmParameterError;
        // An empty buffer is not a parameter error here; it fails in WholeProfile and comes back
        // as cmProfileError.
        bytes.assign(from, from + theProfile->u.bufferLoc.size);
        return Adopt(std::move(bytes), cmBufferBasedProfile, nullptr, prof);
    }
    case cmFileBasedProfile: {
        const FSSpec& spec = theProfile->u.fileLoc.spec;
        if (spec.name[0] == 0 || spec.name[0] > 63)
            return cmParameterError;
        if (spec.parID == 0) {
            const auto* builtIn = fv::colorsync::BuiltInProfileBytes(NameOf(spec));
            if (!builtIn)
                return fnfErr;
            bytes.assign(builtIn->begin(), builtIn->end());
        } else {
            std::string path;
            if (OSErr err = fv::files::SpecToPath(spec, path); err != noErr)
                return err;
            if (CMError err = ReadProfileFile(path, bytes); err != noErr)
                return err;
        }
        return Adopt(std::move(bytes), cmFileBasedProfile, &spec, prof);
    }
    case cmPathBasedProfile: {
        const char* path = theProfile->u.pathLoc.path;
        // A length equal to the array size means no terminator was found, so the longest path
        // accepted is 255 bytes.
        const size_t length = strnlen(path, sizeof theProfile->u.pathLoc.path);
        if (length == 0 || length == sizeof theProfile->u.pathLoc.path)
            return cmParameterError;
        if (CMError err = ReadProfileFile(std::string(path, length), bytes); err != noErr)
            return err;
        // Known by its file's specification from now on, as a profile opened from one.
        FSSpec spec{};
        // Failing to get a specification does not fail the open. The profile then stays
        // cmPathBasedProfile, which CMGetProfileLocation reports as cmNoProfileBase.
        const bool named = fv::files::PathToSpec(std::string(path, length), spec) == noErr;
        return Adopt(std::move(bytes), named ? cmFileBasedProfile : cmPathBasedProfile,
                     named ? &spec : nullptr, prof);
    }
    default:
        return cmParameterError;
    }
}

CMError CMGetProfileLocation(CMProfileRef prof, CMProfileLocation* theProfile) {
    if (!prof || !theProfile)
        return cmParameterError;
    std::memset(theProfile, 0, sizeof *theProfile);
    theProfile->locType = prof->locType;
    if (prof->locType == cmFileBasedProfile) {
        theProfile->u.fileLoc.spec = prof->spec;
    } else if (prof->locType == cmBufferBasedProfile) {
        // Points into the profile's own storage, not a copy: valid until CMCloseProfile.
        theProfile->u.bufferLoc = {prof->bytes.data(), uint32_t(prof->bytes.size())};
    } else {
        theProfile->locType = cmNoProfileBase;
    }
    return noErr;
}

CMError CMGetProfileHeader(CMProfileRef prof, CMAppleProfileHeader* header) {
    if (!prof || !header || prof->bytes.size() < kHeaderSize)
        return cmParameterError;
    const unsigned char* p = prof->bytes.data();
    CM2Header& h = header->cm2;
    std::memset(header, 0, sizeof *header);
    h.size = BigEndian32(p + 0);
    h.CMMType = BigEndian32(p + 4);
    h.profileVersion = BigEndian32(p + 8);
    h.profileClass = BigEndian32(p + 12);
    h.dataColorSpace = BigEndian32(p + 16);
    h.profileConnectionSpace = BigEndian32(p + 20);
    h.dateTime = {BigEndian16(p + 24), BigEndian16(p + 26), BigEndian16(p + 28),
                  BigEndian16(p + 30), BigEndian16(p + 32), BigEndian16(p + 34)};
    h.CS2profileSignature = BigEndian32(p + 36);
    h.platform = BigEndian32(p + 40);
    h.flags = BigEndian32(p + 44);
    h.deviceManufacturer = BigEndian32(p + 48);
    h.deviceModel = BigEndian32(p + 52);
    h.deviceAttributes[0] = BigEndian32(p + 56);
    h.deviceAttributes[1] = BigEndian32(p + 60);
    h.renderingIntent = BigEndian32(p + 64);
    // The white point is signed 16.16 fixed point, kept in that form: 0x0000F6D6 is 63190 / 65536,
    // about 0.9642.
    h.white = {Fixed(BigEndian32(p + 68)), Fixed(BigEndian32(p + 72)), Fixed(BigEndian32(p + 76))};
    h.creator = BigEndian32(p + 80);
    std::memcpy(h.reserved, p + 84, sizeof h.reserved);
    return noErr;
}

CMError CMGetScriptProfileDescription(CMProfileRef prof, Str255 name, ScriptCode* code) {
    if (!prof || !name)
        return cmParameterError;
    char text[256] = {};
    const cmsUInt32Number n =
        cmsGetProfileInfoASCII(prof->profile, cmsInfoDescription, "en", "US", text, sizeof text);
    // Little CMS returns 0 when it has no text, which gives an empty name and still noErr. The
    // bound of 255 keeps the length within the Pascal length byte.
    const size_t length = n ? strnlen(text, sizeof text - 1) : 0;
    name[0] = uint8_t(length);
    std::memcpy(name + 1, text, length);
    if (code)
        *code = 0;
    return noErr;
}

CMError CMGetSystemProfile(CMProfileRef* prof) {
    if (!prof)
        return cmParameterError;
    *prof = nullptr;
    CMProfileLocation loc{};
    loc.locType = cmFileBasedProfile;
    // The zeroed location leaves parID at 0, which sends CMOpenProfile to the built-ins instead of
    // the disk.
    SetName(loc.u.fileLoc.spec, fv::colorsync::kSystemProfileFileName);
    return CMOpenProfile(prof, &loc);
}

CMError CMCloseProfile(CMProfileRef prof) {
    if (!prof)
        return cmParameterError;
    if (prof->profile)
        cmsCloseProfile(prof->profile);
    delete prof;
    return noErr;
}

CMError NCWNewColorWorld(CMWorldRef* cw, CMProfileRef src, CMProfileRef dst) {
    if (!cw)
        return cmParameterError;
    *cw = nullptr;
    if (!src || !dst)
        return cmParameterError;
    if (cmsGetColorSpace(src->profile) != cmsSigRgbData ||
        cmsGetColorSpace(dst->profile) != cmsSigRgbData)
        return cmProfileError;
    auto* world = new (std::nothrow) OpaqueCMWorldRef;
    if (!world)
        return memFullErr;
    // The comparison covers the header too, so two profiles that differ only in their date get a
    // real transform.
    world->identity = src == dst || src->bytes == dst->bytes;
    if (!world->identity) {
        // Opened afresh because StoreOutputShaper adds a tag to the destination handle; the
        // caller's profile stays unchanged and may be closed before the world. Its result is
        // ignored, since without the stored tag Little CMS builds the output direction itself.
        world->src = cmsOpenProfileFromMem(src->bytes.data(), cmsUInt32Number(src->bytes.size()));
        world->dst = cmsOpenProfileFromMem(dst->bytes.data(), cmsUInt32Number(dst->bytes.size()));
        // Its output direction made once here, and quicker than Little CMS makes it.
        if (world->dst)
            fv::colorsync::StoreOutputShaper(world->dst);
        world->intent = cmsGetHeaderRenderingIntent(src->profile);
        // A pair with no transform is refused now rather than at the first bitmap. The probe
        // is the 16-bit transform a scan's colour matching uses, kept for it: making a
        // transform costs more than matching a whole-glass scan at low resolution.
        Layout probe{};
        LayoutFor(cmRGB48LSpace, probe);
        // The handles are tested first, so TransformFor never runs with a null profile.
        if (!world->src || !world->dst || !TransformFor(*world, probe)) {
            CWDisposeColorWorld(world);
            return cmCantXYZ;
        }
    }
    *cw = world;
    return noErr;
}

// Copes with a half-built world, as NCWNewColorWorld passes one when it fails. The profiles the
// world was made from remain the caller's to close.
void CWDisposeColorWorld(CMWorldRef cw) {
    if (!cw)
        return;
    for (cmsHTRANSFORM t : cw->transforms)
        if (t)
            cmsDeleteTransform(t);
    if (cw->src)
        cmsCloseProfile(cw->src);
    if (cw->dst)
        cmsCloseProfile(cw->dst);
    delete cw;
}

bool CWIsIdentity(CMWorldRef cw) {
    return cw && cw->identity;
}

CMError CWMatchBitmap(CMWorldRef cw, CMBitmap* bitmap, CMBitmapCallBackUPP, void*,
                      CMBitmap* matchedBitmap) {
    if (!cw || !bitmap)
        return cmParameterError;
    Layout layout{};
    if (!LayoutFor(bitmap->space, layout))
        return cmMethodError;
    if (!BitmapFits(*bitmap, layout))
        return cmParameterError;
    CMBitmap* out = matchedBitmap ? matchedBitmap : bitmap;
    // Row strides may differ between the two bitmaps, so each is checked against its own rowBytes.
    if (out != bitmap && (out->space != bitmap->space || out->width != bitmap->width ||
                          out->height != bitmap->height || !BitmapFits(*out, layout)))
        return cmParameterError;
    // Pixel bytes only: padding at the end of a destination row is not overwritten.
    const size_t lineBytes = size_t(bitmap->width) * size_t(layout.pixelSize / 8);
    if (cw->identity) {
        if (out != bitmap)
            for (long y = 0; y < bitmap->height; ++y)
                std::memmove(out->image + y * out->rowBytes, bitmap->image + y * bitmap->rowBytes,
                             lineBytes);
        return noErr;
    }
    cmsHTRANSFORM t = TransformFor(*cw, layout);
    if (!t)
        return cmMethodError;
    for (long y = 0; y < bitmap->height; ++y) {
        char* from = bitmap->image + y * bitmap->rowBytes;
        char* to = out->image + y * out->rowBytes;
        // Little CMS skips the extra channel, so the pad byte has to be carried over by hand. The
        // image pointers are compared, not the bitmap records, because two records can describe
        // the same pixels.
        if (layout.index == kLayout32 && from != to)
            for (long x = 0; x < bitmap->width; ++x)
                to[4 * x] = from[4 * x];
        // The count is in pixels, not bytes. Going row by row lets the strides differ and keeps
        // row padding out of the conversion.
        cmsDoTransform(t, from, to, cmsUInt32Number(bitmap->width));
    }
    return noErr;
}
