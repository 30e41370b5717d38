// TWAIN hosts for tests: a host application over our source manager (fvdsm), and a stand-in
// for the manager on the source's side for tests that call a data source directly.
#pragma once

#include "TwainContainer.h"

#include "twain/TWAIN.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace fv::test {

// A host application over fvdsm. Its destructor closes the source and the manager it opened.
class TwainTestHost {
public:
    explicit TwainTestHost(const char* manufacturer = "Test Maker",
                           const char* family = "Test Family", const char* product = "Test Host");
    ~TwainTestHost();
    TwainTestHost(const TwainTestHost&) = delete;
    TwainTestHost& operator=(const TwainTestHost&) = delete;

    // DAT_PARENT MSG_OPENDSM, then the manager's memory functions (DAT_ENTRYPOINT).
    TW_UINT16 OpenManager();
    TW_UINT16 CloseManager();
    // The sources the manager lists (MSG_GETFIRST, MSG_GETNEXT).
    std::vector<TW_IDENTITY> Sources();
    // MSG_OPENDS of the source with that product name, then the callback registration (none
    // for a host that polls DAT_EVENT instead).
    TW_UINT16 OpenSource(const char* productName, bool withCallback = true);
    TW_UINT16 CloseSource();

    // A triplet to the open source, or to the manager.
    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    TW_UINT16 ToManager(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    TripletSender Sender();
    TW_UINT16 ManagerCondition();

    const TW_IDENTITY& App() const { return mApp; }
    const TW_IDENTITY& Source() const { return mSource; }
    const TW_ENTRYPOINT& Memory() const { return mMemory; }
    // The messages the open source sent through the callback, in order. The source sends
    // them from its own thread once the triplet that caused them has returned.
    std::vector<TW_UINT16> Messages() const;
    // Waits (bounded) until the source has sent `message`; false when it never came.
    bool WaitForMessage(TW_UINT16 message, int seconds = 60);

private:
    static TW_UINT16 Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                              TW_UINT16 MSG, TW_MEMREF data);

    TW_IDENTITY mApp{};
    TW_IDENTITY mSource{};
    TW_ENTRYPOINT mMemory{};
    bool mManagerOpen = false;
    bool mSourceOpen = false;
    mutable std::mutex mLock;
    std::condition_variable mHeard;
    std::vector<TW_UINT16> mMessages;
};

// For the scope, the source's link to its manager uses these entry points: memory whose size
// is known, and a DSM_Entry that records what the source sends and answers TWRC_SUCCESS.
class ScopedManagerLink {
public:
    struct Call {
        TW_IDENTITY origin;
        bool toManager; // no destination
        TW_UINT32 destId;
        TW_UINT32 DG;
        TW_UINT16 DAT;
        TW_UINT16 MSG;
        TW_INT16 message; // TW_CALLBACK.Message of a callback
    };

    ScopedManagerLink();
    ~ScopedManagerLink();
    ScopedManagerLink(const ScopedManagerLink&) = delete;
    ScopedManagerLink& operator=(const ScopedManagerLink&) = delete;

    const TW_ENTRYPOINT& Memory() const { return mEntry; }
    const std::vector<Call>& Calls() const { return mCalls; }

private:
    static TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                           TW_UINT16 MSG, TW_MEMREF data);

    TW_ENTRYPOINT mEntry{};
    std::vector<Call> mCalls;
};

} // namespace fv::test
