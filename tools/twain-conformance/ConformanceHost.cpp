/*
 * Plays the application's side of a TWAIN session against a manager loaded at run time. The calls
 * build on each other: Load finds the entry point, OpenManager fetches the memory functions that
 * the capability and native transfer code needs, and OpenSource fills the identity that later
 * triplets are addressed to. Messages come back either through the static callback or from events
 * passed in WaitFor, and both ways end in Heard, which stores them under mLock and wakes the
 * waiter. Send marks the time spent inside a triplet, so Heard can tell whether a message arrived
 * before that triplet returned.
 */
#include "ConformanceHost.h"

#include <dlfcn.h>
#include <malloc.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace conformance {
namespace {

// The callback is static and looks up its host here, so one host at a time receives messages. It
// is atomic because the callback may run on a thread of the source's.
std::atomic<ConformanceHost*> sHost{nullptr};

// Clears the whole field first and copies at most its size less one, so the text always ends in a
// NUL and no stray bytes follow it.
void PutText(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

// `rowBytes` is the distance between rows in `pixels`, which must hold ImageLength of them.
// Writing stops at the first row that fails, but the file is closed either way.
bool WriteTiff(const std::string& path, const TW_IMAGEINFO& info,
               const std::vector<uint8_t>& pixels, uint32_t rowBytes) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(info.ImageWidth));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(info.ImageLength));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(info.SamplesPerPixel));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(info.BitsPerSample[0]));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 info.SamplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A TW_FIX32 is a whole part plus 65536ths: Whole 300 with Frac 32768 gives 300.5.
    const float xDpi = float(info.XResolution.Whole) + float(info.XResolution.Frac) / 65536.0f;
    const float yDpi = float(info.YResolution.Whole) + float(info.YResolution.Frac) / 65536.0f;
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xDpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yDpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    bool ok = true;
    for (uint32_t y = 0; ok && y < uint32_t(info.ImageLength); ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(pixels.data()) + size_t(y) * rowBytes,
                               y, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

} // namespace

// The source is closed before the manager that reaches it, and sHost is cleared last so that a
// callback during the closing still finds its host.
ConformanceHost::~ConformanceHost() {
    if (mSourceOpen)
        CloseSource();
    if (mManagerOpen)
        CloseManager();
    sHost = nullptr;
    // The manager stays loaded: a source it loaded may still run its exit-time teardown.
}

bool ConformanceHost::Load(const std::string& path, std::string& why) {
    mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary) {
        const char* error = dlerror();
        why = error ? error : "cannot be loaded";
        return false;
    }
    mEntry = reinterpret_cast<DSMENTRYPROC>(dlsym(mLibrary, "DSM_Entry"));
    if (!mEntry) {
        why = "exports no DSM_Entry";
        return false;
    }
    mApp.Version.MajorNum = 1;
    mApp.Version.Language = TWLG_USA;
    mApp.Version.Country = TWCY_USA;
    PutText(mApp.Version.Info, "conformance");
    mApp.ProtocolMajor = 2;
    mApp.ProtocolMinor = 4;
    // DF_APP2 declares a TWAIN 2 application, the kind that takes its memory functions from the
    // manager through DAT_ENTRYPOINT.
    mApp.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    PutText(mApp.Manufacturer, "Conformance");
    PutText(mApp.ProductFamily, "Tests");
    PutText(mApp.ProductName, "twain-conformance");
    sHost = this;
    return true;
}

