/*
 * Routes TWAIN calls between one application and the data sources found in a folder. DSM_Entry
 * passes each call to a single manager object, which answers it itself, forwards it to an open
 * source, or delivers a source's notification to the application. Opening the manager scans the
 * folder and gives each usable source an id; a source's library is then loaded again only while
 * that source is open. The manager has to be opened before a source, and the sources closed before
 * the manager. Callbacks and kept messages have a lock of their own because sources notify from
 * other threads.
 */
#include "twain/dsm/SourceManager.h"

#include "toolbox/Folders.h"
#include "twain/ElfFile.h"
#include "twain/TWAINMemory.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Ids start above zero because Choose takes an Id of 0 to mean that none was given. The
// application's id differs from all source ids, as Entry and Notify tell the parties apart by
// them.
constexpr TW_UINT32 kApplicationId = 1;
constexpr TW_UINT32 kFirstSourceId = 2;

TW_HANDLE MemAllocate(TW_UINT32 size) {
    return fv::twain::NewBlock(size);
}

void MemFree(TW_HANDLE handle) {
    fv::twain::DisposeBlock(handle);
}

// A block's handle is its address, so locking has nothing to do and no count is kept.
TW_MEMREF MemLock(TW_HANDLE handle) {
    return handle;
}

void MemUnlock(TW_HANDLE) {}

const TW_ENTRYPOINT kEntryPoints = {
    sizeof(TW_ENTRYPOINT), &DSM_Entry, &MemAllocate, &MemFree, &MemLock, &MemUnlock};

// A data source's shared object, loaded for the life of the object.
class Library {
public:
    // RTLD_NOW makes a library with unresolved symbols fail here rather than in the middle of a
    // later call, and RTLD_LOCAL keeps one source's symbols from being used to resolve another's.
    // A failed load leaves a null handle.
    explicit Library(const std::string& path)
        : mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (mHandle)
            dlclose(mHandle);
    }
    // A copy would close the same handle a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Null both when the library did not load and when it lacks the symbol, so callers need a
    // single check. The pointer is valid only as long as this object lives.
    DSENTRYPROC Entry() const {
        return mHandle ? reinterpret_cast<DSENTRYPROC>(dlsym(mHandle, "DS_Entry")) : nullptr;
    }

private:
    void* mHandle;
};

// What the scan learned of a source, and its state while open. A non-null library is what marks it
// as open; entry is set and cleared along with it.
struct Source {
    std::string path;
    TW_IDENTITY identity{};
    // While the source is open.
    std::unique_ptr<Library> library;
    DSENTRYPROC entry = nullptr;
    TWAINCALLBACKPROC callback = nullptr;
    // The last notification for an application that registered no callback, until its next
    // DAT_EVENT to the source takes it.
    TW_UINT16 pending = MSG_NULL;
    // Calls into the source under way: it may not be closed from inside one of them.
    int calls = 0;
};

// The bound keeps the comparison inside the field even when a source filled all 34 bytes without a
// NUL.
bool SameText(const TW_STR32& a, const TW_STR32& b) {
    return strncmp(a, b, sizeof(TW_STR32)) == 0;
}

// The candidate sources below the folder, in a stable order: as Linux source managers take
// them, every regular file whose name contains ".ds" and that is a shared object this process
// can load, at any depth; symbolic links, to files or folders, are passed over.
std::vector<std::string> FindSourceFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    // A folder that is missing or cannot be read sets the error at once and gives an empty list;
    // an error further on ends the walk with the files found so far.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from the walk's own error, so that an entry whose type cannot be read is
        // skipped without ending the loop.
        std::error_code typeError;
        const fs::file_status status = it->symlink_status(typeError);
        if (typeError || !fs::is_regular_file(status))
            continue;
        // The text may stand anywhere in the name, so "scan.ds" and "scan.ds.so" both pass.
        if (it->path().filename().string().find(".ds") == std::string::npos)
            continue;
        if (fv::twain::IsLoadableObject(it->path().string()))
            files.push_back(it->path().string());
    }
    // Directory order is unspecified, while the ids and the default source follow from this order.
    std::sort(files.begin(), files.end());
    return files;
}

bool IsNotification(TW_UINT16 MSG) {
    return MSG == MSG_XFERREADY || MSG == MSG_CLOSEDSREQ || MSG == MSG_CLOSEDSOK ||
           MSG == MSG_DEVICEEVENT;
}

