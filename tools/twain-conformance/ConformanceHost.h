// A standard TWAIN 2 host over any source manager loaded by its path, as Linux hosts are
// written: it registers the callback and waits on its own thread for the source's messages
// (or, asked to, passes events through DAT_EVENT instead), negotiates, enables with or without
// the source's window and transfers by memory, native or file transfer. It links nothing of
// the data source's: only the TWAIN records and the manager it loads.
#pragma once

#include "twain/TWAIN.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace conformance {

class ConformanceHost {
public:
    ConformanceHost() = default;
    ~ConformanceHost();
    ConformanceHost(const ConformanceHost&) = delete;
    ConformanceHost& operator=(const ConformanceHost&) = delete;

    // Loads the manager and opens it (DAT_PARENT MSG_OPENDSM, DAT_ENTRYPOINT): false with
    // `why` when it cannot.
    bool Load(const std::string& path, std::string& why);
    TW_UINT16 OpenManager();
    TW_UINT16 CloseManager();
    // Opens the source with that product name; registers the callback unless `events`.
    TW_UINT16 OpenSource(const std::string& product, bool events);
    TW_UINT16 CloseSource();

    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    TW_UINT16 Condition();
    // A one-value capability set, and its current value read back (0xFFFFFFFF on failure).
    TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 type, uint32_t value);
    uint32_t Current(TW_UINT16 cap);

    // Waits for `message` from the source (through the callback, or the events passed while
    // waiting); false when `bound` passed or `stop` rose first.
    bool WaitFor(TW_UINT16 message, std::chrono::seconds bound, const volatile bool* stop);
    // How often each message came, and whether one came while the host was inside a triplet
    // (the ready message inside MSG_ENABLEDS).
    int Count(TW_UINT16 message);
    bool CameInsideTriplet();
    void ForgetMessages();

    // The whole image by memory transfer into a TIFF file; the first strip's result when
    // `stopAfterFirst`. Fills `info`.
    TW_UINT16 MemoryTransfer(const std::string& path, TW_IMAGEINFO& info, bool stopAfterFirst);
    // The native transfer's image (a TIFF file in a handle of the manager's memory) written.
    TW_UINT16 NativeTransfer(const std::string& path);
    // The file transfer into `path`.
    TW_UINT16 FileTransfer(const std::string& path);

private:
    static TW_UINT16 Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG,
                              TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    void Heard(TW_UINT16 message);

    void* mLibrary = nullptr;
    DSMENTRYPROC mEntry = nullptr;
    TW_IDENTITY mApp{};
    TW_IDENTITY mSource{};
    TW_ENTRYPOINT mMemory{};
    bool mManagerOpen = false;
    bool mSourceOpen = false;
    bool mEvents = false;

    std::mutex mLock;
    std::condition_variable mHeard;
    std::vector<TW_UINT16> mMessages;
    bool mInsideTriplet = false;
    std::thread::id mTripletThread;
    bool mCameInside = false;
};

} // namespace conformance