TW_UINT16 ConformanceHost::OpenManager() {
    TW_HANDLE parent = nullptr;
    const TW_UINT16 result = mEntry(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
    if (result != TWRC_SUCCESS)
        return result;
    // Set before the entry points are asked for, so the destructor still closes the manager if
    // that second request fails.
    mManagerOpen = true;
    mMemory = TW_ENTRYPOINT{};
    mMemory.Size = sizeof mMemory;
    return mEntry(&mApp, nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &mMemory);
}

TW_UINT16 ConformanceHost::CloseManager() {
    TW_HANDLE parent = nullptr;
    const TW_UINT16 result =
        mEntry(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    if (result == TWRC_SUCCESS)
        mManagerOpen = false;
    return result;
}

// Walks the manager's list of sources until a product name matches exactly; an unknown name gives
// TWRC_FAILURE without anything being opened.
TW_UINT16 ConformanceHost::OpenSource(const std::string& product, bool events) {
    TW_IDENTITY identity{};
    bool found = false;
    for (TW_UINT16 msg = MSG_GETFIRST;
         mEntry(&mApp, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &identity) == TWRC_SUCCESS;
         msg = MSG_GETNEXT) {
        if (product == identity.ProductName) {
            found = true;
            break;
        }
    }
    if (!found)
        return TWRC_FAILURE;
    // Opening goes through the member, not the local copy, because the manager completes the
    // identity and later triplets pass it as their destination.
    mSource = identity;
    const TW_UINT16 result = mEntry(&mApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &mSource);
    if (result != TWRC_SUCCESS)
        return result;
    // Set before the callback is registered: should registration fail, the source is open all the
    // same and must be closed.
    mSourceOpen = true;
    mEvents = events;
    if (events)
        return TWRC_SUCCESS;
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&ConformanceHost::Callback);
    return mEntry(&mApp, &mSource, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
}

TW_UINT16 ConformanceHost::CloseSource() {
    const TW_UINT16 result =
        mEntry(&mApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &mSource);
    if (result == TWRC_SUCCESS)
        mSourceOpen = false;
    return result;
}

// The lock is held only to set and clear the marks, not across the call. A source may call back on
// this same thread before the triplet returns, and Heard would then deadlock on the non-recursive
// mutex.
TW_UINT16 ConformanceHost::Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    {
        std::lock_guard guard(mLock);
        mInsideTriplet = true;
        mTripletThread = std::this_thread::get_id();
    }
    const TW_UINT16 result = mEntry(&mApp, &mSource, DG, DAT, MSG, data);
    std::lock_guard guard(mLock);
    mInsideTriplet = false;
    return result;
}

// Calls the entry directly rather than through Send, so asking for the status does not count as
// being inside a triplet.
TW_UINT16 ConformanceHost::Condition() {
    TW_STATUS status{};
    mEntry(&mApp, &mSource, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
}

// Builds the container in the manager's memory, so OpenManager must have succeeded first. The host
// frees it after the set, whether or not the source accepted the value.
TW_UINT16 ConformanceHost::SetOne(TW_UINT16 cap, TW_UINT16 type, uint32_t value) {
    TW_CAPABILITY capability{};
    capability.Cap = cap;
    capability.ConType = TWON_ONEVALUE;
    capability.hContainer = mMemory.DSM_MemAllocate(sizeof(TW_ONEVALUE));
    if (!capability.hContainer)
        return TWRC_FAILURE;
    auto* one = static_cast<unsigned char*>(mMemory.DSM_MemLock(capability.hContainer));
    std::memset(one, 0, sizeof(TW_ONEVALUE));
    std::memcpy(one, &type, sizeof type);
    // All four bytes are stored whatever the type; on a little-endian machine a 16-bit value sits
    // in the first two, so 2 is stored as 02 00 00 00.
    std::memcpy(one + offsetof(TW_ONEVALUE, Item), &value, sizeof value);
    mMemory.DSM_MemUnlock(capability.hContainer);
    const TW_UINT16 result = Send(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    mMemory.DSM_MemFree(capability.hContainer);
    return result;
}

// Gives 0xFFFFFFFF not only when the request fails but also when the answer is missing or is not a
// one-value container.
uint32_t ConformanceHost::Current(TW_UINT16 cap) {
    TW_CAPABILITY capability{};
    capability.Cap = cap;
    capability.ConType = TWON_DONTCARE16;
    if (Send(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &capability) != TWRC_SUCCESS)
        return 0xFFFFFFFF;
    uint32_t value = 0xFFFFFFFF;
    if (capability.hContainer) {
        const auto* one =
            static_cast<const unsigned char*>(mMemory.DSM_MemLock(capability.hContainer));
        if (capability.ConType == TWON_ONEVALUE) {
            TW_UINT16 type = 0;
            std::memcpy(&type, one, sizeof type);
            // Cleared because a small type fills only the low bytes. Nothing is sign-extended: a
            // TWTY_INT16 of -1 comes back as 0x0000FFFF.
            value = 0;
            const size_t size = type == TWTY_INT8 || type == TWTY_UINT8 ? 1
                                : type == TWTY_INT16 || type == TWTY_UINT16 || type == TWTY_BOOL
                                    ? 2
                                    : 4;
            std::memcpy(&value, one + offsetof(TW_ONEVALUE, Item), size);
        }
        // The container the source handed over is the host's to free, whatever its kind.
        mMemory.DSM_MemUnlock(capability.hContainer);
        mMemory.DSM_MemFree(capability.hContainer);
    }
    return value;
}

TW_UINT16 ConformanceHost::Callback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16,
                                    TW_UINT16 MSG, TW_MEMREF) {
    ConformanceHost* host = sHost.load();
    if (!host)
        return TWRC_FAILURE;
    host->Heard(MSG);
    return TWRC_SUCCESS;
}

void ConformanceHost::Heard(TW_UINT16 message) {
    std::lock_guard guard(mLock);
    mMessages.push_back(message);
    // A message that reaches the host's thread while it is inside a triplet is sent from
    // inside that triplet (before it returned). One from the source's own thread may overlap
    // the last moments of the host's return; that is the manager's thread model, not a
    // message inside the triplet.
    if (mInsideTriplet && std::this_thread::get_id() == mTripletThread)
        mCameInside = true;
    mHeard.notify_all();
}

// Messages stay in the list once found, so one that arrived before this call satisfies it at once.
// The list is searched before the clock is checked, so even a zero `bound` gets one look.
bool ConformanceHost::WaitFor(TW_UINT16 message, std::chrono::seconds bound,
                              const volatile bool* stop) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (stop && *stop)
            return false;
        if (mEvents) {
            TW_UINT8 native[32] = {};
            TW_EVENT event{native, MSG_NULL};
            // Must come before mLock is taken below, since both Send and Heard lock it. Heard runs
            // after Send has returned, so a message passed back this way is not counted as coming
            // inside the triplet.
            Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
            if (event.TWMessage != MSG_NULL)
                Heard(event.TWMessage);
        }
        std::unique_lock guard(mLock);
        if (std::find(mMessages.begin(), mMessages.end(), message) != mMessages.end())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        // Sleeps in short slices because nothing notifies when `stop` rises; with events the slice
        // is 10 ms, as the messages come only from the polling above.
        mHeard.wait_for(guard, std::chrono::milliseconds(mEvents ? 10 : 100));
    }
}

