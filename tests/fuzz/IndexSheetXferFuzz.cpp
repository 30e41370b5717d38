// The index sheet's transfer as a host without the window drives it: the film controller in
// index mode (film mode 6) previews a stand-in adapter, takes the frames the input names in
// place of the search, draws the sheet into its file and hands it over. The input chooses the
// frames, then for every request the host's buffer (its length, pointer or handle) and the
// triplet (a strip, the image information, the buffer sizes, the end of the transfer, a
// reset) and whether the user cancels at the scanner. The host's buffers are blocks of exactly
// the length it claims, so a strip that writes past them is caught; a sheet's file left behind
// once the run has ended is caught too.
//
// Input: [frames][frame records of 4 bytes: left, top, width, height in 2 preview pixels]
// then records of [op][length, 2 bytes].
#include "core/controller/CFIop.h"
#include "core/params/CParamDB.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/PrivateTempFolder.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/tpm.h"
#include "film/CFMultiMode.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Memory.h"
#include "twain/DSMEntryPoints.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPreviewWidth = 200;  // the stand-in adapter at 75 dpi
constexpr uint32_t kPreviewHeight = 310;

// A film adapter whose preview comes whole at the first look, in squares of dark and light.
class SheetScanner : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 600;
        *area = TRect<uint32_t>(600, 1200, 600 + 1600, 1200 + 2480);
    }
    short Preview() override { return 0; }
    long GetPreviewImage(CImage** image) override {
        CImage* held = nullptr;
        CScanner::GetPreviewImage(&held);
        if (image)
            *image = held;
        if (!held)
            return 0;
        if (!filled) {
            filled = true;
            const long rows = held->GetHeight();
            std::vector<unsigned char> data(size_t(held->GetRowBytes()) * size_t(rows));
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t((i / 30 + i / size_t(held->GetRowBytes()) / 10) % 2 ? 0xE0 : 0x40);
            held->SetRawData(0, rows, data.data());
        }
        return held->GetHeight();
    }
    bool filled = false;
};

// The multi-frame mode with the input's frames in place of the search.
class NamedFrames : public CFMultiMode {
public:
    using CFMultiMode::CFMultiMode;
    short SearchFrames(std::vector<SFMultiInfo>& found) override {
        found = frames;
        return 0;
    }
    std::vector<SFMultiInfo> frames;
};

void Quiet(unsigned long, void*) {}

class SheetIop : public CFIop {
public:
    explicit SheetIop(std::vector<SFMultiInfo> frames) : CFIop(&Quiet) {
        mScanner = &device;
        auto* mode = new NamedFrames(*this);
        mode->frames = std::move(frames);
        mMultiMode = mode;
    }
    ~SheetIop() override {
        delete mMultiMode;
        mMultiMode = nullptr;
        mScanner = nullptr;
        if (mFirstGamma)
            kDisposePtr(static_cast<char*>(mFirstGamma));
        mFirstGamma = nullptr;
    }
    void BuildScannerParam() override { new CParamDB; }
    // The host's cancel check: the user cancels once when the input says so.
    Boolean ObeyCommand(CommandT command, void* param) override {
        if (command == 'piCl') {
            if (cancelNext)
                *static_cast<uint8_t*>(param) = 1;
            cancelNext = false;
            return true;
        }
        return CFIop::ObeyCommand(command, param);
    }
    SheetScanner device;
    bool cancelNext = false;
};

// Everything the framework needs, once for the process: its resources, a home of its own and
// the folder for temporary files.
struct Process {
    Process() {
        TW_IDENTITY source{};
        source.Id = 42;
        std::strcpy(source.ProductName, "Quelmora 7100K");
        tpm::Open(source);
        if (fv::test::OpenFrameworkResources(&res) == noErr)
            UseResFile(res);
    }
    fv::test::TempDir home;
    fv::test::ScopedEnv homeEnv{"HOME", home.path()};
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
    fv::test::ScopedEnv localEnv{"FV_LOCAL_PREFERENCES_DIR", home / "local-prefs"};
    fv::test::TempDir temp;
    fv::test::ScopedEnv tempEnv{"TMPDIR", temp.path()};
    ResFileRefNum res = kResFileNotOpened;
};