class SourceManager {
public:
    TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                    TW_UINT16 MSG, TW_MEMREF data) {
        // A source's notification for its application.
        if (DG == DG_CONTROL && DAT == DAT_NULL)
            return Notify(origin, dest, MSG);
        // The older way for a source to reach its application, which TWAIN 2 managers on
        // Linux no longer take.
        if (DG == DG_CONTROL && DAT == DAT_CALLBACK && MSG == MSG_INVOKE_CALLBACK)
            return Fail(TWCC_BADPROTOCOL);
        // Answered before the check for an open manager, so that an application can ask why
        // opening it failed.
        if (DG == DG_CONTROL && DAT == DAT_STATUS && !dest)
            return Status(static_cast<TW_STATUS*>(data));
        if (DG == DG_CONTROL && DAT == DAT_PARENT && MSG == MSG_OPENDSM)
            return OpenManager(origin);
        if (!mOpen)
            return Fail(TWCC_SEQERROR);
        // The application has to pass the identity that OpenManager filled in, or at least its Id.
        // Notifications are dealt with above this line because their origin is a source.
        if (!origin || origin->Id != mApp.Id)
            return Fail(TWCC_BADPROTOCOL);
        if (!dest)
            return ManagerTriplet(DG, DAT, MSG, data);
        return SourceTriplet(origin, dest, DG, DAT, MSG, data);
    }

