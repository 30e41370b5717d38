// The data source as a TWAIN 2 source manager on Linux sees it: a shared object inside the
// data-source bundle that exports DS_Entry.
//
// It answers the manager's identity query from the bundle's Info.plist, keeps the entry
// points the manager hands over (DAT_ENTRYPOINT) so that the source's callbacks and host
// memory go through that manager, and hands every other triplet to the table sTPM of the
// framework inside the bundle, which it loads when the first such triplet comes. The table is
// opened (Open) with the identity the manager gave the source, and closed again (Close) after
// MSG_CLOSEDS and after a MSG_OPENDS that failed, so that the source can be opened anew; the
// condition of a failed opening stays for the DAT_STATUS the manager asks next. When the
// manager unloads the source, an open table is closed and the framework released.
//
// The framework runs on a thread of the source's own (SourceThread): the triplets are handed
// to it, and between them it runs the framework's idle work, which keeps the source's windows
// live for a host that waits for the callback without passing events, and sends the
// notifications the last triplet left.
//
// The identity declares TWAIN 2.4, the first version whose records keep 32-bit integers at 32
// bits on 64-bit Linux, as these records do.
#include "cf/CFBundle.h"
#include "cf/CFString.h"
#include "cf/CFURL.h"
#include "twain/DSMEntryPoints.h"
#include "twain/TWAIN.h"

#include "SourceThread.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);

namespace {

// The framework's exported table.
struct STPMTable {
    short (*Open)(const TW_IDENTITY& identity);
    short (*Close)();
    TW_UINT16(*Dispatch)
    (pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    bool (*Idle)();
};

constexpr TW_UINT16 kProtocolMajor = 2;
constexpr TW_UINT16 kProtocolMinor = 4;

// A bundle reference released at the end of its life.
class BundleRef {
public:
    BundleRef() = default;
    explicit BundleRef(const std::filesystem::path& folder) {
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(folder.c_str()),
            CFIndex(folder.native().size()), true);
        mBundle = url ? CFBundleCreate(kCFAllocatorDefault, url) : nullptr;
        CFRelease(url);
    }
    ~BundleRef() { CFRelease(mBundle); }
    BundleRef(const BundleRef&) = delete;
    BundleRef& operator=(const BundleRef&) = delete;
    BundleRef& operator=(BundleRef&& other) noexcept {
        std::swap(mBundle, other.mBundle);
        return *this;
    }

    CFBundleRef Get() const { return mBundle; }

    // The string value of an Info.plist key, empty when missing.
    std::string Info(const char* key) const {
        if (!mBundle)
            return {};
        CFStringRef keyString =
            CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(mBundle, keyString);
        CFRelease(keyString);
        if (!value || CFGetTypeID(value) != CFStringGetTypeID())
            return {};
        char text[256];
        if (!CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text,
                                kCFStringEncodingUTF8))
            return {};
        return text;
    }

private:
    CFBundleRef mBundle = nullptr;
};