int ConformanceHost::Count(TW_UINT16 message) {
    std::lock_guard guard(mLock);
    return int(std::count(mMessages.begin(), mMessages.end(), message));
}

bool ConformanceHost::CameInsideTriplet() {
    std::lock_guard guard(mLock);
    return mCameInside;
}

// Resets the list and the inside-a-triplet mark together, so that Count and CameInsideTriplet
// speak of the same stretch of the session.
void ConformanceHost::ForgetMessages() {
    std::lock_guard guard(mLock);
    mMessages.clear();
    mCameInside = false;
}

TW_UINT16 ConformanceHost::MemoryTransfer(const std::string& path, TW_IMAGEINFO& info,
                                          bool stopAfterFirst) {
    TW_UINT16 result = Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    if (result != TWRC_SUCCESS)
        return result;
    TW_SETUPMEMXFER setup{};
    result = Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    if (result != TWRC_SUCCESS)
        return result;
    // Rounds up to whole bytes: 2550 pixels of 1 bit need (2550 + 7) / 8 = 319 bytes.
    const uint32_t rowBytes =
        (uint32_t(info.ImageWidth) * uint32_t(info.BitsPerPixel) + 7) / 8;
    std::vector<uint8_t> image(size_t(rowBytes) * uint32_t(info.ImageLength));
    // Uses the source's preferred strip size, or its largest when it names no preference.
    std::vector<uint8_t> buffer(setup.Preferred ? setup.Preferred : setup.MaxBufSize);
    result = TWRC_SUCCESS;
    // TWRC_SUCCESS means more strips follow and TWRC_XFERDONE marks the last, which is still
    // copied before the loop ends.
    while (result == TWRC_SUCCESS) {
        TW_IMAGEMEMXFER strip{};
        strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        strip.Memory.Length = TW_UINT32(buffer.size());
        strip.Memory.TheMem = buffer.data();
        result = Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        if (result != TWRC_SUCCESS && result != TWRC_XFERDONE)
            return result;
        const uint32_t rows = strip.Rows, y = strip.YOffset, bytes = strip.BytesPerRow;
        // A strip's rows may be padded but not shorter than the image's, and must end within the
        // image. The sum is taken in 64 bits so that a huge offset cannot wrap round.
        if (bytes < rowBytes || uint64_t(y) + rows > uint32_t(info.ImageLength))
            return TWRC_FAILURE;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(image.data() + size_t(y + r) * rowBytes,
                        buffer.data() + size_t(r) * bytes, rowBytes);
        // Leaves with the transfer still under way and no file written.
        if (stopAfterFirst)
            return result;
    }
    // TWRC_XFERDONE reaches the caller only if the file was written as well.
    return WriteTiff(path, info, image, rowBytes) ? result : TWRC_FAILURE;
}

TW_UINT16 ConformanceHost::NativeTransfer(const std::string& path) {
    TW_HANDLE handle = nullptr;
    const TW_UINT16 result = Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    if (result != TWRC_XFERDONE || !handle)
        return result;
    // The source's native image on Linux is a whole TIFF file in the handle, a block of the C
    // allocator as TWAIN 2 managers on Linux hand out: its usable size bounds the file, and a
    // TIFF reader ignores what follows the image. The handle is the host's now.
    const auto* bytes = static_cast<const unsigned char*>(mMemory.DSM_MemLock(handle));
    bool ok = false;
    if (bytes) {
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            const size_t size = ::malloc_usable_size(handle);
            ok = std::fwrite(bytes, 1, size, file) == size;
            // fclose flushes what is still buffered, so its failure counts as a failed write; it
            // stands before `ok` so that the file is closed in either case.
            ok = std::fclose(file) == 0 && ok;
        }
    }
    mMemory.DSM_MemUnlock(handle);
    mMemory.DSM_MemFree(handle);
    return ok ? result : TWRC_FAILURE;
}

// Here the source writes the file itself: the name and format are set first, and the transfer
// triplet then carries no data. Success is TWRC_XFERDONE, not TWRC_SUCCESS.
TW_UINT16 ConformanceHost::FileTransfer(const std::string& path) {
    TW_SETUPFILEXFER setup{};
    std::strncpy(setup.FileName, path.c_str(), sizeof setup.FileName - 1);
    setup.Format = TWFF_TIFF;
    TW_UINT16 result = Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    if (result != TWRC_SUCCESS)
        return result;
    return Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
}

} // namespace conformance
