// The TWAIN state machine as a host plays it: triplets in any order, through our source
// manager, to the installed data source on the emulated scanner. Every answer is checked
// against the state diagram: a triplet outside the states that take it is refused with
// TWCC_SEQERROR and moves nothing; one inside them moves the source to the state the diagram
// gives for its answer; a capability get that succeeds always hands over a container. Any
// difference aborts.
//
// Input: one byte a triplet (which one), and for some a byte of argument. Each input starts
// on the opened source with a small frame, and ends with the source opened again.
// fuzz-link: fv_twainhost fvemulator
#include "core/messages/ShowMessage.h"
#include "core/twain/tpm.h"
#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"
#include "toolbox/Clock.h"
#include "twain/DSMEntryPoints.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::test::ScopedEnv;
using fv::test::TwContainer;

[[noreturn]] void Mismatch(const char* what, int op, int state, TW_UINT16 result,
                           TW_UINT16 condition) {
    std::fprintf(stderr, "state machine: %s (op %d in state %d: answer %u, condition %u)\n",
                 what, op, state, unsigned(result), unsigned(condition));
    std::abort();
}

// The installed source, opened once for the whole run, with its driver data and profiles
// copied from the build tree into a home of its own.
class Session {
public:
    Session() {
        const char* twain = std::getenv("FV_TWAIN_DIR");
        const fs::path build = fs::path(twain ? twain : "build/asan/lib/twain") / ".." / "..";
        const fs::path driver = prefs_ / "Quelmora 7100K";
        fs::create_directories(driver);
        fs::copy(build / "etc/xdg/Quelmora 7100K", driver, fs::copy_options::recursive);
        fs::create_directories(profiles_);
        for (const char* kind : {"Reflective", "Negative", "Positive"}) {
            const std::string name = std::string("Quelmora 7100K ") + kind + ".icc";
            fs::copy_file(build / "share/color/icc" / name, profiles_ / name);
        }
        fv::messages::SetAlertsDisplayed(false);
        fv::emulator::EmulatorBus::Instance().Plug();
        if (host_.OpenManager() != TWRC_SUCCESS ||
            host_.OpenSource("Quelmora 7100K") != TWRC_SUCCESS) {
            std::fprintf(stderr, "the source does not open\n");
            std::abort();
        }
        file_ = home_.path() + "/transfer.tif";
    }
    ~Session() {
        host_.CloseSource();
        host_.CloseManager();
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }

    fv::test::TwainTestHost& Host() { return host_; }
    const std::string& File() const { return file_; }

private:
    fv::test::TempDir home_;
    fs::path prefs_ = fs::path(home_.path()) / "prefs";
    fs::path profiles_ = fs::path(home_.path()) / "profiles";
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", home_.path()};
    ScopedEnv tmpEnv_{"TMPDIR", home_.path()};
    ScopedEnv prefsEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.string()};
    ScopedEnv profilesEnv_{"FV_LOCAL_PROFILES_DIR", profiles_.string()};
    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    ScopedEnv display_{"DISPLAY", std::nullopt};
    fv::clock::ScopedSimulatedTime time_;
    fv::test::TwainTestHost host_;
    std::string file_;
};

Session* sSession = nullptr;

// The source is closed at the end of the run, before the libraries' own objects go (nothing is
// unloaded here, so their destructors run at exit too).
void CloseSession() {
    delete sSession;
    sSession = nullptr;
}

Session& TheSession() {
    if (!sSession) {
        sSession = new Session;
        std::atexit(CloseSession);
    }
    return *sSession;
}

enum Op : uint8_t {
    kEnable,
    kEnableWithWindow,
    kDisable,
    kProcessEvent,
    kCapGet,
    kCapGetCurrent,
    kCapGetDefault,
    kCapQuery,
    kCapSet,
    kCapReset,
    kCapResetAll,
    kSetupMem,
    kPendingGet,
    kEndXfer,
    kPendingReset,
    kImageInfo,
    kLayoutGet,
    kLayoutGetDefault,
    kLayoutSet,
    kLayoutReset,
    kMemXfer,
    kNativeXfer,
    kFileXfer,
    kSetupFileGet,
    kSetupFileSet,
    kSetupFileReset,
    kXferGroup,
    kOpCount
};

