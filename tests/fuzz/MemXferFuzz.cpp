// The memory transfer as a host drives it: the image and transfer triplets through
// tpm::Dispatch on an opened source whose line buffer the input fills in place of the scan
// thread. The input chooses the host, the image (colour mode, rotation, size), and for every
// request the rows the scan has produced, the host's buffer (its length, pointer or handle)
// and the triplet (a strip, the image information, the buffer sizes, the end of the transfer,
// a reset, the layout). The host's buffers are blocks of exactly the length it claims, so a
// strip that writes past them is caught.
//
// Input: [host][mode][rotation][width][height] then records of [op][rows][length, 2 bytes].
#include "core/controller/CIop.h"
#include "core/runtime/CThread.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/UTwHelper.h"
#include "core/twain/tpm.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CScanner.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "twain/DSMEntryPoints.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A device whose final scan makes the line buffer and leaves the rows to the input.
class FuzzScanner : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    short Scan() override { return StartScan(); }
    void Feed(uint32_t n) {
        if (!mImageBuffer)
            return;
        std::vector<unsigned char> row(mImageBuffer->GetRowBytes(), uint8_t(n * 37));
        for (; n > 0; --n)
            if (!mImageBuffer->Append(row.data()))
                break;
    }
};

class FuzzIop : public CIop {
public:
    explicit FuzzIop(int32_t dirID) : mDirID(dirID) { mScanner = &device; }
    ~FuzzIop() override {
        DeleteRotateBand();
        mScanner = nullptr;
    }
    short GetFolderMdata(short* vRefNum, long* dirID) override {
        *vRefNum = 0;
        *dirID = mDirID;
        return 0;
    }
    // The host's cancel check answers yes once when asked to. Rows arrive here only between
    // requests, with no scan thread to fill the line buffer while the source waits: a host
    // that takes no empty strip would make the source wait forever, so a user who has waited
    // through many checks of one request cancels.
    Boolean ObeyCommand(CommandT command, void* param) override {
        if (command == 'piCl') {
            if (cancelNext || ++checksThisRequest > kPatientChecks)
                *static_cast<uint8_t*>(param) = 1;
            cancelNext = false;
            return true;
        }
        return CIop::ObeyCommand(command, param);
    }
    static constexpr uint32_t kPatientChecks = 64;
    FuzzScanner device;
    bool cancelNext = false;
    uint32_t checksThisRequest = 0;

private:
    int32_t mDirID;
};

struct Host {
    const char* manufacturer;
    const char* family;
    const char* product;
};

// Hosts the transfer treats differently: none, tiles, band file, one-row strips, aligned
// widths, no empty strips.
constexpr Host kHosts[] = {
    {"Working Group", "Direct-Connect", "Any Host"},
    {"Adobe Systems, Inc.", "Photoshop", "Photoshop"},
    {"Adobe Systems, Inc.", "Adobe", "ImageReady"},
    {"Working Group", "Imaging", "PhotoStudio"},
    {"Microsoft", "Office", "Word"},
    {"Paradigm Development Corporation", "Adobe PageMaker", "PageMaker"},
};
constexpr uint32_t kModes[][3] = {
    {0, TWPT_BW, 1}, {1, TWPT_GRAY, 8}, {2, TWPT_GRAY, 16}, {3, TWPT_RGB, 8}, {5, TWPT_RGB, 16}};

fv::test::TempDir* gTemp = nullptr;
int32_t gDirID = 0;

void SetCap(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, -1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TW_IDENTITY source{};
    source.Id = 42;
    std::strcpy(source.ProductName, "Quelmora 7100K");
    tpm::Open(source);
    gTemp = new fv::test::TempDir;
    fv::files::DirIDForPath(gTemp->path(), gDirID);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    // The host is known from its identity when the source opens.
    const Host& host = kHosts[data[0] % std::size(kHosts)];
    TW_IDENTITY identity{};
    std::strncpy(identity.Manufacturer, host.manufacturer, sizeof identity.Manufacturer - 1);
    std::strncpy(identity.ProductFamily, host.family, sizeof identity.ProductFamily - 1);
    std::strncpy(identity.ProductName, host.product, sizeof identity.ProductName - 1);
    // Opening for real would load and unload the driver's modules on every input, which the
    // fuzzer's coverage counters do not survive.
    tpm::SetAppIdentity(identity);

    auto store = std::make_unique<CCapMgr>();
    store->MakeCapability(sCapDesc, sNumOfCapDesc);
    auto iop = std::make_unique<FuzzIop>(gDirID);
    const uint32_t* mode = kModes[data[1] % std::size(kModes)];
    SetCap(0x8001, mode[0]);
    SetCap(ICAP_PIXELTYPE, mode[1]);
    SetCap(ICAP_BITDEPTH, mode[2]);
    SetCap(ICAP_ORIENTATION, data[2] % 4);
    const double area[] = {0, 0, double(1 + data[4] % 96), double(1 + data[3] % 96)};
    for (uint32_t i = 0; i < 4; ++i)
        CCapMgr::SetCapPtr(0x8016 + i, &area[i]);
    tpm::SetState(eTwainState_XferReady);

    for (size_t at = 5; at + 4 <= size; at += 4) {
        const uint8_t op = data[at];
        iop->checksThisRequest = 0;
        iop->device.Feed(data[at + 1] % 64);
        const uint32_t length = uint32_t(data[at + 2] | data[at + 3] << 8);
        switch (op % 8) {
        case 0:
        case 1:
        case 2: {
            // A strip through a block of exactly the claimed length, by pointer or by handle.
            const bool handle = op & 0x80;
            TW_IMAGEMEMXFER x{};
            x.Memory.Length = length;
            x.Memory.Flags = handle ? TWMF_APPOWNS | TWMF_HANDLE : TWMF_APPOWNS | TWMF_POINTER;
            void* block = handle ? fv::twain::DSM_MemAllocate(length ? length : 1)
                                 : std::malloc(length ? length : 1);
            x.Memory.TheMem = block;
            const TW_UINT16 rc = tpm::Dispatch(&identity, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
            const uint32_t written = x.BytesWritten;
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE && rc != TWRC_CANCEL &&
                rc != TWRC_FAILURE)
                __builtin_trap();
            if (written > length)
                __builtin_trap();
            if (handle)
                fv::twain::DSM_MemFree(block);
            else
                std::free(block);
            break;
        }
        case 3: {
            TW_IMAGEINFO info{};
            tpm::Dispatch(&identity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            break;
        }
        case 4: {
            TW_SETUPMEMXFER setup{};
            tpm::Dispatch(&identity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
            break;
        }
        case 5: {
            TW_PENDINGXFERS pending{};
            tpm::Dispatch(&identity, DG_CONTROL, DAT_PENDINGXFERS,
                          op & 0x80 ? MSG_RESET : MSG_ENDXFER, &pending);
            tpm::SetState(eTwainState_XferReady);
            break;
        }
        case 6: {
            TW_IMAGELAYOUT layout{};
            std::memcpy(&layout.Frame, data + at, 4);
            tpm::SetState(op & 0x80 ? eTwainState_Opened : eTwainState_XferReady);
            tpm::Dispatch(&identity, DG_IMAGE, DAT_IMAGELAYOUT, op & 0x40 ? MSG_SET : MSG_GET,
                          &layout);
            tpm::SetState(eTwainState_XferReady);
            break;
        }
        default:
            iop->cancelNext = true;
            break;
        }
    }
    iop->GetPendingReset();
    iop.reset();
    store.reset();
    CThread::CleanupThreads();
    return 0;
}