private:
    // Keeps the reason for the next DAT_STATUS call and gives the return value, so a refusal is a
    // single statement.
    TW_UINT16 Fail(TW_UINT16 condition) {
        mCondition = condition;
        return TWRC_FAILURE;
    }

    TW_UINT16 Status(TW_STATUS* status) {
        if (!status)
            return Fail(TWCC_BADVALUE);
        status->ConditionCode = mCondition;
        // Reading the condition clears it: a second query without a new failure answers
        // TWCC_SUCCESS.
        mCondition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }

    TW_UINT16 OpenManager(pTW_IDENTITY origin) {
        if (mOpen)
            return Fail(TWCC_SEQERROR);
        if (!origin)
            return Fail(TWCC_BADVALUE);
        // The id and the flag are written into the caller's record before it is copied, so mApp,
        // which the sources are shown, holds both.
        origin->Id = kApplicationId;
        // The application learns that it talks to a TWAIN 2 manager.
        origin->SupportedGroups |= DF_DSM2;
        mApp = *origin;
        mSources.clear();
        mNext = 0;
        Scan();
        // Set only after the scan, so if the scan throws, the manager stays closed and can be
        // opened again.
        mOpen = true;
        return TWRC_SUCCESS;
    }

    void Scan() {
        TW_UINT32 id = kFirstSourceId;
        for (const std::string& path : FindSourceFiles(fv::folders::TwainDataSourcesDir())) {
            // Loaded just to ask for the identity and unloaded at the end of each round; only the
            // path and the identity are kept.
            const Library library(path);
            const DSENTRYPROC entry = library.Entry();
            if (!entry)
                continue;
            Source source;
            source.path = path;
            if (entry(&mApp, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source.identity) != TWRC_SUCCESS)
                continue;
            // Numbers go only to sources that answered, so they run on without gaps: if the second
            // of three files fails, the others get 2 and 3.
            source.identity.Id = id++;
            mSources.push_back(std::move(source));
        }
    }

    TW_UINT16 ManagerTriplet(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        if (DG != DG_CONTROL)
            return Fail(TWCC_BADPROTOCOL);
        if (DAT == DAT_PARENT && MSG == MSG_CLOSEDSM)
            return CloseManager();
        if (DAT == DAT_ENTRYPOINT && MSG == MSG_GET) {
            auto* entryPoints = static_cast<TW_ENTRYPOINT*>(data);
            if (!entryPoints)
                return Fail(TWCC_BADVALUE);
            *entryPoints = kEntryPoints;
            return TWRC_SUCCESS;
        }
        if (DAT == DAT_IDENTITY)
            return IdentityTriplet(MSG, static_cast<pTW_IDENTITY>(data));
        return Fail(TWCC_BADPROTOCOL);
    }

    TW_UINT16 CloseManager() {
        // Every source is checked before anything is changed, so a refused close leaves the
        // manager as it was.
        for (const Source& source : mSources) {
            if (source.library)
                return Fail(TWCC_SEQERROR);
        }
        mSources.clear();
        mOpen = false;
        mApp = TW_IDENTITY{};
        return TWRC_SUCCESS;
    }

    TW_UINT16 IdentityTriplet(TW_UINT16 MSG, pTW_IDENTITY identity) {
        if (!identity)
            return Fail(TWCC_BADVALUE);
        switch (MSG) {
        case MSG_GETFIRST:
            mNext = 0;
            return GetNext(identity);
        case MSG_GETNEXT:
            return GetNext(identity);
        case MSG_GETDEFAULT:
            // The default is the first source in path order; no choice of the user is stored.
            if (mSources.empty())
                return Fail(TWCC_NODS);
            *identity = mSources.front().identity;
            return TWRC_SUCCESS;
        case MSG_OPENDS:
            return OpenSource(identity);
        case MSG_CLOSEDS:
            return CloseSource(identity);
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }

    TW_UINT16 GetNext(pTW_IDENTITY identity) {
        // Reaching the end is not a failure and sets no condition. With two sources the third call
        // answers TWRC_ENDOFLIST, and so do later ones until MSG_GETFIRST starts over.
        if (mNext >= mSources.size())
            return TWRC_ENDOFLIST;
        *identity = mSources[mNext++].identity;
        return TWRC_SUCCESS;
    }

    // By id when the record has one, else by product name, else the default source.
    Source* Choose(const TW_IDENTITY& wanted) {
        for (Source& source : mSources) {
            // A nonzero Id decides alone: a record with Id 3 never matches by its name, even if no
            // source has that id. With neither id nor name the first source matches.
            if (wanted.Id != 0 ? source.identity.Id == wanted.Id
                               : wanted.ProductName[0] == '\0' ||
                                     SameText(source.identity.ProductName, wanted.ProductName))
                return &source;
        }
        return nullptr;
    }

    // Pointers into mSources stay valid while a source is open, because the list changes only when
    // the manager opens or closes, and closing is refused until then.
    Source* FindOpen(TW_UINT32 id) {
        for (Source& source : mSources) {
            if (source.identity.Id == id && source.library)
                return &source;
        }
        return nullptr;
    }

    TW_UINT16 OpenSource(pTW_IDENTITY identity) {
        Source* source = Choose(*identity);
        if (!source)
            return Fail(TWCC_NODS);
        if (source->library)
            return Fail(TWCC_SEQERROR);
        auto library = std::make_unique<Library>(source->path);
        const DSENTRYPROC entry = library->Entry();
        if (!entry)
            return Fail(TWCC_OPERATIONERROR);
        if (source->identity.SupportedGroups & DF_DS2) {
            // The source gets a copy, so it cannot alter the shared table. It is handed over
            // before MSG_OPENDS so that the source can use the manager's memory functions while
            // opening.
            TW_ENTRYPOINT entryPoints = kEntryPoints;
            entry(&mApp, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entryPoints);
        }
        // Stored before the source is told to open, so that FindOpen already finds it if it
        // notifies or calls back during the open.
        source->library = std::move(library);
        source->entry = entry;
        // The source works on a copy; a failed open leaves the scanned identity unchanged.
        TW_IDENTITY record = source->identity;
        ++source->calls;
        const TW_UINT16 result = entry(&mApp, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &record);
        --source->calls;
        if (result != TWRC_SUCCESS) {
            // The application learns why from the source itself before it is unloaded.
            TW_STATUS status{};
            status.ConditionCode = TWCC_OPERATIONERROR;
            ++source->calls;
            // A source that cannot give its status, or claims success after failing, is reported
            // as an operation error, so the application does not see a failure without a reason.
            if (entry(&mApp, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS ||
                status.ConditionCode == TWCC_SUCCESS)
                status.ConditionCode = TWCC_OPERATIONERROR;
            --source->calls;
            source->library.reset();
            source->entry = nullptr;
            mCondition = status.ConditionCode;
            return result;
        }
        // The source may have overwritten the whole record, but later calls find it by the id
        // given in the scan.
        record.Id = source->identity.Id;
        source->identity = record;
        *identity = record;
        return TWRC_SUCCESS;
    }

    TW_UINT16 CloseSource(pTW_IDENTITY identity) {
        Source* source = FindOpen(identity->Id);
        if (!source)
            return Fail(TWCC_OPERATIONERROR);
        // An application may ask for this from a callback that the source is still waiting on;
        // unloading then would remove code that is still running.
        if (source->calls > 0)
            return Fail(TWCC_SEQERROR);
        ++source->calls;
        const TW_UINT16 result =
            source->entry(&mApp, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, identity);
        --source->calls;
        // A source that refuses to close stays loaded and open, with its callback kept.
        if (result != TWRC_SUCCESS)
            return result;
        {
            std::lock_guard guard(mNotifyLock);
            source->callback = nullptr;
            source->pending = MSG_NULL;
        }
        source->entry = nullptr;
        source->library.reset();
        return TWRC_SUCCESS;
    }

    TW_UINT16 SourceTriplet(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                            TW_UINT16 MSG, TW_MEMREF data) {
        Source* source = FindOpen(dest->Id);
        if (!source)
            return Fail(TWCC_OPERATIONERROR);
        // Registration ends here and is not forwarded to the source. A null CallBackProc takes the
        // callback away, and later notifications are kept for polling again.
        if (DG == DG_CONTROL && DAT == DAT_CALLBACK && MSG == MSG_REGISTER_CALLBACK) {
            const auto* callback = static_cast<const TW_CALLBACK*>(data);
            if (!callback)
                return Fail(TWCC_BADVALUE);
            std::lock_guard guard(mNotifyLock);
            source->callback = reinterpret_cast<TWAINCALLBACKPROC>(callback->CallBackProc);
            return TWRC_SUCCESS;
        }
        ++source->calls;
        TW_UINT16 result = source->entry(origin, DG, DAT, MSG, data);
        --source->calls;
        // An application that polls events hears the source's notification in the event's
        // message, as the source's own event. A source sends its notifications from a thread
        // of its own, so the message is handed over under the lock.
        if (DG == DG_CONTROL && DAT == DAT_EVENT && MSG == MSG_PROCESSEVENT && data) {
            std::lock_guard guard(mNotifyLock);
            if (source->pending != MSG_NULL) {
                static_cast<TW_EVENT*>(data)->TWMessage = source->pending;
                source->pending = MSG_NULL;
                // Replaces the source's own answer: even after TWRC_NOTDSEVENT the application has
                // to see that a message is there.
                result = TWRC_DSEVENT;
            }
        }
        return result;
    }

    // A source's notification (DG_CONTROL / DAT_NULL), addressed to the application, handed to
    // the callback the application registered for that source.
    TW_UINT16 Notify(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT16 MSG) {
        if (!mOpen)
            return Fail(TWCC_SEQERROR);
        if (!origin || !dest)
            return Fail(TWCC_BADVALUE);
        if (!IsNotification(MSG))
            return Fail(TWCC_BADPROTOCOL);
        // The roles are swapped here: origin is the source and dest the application. A source that
        // is not open is refused.
        Source* source = FindOpen(origin->Id);
        if (!source || dest->Id != mApp.Id)
            return Fail(TWCC_BADDEST);
        TWAINCALLBACKPROC callback = nullptr;
        {
            std::lock_guard guard(mNotifyLock);
            callback = source->callback;
            if (!callback) {
                // One message is kept: a later one takes its place.
                source->pending = MSG;
                return TWRC_SUCCESS;
            }
        }
        // The lock is released by now, because the callback may call the manager again and the
        // mutex is not recursive. It gets copies of the identities, so it cannot change the
        // manager's own records.
        TW_IDENTITY from = source->identity;
        TW_IDENTITY to = mApp;
        return callback(&from, &to, DG_CONTROL, DAT_NULL, MSG, nullptr);
    }

    bool mOpen = false;
    // The sources' callbacks and kept messages, which their notifications reach from the
    // sources' own threads.
    std::mutex mNotifyLock;
    TW_IDENTITY mApp{};
    // The reason for the last failure, waiting to be read by Status.
    TW_UINT16 mCondition = TWCC_SUCCESS;
    std::vector<Source> mSources;
    size_t mNext = 0;
};

SourceManager& TheManager() {
    static SourceManager manager;
    return manager;
}

} // namespace

// C linkage gives the symbol its plain name. No exception may cross this boundary into callers
// that need not be C++, so one thrown inside, such as on a lack of memory, becomes a failure code.
extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF data) {
    try {
        return TheManager().Entry(origin, dest, DG, DAT, MSG, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