// The capabilities the input may name; none of them makes the image large.
constexpr TW_UINT16 kCaps[] = {ICAP_UNITS,     ICAP_XFERMECH,     CAP_INDICATORS,
                               ICAP_PIXELTYPE, ICAP_BRIGHTNESS,   CAP_SUPPORTEDCAPS,
                               0x8415,         0x841A,            ICAP_IMAGEFILEFORMAT,
                               CAP_AUTOFEED,   CAP_EXTENDEDCAPS,  ICAP_CUSTHALFTONE};

// The states of the diagram, with the source's own for a cancelled (8) or failed (9)
// attempt, which stand for a transfer still pending.
struct Model {
    int state = 4;
    bool memUnderWay = false;
};

bool Allowed(Op op, const Model& m) {
    const int s = m.state;
    switch (op) {
    case kEnable:
    case kEnableWithWindow:
    case kCapSet:
    case kCapReset:
    case kCapResetAll:
    case kLayoutSet:
    case kLayoutReset:
    case kSetupFileReset:
        return s == 4;
    case kDisable:
        return s == 5;
    case kProcessEvent:
        return s >= 5;
    case kCapGet:
    case kCapGetCurrent:
    case kCapGetDefault:
    case kCapQuery:
    case kPendingGet:
    case kXferGroup:
        return true;
    case kSetupMem:
        return (s >= 4 && s <= 6) || s == 8;
    case kEndXfer:
        return s >= 6;
    case kPendingReset:
        return s == 6 || s == 8 || s == 9;
    case kImageInfo:
        return s == 6 || s == 7;
    case kLayoutGet:
    case kLayoutGetDefault:
    case kSetupFileGet:
    case kSetupFileSet:
        return s >= 4 && s <= 6;
    case kMemXfer:
        return s == 6 || (s == 7 && m.memUnderWay);
    case kNativeXfer:
    case kFileXfer:
        return s == 6;
    default:
        return false;
    }
}

class Player {
public:
    explicit Player(Session& session) : s_(session), host_(session.Host()) {}

    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return host_.Send(DG, DAT, MSG, data);
    }
    TW_UINT16 Condition() { return fv::test::SourceCondition(host_.Sender()); }

    // The opened source with a small colour frame, whatever the input left.
    void Restore() {
        TW_PENDINGXFERS pending{};
        if (tpm::GetState() >= eTwainState_XferReady)
            Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        TW_USERINTERFACE ui{0, 0, nullptr};
        if (tpm::GetState() == eTwainState_Enabled)
            Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        if (tpm::GetState() != eTwainState_Opened)
            Mismatch("the source cannot be brought back to state 4", -1, int(tpm::GetState()),
                     0, 0);
        KeepFrameSmall();
        model_ = Model{};
    }

    // In state 4: a frame a quarter of an inch wide, whatever a reset brought back.
    void KeepFrameSmall() {
        if (tpm::GetState() != eTwainState_Opened)
            return;
        fv::test::SetCapability(host_.Sender(), host_.Memory(), ICAP_UNITS,
                                TwContainer::OneValue(TWTY_UINT16, TWUN_INCHES));
        TW_IMAGELAYOUT small{};
        small.Frame.Right = TW_FIX32{0, 0x4000};
        small.Frame.Bottom = TW_FIX32{0, 0x2000};
        Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &small);
        Condition();
    }

    void Play(Op op, uint8_t arg) {
        const bool allowed = Allowed(op, model_);
        const TW_UINT16 result = Run(op, arg);
        const TW_UINT16 condition = Condition();
        const int before = model_.state;
        if (!allowed) {
            const bool transferOrInfo = op == kImageInfo || op == kMemXfer ||
                                        op == kNativeXfer || op == kFileXfer;
            const TW_UINT16 refusal = before == 8 && transferOrInfo ? TWRC_CANCEL : TWRC_FAILURE;
            if (result != refusal || condition != TWCC_SEQERROR)
                Mismatch("taken outside its states", op, before, result, condition);
            if (int(tpm::GetState()) != before)
                Mismatch("a refusal moved the state", op, before, result, condition);
            return;
        }
        if (condition == TWCC_SEQERROR && !(op == kSetupMem && before == 8))
            Mismatch("refused inside its states", op, before, result, condition);
        Move(op, arg, result, condition);
        if (int(tpm::GetState()) != model_.state)
            Mismatch("the state is not the diagram's", op, before, result,
                     TW_UINT16(tpm::GetState()));
    }

