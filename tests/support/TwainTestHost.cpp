/*
 * Plays the TWAIN application in tests, and in ScopedManagerLink the manager's side towards a
 * source. The host opens the manager, then a source, sends triplets, and closes in the reverse
 * order. A source's messages come in through a static callback to a list under a lock, where
 * WaitForMessage looks for them. The link instead installs its own entry points, records each call
 * and passes nothing on.
 */
#include "TwainTestHost.h"

#include "twain/DSMEntryPoints.h"
#include "twain/TWAINMemory.h"
#include "twain/dsm/SourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace fv::test {
namespace {

// TWAIN's callback and entry point are plain functions without a context pointer, so they find
// their object here. The latest object built is the one they reach, so only one of each kind
// should live at a time.
TwainTestHost* sHost = nullptr;
ScopedManagerLink* sLink = nullptr;

// The zero fill and the one byte held back keep the field terminated; longer text is cut.
void PutText(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

// In these four functions the handle is the block's own address, so locking returns it unchanged
// and unlocking does nothing.
TW_HANDLE LinkAllocate(TW_UINT32 size) {
    return fv::twain::NewBlock(size);
}

void LinkFree(TW_HANDLE handle) {
    fv::twain::DisposeBlock(handle);
}

TW_MEMREF LinkLock(TW_HANDLE handle) {
    return handle;
}

void LinkUnlock(TW_HANDLE) {}

} // namespace

TwainTestHost::TwainTestHost(const char* manufacturer, const char* family, const char* product) {
    mApp.Version.MajorNum = 1;
    mApp.Version.Language = TWLG_USA;
    mApp.Version.Country = TWCY_USA;
    mApp.ProtocolMajor = 2;
    // DF_APP2 declares an application that knows the version 2 features, such as the entry points
    // asked for in OpenManager.
    mApp.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    PutText(mApp.Manufacturer, manufacturer);
    PutText(mApp.ProductFamily, family);
    PutText(mApp.ProductName, product);
    sHost = this;
}

TwainTestHost::~TwainTestHost() {
    // A source has to be closed while the manager is still open.
    if (mSourceOpen)
        CloseSource();
    if (mManagerOpen)
        CloseManager();
    sHost = nullptr;
}

TW_UINT16 TwainTestHost::OpenManager() {
    TW_UINT16 result = DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (result != TWRC_SUCCESS)
        return result;
    // Set before the next request, so the destructor closes the manager even if that request
    // fails.
    mManagerOpen = true;
    mMemory = TW_ENTRYPOINT{};
    // TWAIN has the caller state the record's size before asking for it.
    mMemory.Size = sizeof mMemory;
    return ToManager(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &mMemory);
}

TW_UINT16 TwainTestHost::CloseManager() {
    const TW_UINT16 result =
        DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    if (result == TWRC_SUCCESS)
        mManagerOpen = false;
    return result;
}

std::vector<TW_IDENTITY> TwainTestHost::Sources() {
    std::vector<TW_IDENTITY> sources;
    TW_IDENTITY identity{};
    // Each answer is copied before the next call writes the same record. Any result but success
    // ends the list, so a failure on the first call gives an empty one.
    for (TW_UINT16 msg = MSG_GETFIRST;
         ToManager(DG_CONTROL, DAT_IDENTITY, msg, &identity) == TWRC_SUCCESS; msg = MSG_GETNEXT)
        sources.push_back(identity);
    return sources;
}

// Asks for the source by product name alone; the other fields start at zero. The same record then
// serves as the destination in Send and CloseSource.
TW_UINT16 TwainTestHost::OpenSource(const char* productName, bool withCallback) {
    mSource = TW_IDENTITY{};
    PutText(mSource.ProductName, productName);
    const TW_UINT16 result = ToManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &mSource);
    if (result != TWRC_SUCCESS)
        return result;
    mSourceOpen = true;
    {
        // Emptied before the callback is registered, so a wait cannot be met by a message from an
        // earlier session.
        std::lock_guard guard(mLock);
        mMessages.clear();
    }
    if (!withCallback)
        return TWRC_SUCCESS;
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&TwainTestHost::Callback);
    // If this fails, its code is returned but the source stays open and the destructor closes it.
    return Send(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
}