// Copies text into a TWAIN string, which keeps room for its terminating zero.
void PutString(TW_STR32& field, const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

class DataSource {
public:
    ~DataSource() {
        CloseAndStop();
        fv::twain::SetEntryPoints(nullptr);
    }

    TW_UINT16 Entry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF data) {
        if (DG == DG_CONTROL && DAT == DAT_IDENTITY && MSG == MSG_GET)
            return GetIdentity(static_cast<pTW_IDENTITY>(data));
        if (DG == DG_CONTROL && DAT == DAT_ENTRYPOINT && MSG == MSG_SET)
            return SetEntryPoints(static_cast<const TW_ENTRYPOINT*>(data));
        TW_UINT16 result = TWRC_FAILURE;
        mThread.Call([&] { result = EntryOnSourceThread(origin, DG, DAT, MSG, data); });
        // A closed source keeps no thread.
        if (!mTableOpen)
            mThread.Stop();
        if (result == TWRC_SUCCESS && DG == DG_CONTROL && DAT == DAT_USERINTERFACE &&
            (MSG == MSG_ENABLEDS || MSG == MSG_ENABLEDSUIONLY))
            RegisterExitHandler();
        return result;
    }

    // Closes the source's table (the controller, the driver) on the source's thread when it
    // is open, and ends that thread.
    void CloseAndStop() {
        if (mTableOpen)
            mThread.Call([this] { CloseTable(); });
        mThread.Stop();
    }

private:
    TW_UINT16 EntryOnSourceThread(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT,
                                  TW_UINT16 MSG, TW_MEMREF data) {
        // A failure of the shim's own, or of an opening, is reported by the next DAT_STATUS;
        // with the table closed, so is the last condition.
        if (!ReadBundle() || !LoadFramework() ||
            (DAT == DAT_STATUS && (mCondition != TWCC_SUCCESS || !mTableOpen)))
            return Refuse(DAT, data);

        const bool opening =
            DG == DG_CONTROL && DAT == DAT_IDENTITY && MSG == MSG_OPENDS && !mSourceOpen;
        const bool closing = DG == DG_CONTROL && DAT == DAT_IDENTITY && MSG == MSG_CLOSEDS;
        if (opening) {
            // The manager's record carries the id it gave the source; the source's callbacks
            // name it.
            if (auto* identity = static_cast<pTW_IDENTITY>(data))
                mIdentity.Id = identity->Id;
        }
        if (opening || !mTableOpen) {
            mTPM->Open(mIdentity);
            mTableOpen = true;
        }

        const TW_UINT16 result = mTPM->Dispatch(origin, DG, DAT, MSG, data);
        if (opening)
            mSourceOpen = result == TWRC_SUCCESS;
        if (opening && !mSourceOpen) {
            // Kept before the table closes: the manager asks for it after the failure.
            TW_STATUS status{};
            mTPM->Dispatch(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
            mCondition = status.ConditionCode;
        }
        if ((opening && !mSourceOpen) || (closing && result == TWRC_SUCCESS))
            CloseTable();
        if (opening && mSourceOpen)
            RegisterExitHandler();
        return result;
    }

    // A host may exit with the source open. The teardown must then run before the objects
    // the opening made (the framework's and the driver's, destroyed at exit in the reverse
    // order of their making) are gone, not after them as this object's destructor would: a
    // handler registered now runs before everything made so far. Enabling makes more (the
    // windows), so it registers the handler again; a second run finds nothing left to do.
    void RegisterExitHandler() { std::atexit(&CloseAtExit); }

    // Closes the source's table (the controller, the driver) when it is open; on the source's
    // thread.
    void CloseTable() {
        if (mTableOpen)
            mTPM->Close();
        mTableOpen = false;
        mSourceOpen = false;
    }

    // Between triplets, on the source's thread: the framework's idle work while it is open.
    bool Idle() { return mTableOpen && mTPM && mTPM->Idle && mTPM->Idle(); }

    TW_UINT16 GetIdentity(pTW_IDENTITY identity) {
        if (!identity || !ReadBundle()) {
            mCondition = identity ? TWCC_BUMMER : TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        const TW_UINT32 id = identity->Id;
        std::memcpy(identity, &mIdentity, sizeof *identity);
        identity->Id = id;
        return TWRC_SUCCESS;
    }

    TW_UINT16 SetEntryPoints(const TW_ENTRYPOINT* entryPoints) {
        if (entryPoints && fv::twain::SetEntryPoints(entryPoints))
            return TWRC_SUCCESS;
        mCondition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }

    // Without its framework the source can only say why.
    TW_UINT16 Refuse(TW_UINT16 DAT, TW_MEMREF data) {
        if (DAT == DAT_STATUS && data) {
            static_cast<TW_STATUS*>(data)->ConditionCode = mCondition;
            mCondition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        mCondition = TWCC_BUMMER;
        return TWRC_FAILURE;
    }

    // The bundle around this shared object: <bundle>/Contents/Linux/<this file>.
    bool ReadBundle() {
        if (mBundleRead)
            return true;
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&DS_Entry), &info) || !info.dli_fname)
            return false;
        std::error_code error;
        const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
        if (error)
            return false;
        mContents = file.parent_path().parent_path();
        const BundleRef bundle(mContents.parent_path());
        const std::string product = bundle.Info("TWAINProductName");
        if (product.empty())
            return false;

        mIdentity = TW_IDENTITY{};
        const std::string version = bundle.Info("CFBundleShortVersionString");
        unsigned major = 0;
        unsigned minor = 0;
        std::sscanf(version.c_str(), "%u.%u", &major, &minor);
        mIdentity.Version.MajorNum = static_cast<TW_UINT16>(major);
        mIdentity.Version.MinorNum = static_cast<TW_UINT16>(minor);
        mIdentity.Version.Language = TWLG_USA;
        mIdentity.Version.Country = TWCY_USA;
        PutString(mIdentity.Version.Info, version);
        mIdentity.ProtocolMajor = kProtocolMajor;
        mIdentity.ProtocolMinor = kProtocolMinor;
        mIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
        PutString(mIdentity.Manufacturer, bundle.Info("TWAINManufacturer"));
        PutString(mIdentity.ProductFamily, bundle.Info("TWAINProductFamily"));
        PutString(mIdentity.ProductName, product);
        mFrameworkName = bundle.Info("FVFrameworkName");
        mBundleRead = true;
        return true;
    }

    bool LoadFramework() {
        if (mTPM)
            return true;
        if (mFrameworkName.empty())
            return false;
        mFramework = BundleRef(mContents / "Frameworks" / (mFrameworkName + ".framework"));
        if (!mFramework.Get())
            return false;
        mTPM = static_cast<const STPMTable*>(
            CFBundleGetDataPointerForName(mFramework.Get(), CFSTR("sTPM")));
        return mTPM != nullptr;
    }

    bool mBundleRead = false;
    std::filesystem::path mContents;
    std::string mFrameworkName;
    TW_IDENTITY mIdentity{};
    BundleRef mFramework;
    const STPMTable* mTPM = nullptr;
    std::atomic<bool> mTableOpen{false};
    bool mSourceOpen = false;
    TW_UINT16 mCondition = TWCC_SUCCESS;
    // Declared last: ended first, before what its work uses.
    SourceThread mThread{[this] { return Idle(); }};

    static void CloseAtExit();
};

DataSource& TheDataSource() {
    static DataSource source;
    return source;
}

void DataSource::CloseAtExit() {
    TheDataSource().CloseAndStop();
}

} // namespace

extern "C" TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                              TW_MEMREF data) {
    try {
        return TheDataSource().Entry(origin, DG, DAT, MSG, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