private:
    // The state the diagram gives for an answer.
    void Move(Op op, uint8_t arg, TW_UINT16 result, TW_UINT16 condition) {
        switch (op) {
        case kEnable:
            model_.state = result == TWRC_SUCCESS ? 6 : 4;
            // The ready message follows the enabling from the source's own thread.
            if (result == TWRC_SUCCESS && !host_.WaitForMessage(MSG_XFERREADY, 30))
                Mismatch("enabled without the ready message last", op, 4, result, condition);
            break;
        case kEnableWithWindow:
            // The source has no window of its own: refused, and still opened.
            if (result != TWRC_FAILURE)
                Mismatch("enabled with a window the source does not have", op, 4, result,
                         condition);
            break;
        case kDisable:
            if (result == TWRC_SUCCESS)
                model_.state = 4;
            break;
        case kEndXfer:
            if (result != TWRC_SUCCESS)
                Mismatch("the end of a pending transfer failed", op, model_.state, result,
                         condition);
            model_ = Model{5, false};
            break;
        case kPendingReset:
            if (result == TWRC_SUCCESS)
                model_ = Model{5, false};
            break;
        case kMemXfer:
        case kNativeXfer:
        case kFileXfer:
            // A strip buffer too small for the image is refused as it stands: the transfer
            // stays where it was.
            if (op == kMemXfer && result == TWRC_FAILURE && condition == TWCC_BADVALUE)
                break;
            model_.memUnderWay = op == kMemXfer && result == TWRC_SUCCESS;
            if (result == TWRC_SUCCESS || result == TWRC_XFERDONE)
                model_.state = 7;
            else if (result == TWRC_CANCEL)
                model_.state = 8;
            else if (result == TWRC_FAILURE)
                model_.state = 9;
            break;
        case kCapReset:
        case kCapResetAll:
        case kLayoutReset:
            (void)arg;
            break;
        default:
            break;
        }
    }

    TW_UINT16 CapGet(TW_UINT16 msg, uint8_t arg) {
        TW_CAPABILITY cap{kCaps[arg % std::size(kCaps)], TWON_DONTCARE16, nullptr};
        const TW_UINT16 result = Send(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
        if (result == TWRC_SUCCESS && !cap.hContainer)
            Mismatch("a success without a container", msg, model_.state, result, 0);
        if (cap.hContainer)
            host_.Memory().DSM_MemFree(cap.hContainer);
        return result;
    }

    TW_UINT16 Run(Op op, uint8_t arg) {
        TW_USERINTERFACE ui{0, 0, nullptr};
        TW_PENDINGXFERS pending{};
        switch (op) {
        case kEnable:
            return Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        case kEnableWithWindow:
            ui.ShowUI = 1;
            return Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        case kDisable:
            return Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        case kProcessEvent: {
            EventRecord record{};
            TW_EVENT event{&record, MSG_NULL};
            return Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        }
        case kCapGet:
            return CapGet(MSG_GET, arg);
        case kCapGetCurrent:
            return CapGet(MSG_GETCURRENT, arg);
        case kCapGetDefault:
            return CapGet(MSG_GETDEFAULT, arg);
        case kCapQuery:
            return CapGet(MSG_QUERYSUPPORT, arg);
        case kCapReset:
            return CapGet(MSG_RESET, arg);
        case kCapSet: {
            // A value of the capability's own kind, or one it refuses.
            const TW_UINT16 id = kCaps[arg % std::size(kCaps)];
            return fv::test::SetCapability(host_.Sender(), host_.Memory(), id,
                                           TwContainer::OneValue(TWTY_UINT16, arg / 16));
        }
        case kCapResetAll: {
            TW_CAPABILITY cap{0, TWON_DONTCARE16, nullptr};
            return Send(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &cap);
        }
        case kSetupMem: {
            TW_SETUPMEMXFER setup{};
            return Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        }
        case kPendingGet:
            return Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
        case kEndXfer:
            return Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        case kPendingReset:
            return Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        case kImageInfo: {
            TW_IMAGEINFO info{};
            return Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
        }
        case kLayoutGet:
        case kLayoutGetDefault:
        case kLayoutSet:
        case kLayoutReset: {
            TW_IMAGELAYOUT layout{};
            layout.Frame.Right = TW_FIX32{0, TW_UINT16(0x1000 + arg * 64)};
            layout.Frame.Bottom = TW_FIX32{0, 0x2000};
            const TW_UINT16 msg = op == kLayoutGet          ? MSG_GET
                                  : op == kLayoutGetDefault ? MSG_GETDEFAULT
                                  : op == kLayoutSet        ? MSG_SET
                                                            : MSG_RESET;
            const TW_UINT16 result = Send(DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout);
            // The whole glass is a long scan: the frame stays small. (In state 4 only, so the
            // state the answer is checked against does not move.)
            if (msg == MSG_RESET && result == TWRC_SUCCESS)
                KeepFrameSmall();
            return result;
        }
        case kMemXfer: {
            const size_t sizes[] = {16, 4096, 9000, 65536};
            std::vector<uint8_t> buffer(sizes[arg % 4]);
            TW_IMAGEMEMXFER strip{};
            strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            strip.Memory.Length = TW_UINT32(buffer.size());
            strip.Memory.TheMem = buffer.data();
            return Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        }
        case kNativeXfer: {
            TW_HANDLE handle = nullptr;
            const TW_UINT16 result = Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            if (handle)
                host_.Memory().DSM_MemFree(handle);
            return result;
        }
        case kFileXfer:
            return Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        case kSetupFileGet: {
            TW_SETUPFILEXFER setup{};
            return Send(DG_CONTROL, DAT_SETUPFILEXFER, arg & 1 ? MSG_GETDEFAULT : MSG_GET,
                        &setup);
        }
        case kSetupFileSet: {
            TW_SETUPFILEXFER setup{};
            std::strncpy(setup.FileName, s_.File().c_str(), sizeof setup.FileName - 1);
            const TW_UINT16 formats[] = {TWFF_TIFF, TWFF_PICT, TWFF_BMP, TWFF_PNG};
            setup.Format = formats[arg % 4];
            return Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
        }
        case kSetupFileReset: {
            TW_SETUPFILEXFER setup{};
            return Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &setup);
        }
        case kXferGroup: {
            TW_UINT32 group = 0;
            const TW_UINT16 result = Send(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group);
            if (result == TWRC_SUCCESS && group != DG_IMAGE)
                Mismatch("a transfer group other than images", op, model_.state, result, 0);
            return result;
        }
        default:
            return TWRC_SUCCESS;
        }
    }

    Session& s_;
    fv::test::TwainTestHost& host_;
    Model model_;
};

} // namespace

// libFuzzer keeps the coverage counters of every module it saw loaded; a module the source
// unloads (its driver plug-in and transport, at every disable) would leave counters behind in
// memory that is gone. In this program nothing is unloaded: the source's dlclose calls land
// here.
extern "C" int dlclose(void*) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& session = TheSession();
    Player player(session);
    player.Restore();
    // A few dozen triplets an input: each transfer scans.
    for (size_t i = 0; i < size && i < 96; ++i) {
        const Op op = Op(data[i] % kOpCount);
        const uint8_t arg = i + 1 < size ? data[i + 1] : 0;
        player.Play(op, arg);
        // Resets may bring back the whole glass, and other units.
        if (op == kCapResetAll || op == kCapReset || op == kCapSet)
            player.KeepFrameSmall();
    }
    player.Restore();
    return 0;
}