TW_UINT16 TwainTestHost::CloseSource() {
    const TW_UINT16 result = ToManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &mSource);
    if (result == TWRC_SUCCESS)
        mSourceOpen = false;
    return result;
}

TW_UINT16 TwainTestHost::Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    return DSM_Entry(&mApp, &mSource, DG, DAT, MSG, data);
}

TW_UINT16 TwainTestHost::ToManager(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    return DSM_Entry(&mApp, nullptr, DG, DAT, MSG, data);
}

// The sender holds a pointer to this host and must not be used after it.
TripletSender TwainTestHost::Sender() {
    return [this](TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return Send(DG, DAT, MSG, data);
    };
}

TW_UINT16 TwainTestHost::ManagerCondition() {
    TW_STATUS status{};
    ToManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
}

TW_UINT16 TwainTestHost::Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG,
                                  TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF) {
    if (!sHost)
        return TWRC_FAILURE;
    EXPECT_EQ(DG, TW_UINT32(DG_CONTROL));
    EXPECT_EQ(DAT, DAT_NULL);
    EXPECT_EQ(origin->Id, sHost->mSource.Id);
    EXPECT_EQ(dest->Id, sHost->mApp.Id);
    // A source may call from a thread of its own while the test reads or waits.
    std::lock_guard guard(sHost->mLock);
    sHost->mMessages.push_back(MSG);
    sHost->mHeard.notify_all();
    return TWRC_SUCCESS;
}

std::vector<TW_UINT16> TwainTestHost::Messages() const {
    std::lock_guard guard(mLock);
    return mMessages;
}

// Searches the whole list, so a message that came before the call counts at once. Nothing is
// removed: a second wait for the same message also returns true immediately. False means the time
// ran out.
bool TwainTestHost::WaitForMessage(TW_UINT16 message, int seconds) {
    std::unique_lock guard(mLock);
    return mHeard.wait_for(guard, std::chrono::seconds(seconds), [&] {
        return std::find(mMessages.begin(), mMessages.end(), message) != mMessages.end();
    });
}

ScopedManagerLink::ScopedManagerLink() {
    mEntry.Size = sizeof mEntry;
    mEntry.DSM_Entry = &ScopedManagerLink::Entry;
    mEntry.DSM_MemAllocate = &LinkAllocate;
    mEntry.DSM_MemFree = &LinkFree;
    mEntry.DSM_MemLock = &LinkLock;
    mEntry.DSM_MemUnlock = &LinkUnlock;
    fv::twain::SetEntryPoints(&mEntry);
    sLink = this;
}

ScopedManagerLink::~ScopedManagerLink() {
    // Withdrawn before the table in this object goes away.
    fv::twain::SetEntryPoints(nullptr);
    sLink = nullptr;
}

TW_UINT16 ScopedManagerLink::Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG,
                                   TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    if (!sLink)
        return TWRC_FAILURE;
    Call call{};
    // Copied by value, so the record stays readable after the caller's identity is gone.
    if (origin)
        call.origin = *origin;
    // A null destination addresses the manager itself; the id is then 0.
    call.toManager = dest == nullptr;
    call.destId = dest ? dest->Id : 0;
    call.DG = DG;
    call.DAT = DAT;
    call.MSG = MSG;
    // The data is a TW_CALLBACK only for this DAT, so no other triplet's data is read.
    if (DAT == DAT_CALLBACK && data)
        call.message = static_cast<const TW_CALLBACK*>(data)->Message;
    sLink->mCalls.push_back(call);
    return TWRC_SUCCESS;
}

} // namespace fv::test