Process* gProcess = nullptr;

size_t TemporaryFiles() {
    std::string folder;
    if (fv::support::PrivateTempFolder("", folder) != 0)
        return 0;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files += entry.is_regular_file();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gProcess = new Process;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // One to three frames of the preview, each at least 8 pixels either way.
    const size_t count = 1 + data[0] % 3;
    if (size < 1 + 4 * count)
        return 0;
    std::vector<SFMultiInfo> frames;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* f = data + 1 + 4 * i;
        const uint32_t left = (2u * f[0]) % (kPreviewWidth - 8);
        const uint32_t top = (2u * f[1]) % (kPreviewHeight - 8);
        const uint32_t width = std::min(8 + 2u * f[2], kPreviewWidth - left);
        const uint32_t height = std::min(8 + 2u * f[3], kPreviewHeight - top);
        SFMultiInfo frame;
        frame.area = TRect<uint32_t>(left, top, left + width, top + height);
        frame.rotation = int32_t(f[0] & 3);
        frames.push_back(frame);
    }
    TW_IDENTITY identity{};
    std::strcpy(identity.ProductName, "Any Host");
    tpm::SetAppIdentity(identity);

    auto store = std::make_unique<CCapMgr>();
    store->MakeCapability(sCapDesc, sNumOfCapDesc);
    CThread::SetMainThreadID(0);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
    CCapMgr::SetCapValue(0x800A, 1, TWTY_BOOL);   // no window
    CCapMgr::SetCapValue(0x8067, 1, TWTY_UINT16); // colour positive
    CCapMgr::SetCapValue(0x841A, 6, TWTY_UINT16); // the index sheet
    {
        auto iop = std::make_unique<SheetIop>(std::move(frames));
        tpm::SetState(eTwainState_XferReady);
        // Each run after an end draws a new sheet: two ends at most, so that an input stays
        // well inside the fuzzer's time for one.
        int ends = 0;
        for (size_t at = 1 + 4 * count; at + 3 <= size && ends < 2; at += 3) {
            const uint8_t op = data[at];
            const uint32_t length = uint32_t(data[at + 1] | data[at + 2] << 8) * 8;
            iop->cancelNext = (op & 0x40) != 0;
            switch (op % 5) {
            case 0:
            case 1: {
                const bool handle = op & 0x80;
                TW_IMAGEMEMXFER x{};
                x.Memory.Length = length;
                x.Memory.Flags = handle ? TWMF_APPOWNS | TWMF_HANDLE : TWMF_APPOWNS | TWMF_POINTER;
                void* block = handle ? fv::twain::DSM_MemAllocate(length ? length : 1)
                                     : std::malloc(length ? length : 1);
                x.Memory.TheMem = block;
                const TW_UINT16 rc =
                    tpm::Dispatch(&identity, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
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
            case 2: {
                TW_IMAGEINFO info{};
                tpm::Dispatch(&identity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
                break;
            }
            case 3: {
                TW_SETUPMEMXFER setup{};
                tpm::Dispatch(&identity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
                break;
            }
            default: {
                TW_PENDINGXFERS pending{};
                tpm::Dispatch(&identity, DG_CONTROL, DAT_PENDINGXFERS,
                              op & 0x80 ? MSG_RESET : MSG_ENDXFER, &pending);
                tpm::SetState(eTwainState_XferReady);
                ++ends;
                // The run has ended: the sheet's file with it.
                if (TemporaryFiles() != 0 && static_cast<CFMultiMode*>(iop->GetMultiMode())
                                                 ->GetIndexImage() == nullptr)
                    __builtin_trap();
                break;
            }
            }
        }
    }
    // With the controller gone, nothing of the sheet is left.
    if (TemporaryFiles() != 0)
        __builtin_trap();
    return 0;
}
