#include "TwainSession.h"

#include "CancelSignal.h"
#include "EmbeddedProfile.h"
#include "ExitStatus.h"
#include "SourceProgress.h"
#include "core/twain/PrivateCaps.h"
#include "twain/ItemTypes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace fv::scan {

namespace {

// The host procedures our source takes through its private triplets.
constexpr TW_UINT16 kDatHostProcedures = 0x8001;
constexpr TW_UINT16 kMsgProgressProc = 0x8001;
constexpr TW_UINT16 kMsgCancelCheckProc = 0x8002;
// What the scanner does before the lines come: the lamp's warm-up, the calibration.
constexpr TW_UINT16 kMsgStatusProc = 0x8004;
// The values of our source's colour setting (kCapColorMatching): 0 its recommended adjustments
// (automatic tone, its own colour correction and gamma), 1 matching from the scanner's profile to
// the output profile, 2 none (the scanner's own colours with the user's curves only).
constexpr TW_UINT16 kColorSettingMatching = 1;
constexpr TW_UINT16 kColorSettingNone = 2;
constexpr char kOurManufacturer[] = "Orvik";
constexpr char kOurFamily[] = "Quelmora";

// How often a wait looks at the cancel flag, and polls an older source for its events.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr double kMillimetresAnInch = 25.4;

// The source's callbacks and procedures carry no context: one session is active at a time.
std::atomic<TwainSession*> sActive{nullptr};
std::atomic<ProgressBar*> sBar{nullptr};

void PutText(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

bool SameText(const TW_STR32& field, const char* text) {
    return std::strncmp(field, text, sizeof(TW_STR32)) == 0;
}

std::string Text(const TW_STR32& field) {
    return std::string(field, strnlen(field, sizeof(TW_STR32)));
}

TW_FIX32 ToFix32(double value) {
    const long scaled = std::lround(value * 65536.0);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(scaled >> 16);
    fix.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    return fix;
}

double FromFix32(TW_UINT32 slot) {
    TW_FIX32 fix;
    std::memcpy(&fix, &slot, sizeof fix);
    return fix.Whole + fix.Frac / 65536.0;
}

TW_UINT32 Fix32Slot(double value) {
    const TW_FIX32 fix = ToFix32(value);
    TW_UINT32 slot = 0;
    std::memcpy(&slot, &fix, sizeof fix);
    return slot;
}

// A range's or one-value's item as a number, by its item type.
double ItemNumber(TW_UINT32 slot, TW_UINT16 type) {
    switch (type) {
    case TWTY_FIX32:
        return FromFix32(slot);
    case TWTY_INT8:
        return static_cast<int8_t>(slot);
    case TWTY_INT16:
        return static_cast<int16_t>(slot);
    case TWTY_UINT8:
        return static_cast<uint8_t>(slot);
    case TWTY_UINT16:
    case TWTY_BOOL:
        return static_cast<uint16_t>(slot);
    case TWTY_INT32:
        return static_cast<int32_t>(slot);
    default:
        return slot;
    }
}

// A number as the user reads it: whole numbers without decimals, others to two places.
std::string Number(double value) {
    char text[32];
    if (value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A small length as the user typed it: three significant digits at most.
std::string Short(double millimetres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", millimetres);
    return text;
}

// A length in inches as millimetres to a tenth.
std::string Millimetres(double inches) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", inches * kMillimetresAnInch);
    return text;
}

double FrameEdge(const TW_FIX32& edge) {
    return edge.Whole + edge.Frac / 65536.0;
}

ExitCode OpenFailureCode(TW_UINT16 condition) {
    switch (condition) {
    case TWCC_MAXCONNECTIONS:
    case TWCC_DENIED:
        return ExitCode::kBusy;
    default:
        return ExitCode::kNoScanner;
    }
}

// What a source's or the manager's condition code means to the user.
struct ConditionName {
    TW_UINT16 code;
    const char* text;
};

constexpr ConditionName kConditionNames[] = {
    {TWCC_BUMMER, "the source failed (TWCC_BUMMER)"},
    {TWCC_LOWMEMORY, "not enough memory (TWCC_LOWMEMORY)"},
    {TWCC_NODS, "no such source (TWCC_NODS)"},
    {TWCC_MAXCONNECTIONS, "the scanner is busy (in use by another program; TWCC_MAXCONNECTIONS)"},
    {TWCC_OPERATIONERROR, "the source reported an operation error (TWCC_OPERATIONERROR)"},
    {TWCC_BADCAP, "unknown capability (TWCC_BADCAP)"},
    {TWCC_BADPROTOCOL, "not supported by the source (TWCC_BADPROTOCOL)"},
    {TWCC_BADVALUE, "value not accepted (TWCC_BADVALUE)"},
    {TWCC_SEQERROR, "out of sequence (TWCC_SEQERROR)"},
    {TWCC_CAPUNSUPPORTED, "not supported (TWCC_CAPUNSUPPORTED)"},
    {TWCC_CAPBADOPERATION, "not supported (TWCC_CAPBADOPERATION)"},
    {TWCC_DENIED, "the scanner is in use (TWCC_DENIED)"},
    {TWCC_CHECKDEVICEONLINE, "the scanner does not answer (TWCC_CHECKDEVICEONLINE)"},
};

} // namespace

std::string ConditionText(TW_UINT16 condition) {
    for (const ConditionName& name : kConditionNames) {
        if (name.code == condition)
            return name.text;
    }
    return "condition " + std::to_string(condition);
}

TwainSession::TwainSession(DSMENTRYPROC manager) : mManager(manager) {
    mApp.Version.MajorNum = 1;
    mApp.Version.Language = TWLG_USA;
    mApp.Version.Country = TWCY_USA;
    PutText(mApp.Version.Info, "fvscan");
    mApp.ProtocolMajor = 2;
    mApp.ProtocolMinor = 4;
    mApp.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    PutText(mApp.Manufacturer, kOurManufacturer);
    PutText(mApp.ProductFamily, kOurFamily);
    PutText(mApp.ProductName, "fvscan");
}

TwainSession::~TwainSession() {
    Close();
}

TW_UINT16 TwainSession::ToSource(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    return mManager(&mApp, &mSource, DG, DAT, MSG, data);
}

TW_UINT16 TwainSession::ToManager(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    return mManager(&mApp, nullptr, DG, DAT, MSG, data);
}

TW_UINT16 TwainSession::ManagerCondition() {
    TW_STATUS status{};
    if (ToManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
        return TWCC_BUMMER;
    return status.ConditionCode;
}

TW_UINT16 TwainSession::SourceCondition() {
    TW_STATUS status{};
    if (ToSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
        return TWCC_BUMMER;
    return status.ConditionCode;
}

void TwainSession::OpenManager() {
    // The address of the parent window's handle, as hosts pass it; Linux has no such window.
    TW_HANDLE parent = nullptr;
    if (mManager(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS)
        throw ScanError(ExitCode::kNoSourceManager, "the TWAIN source manager does not open");
    mState = kManagerOpen;
    if (mApp.SupportedGroups & DF_DSM2) {
        TW_ENTRYPOINT entry{};
        entry.Size = sizeof entry;
        mHasMemory = ToManager(DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry) == TWRC_SUCCESS &&
                     entry.DSM_MemAllocate && entry.DSM_MemFree && entry.DSM_MemLock &&
                     entry.DSM_MemUnlock;
        if (mHasMemory)
            mMemory = entry;
    }
}

std::vector<TW_IDENTITY> TwainSession::Sources() {
    std::vector<TW_IDENTITY> sources;
    TW_IDENTITY identity{};
    for (TW_UINT16 msg = MSG_GETFIRST;
         ToManager(DG_CONTROL, DAT_IDENTITY, msg, &identity) == TWRC_SUCCESS; msg = MSG_GETNEXT) {
        sources.push_back(identity);
        identity = TW_IDENTITY{};
    }
    return sources;
}

bool TwainSession::IsOurSource() const {
    return SameText(mSource.Manufacturer, kOurManufacturer) &&
           SameText(mSource.ProductFamily, kOurFamily);
}

void TwainSession::OpenSource(const std::string& productName) {
    mSource = TW_IDENTITY{};
    bool found = false;
    for (const TW_IDENTITY& identity : Sources()) {
        const bool wanted = productName.empty()
                                ? SameText(identity.Manufacturer, kOurManufacturer) &&
                                      SameText(identity.ProductFamily, kOurFamily)
                                : Text(identity.ProductName) == productName;
        if (wanted) {
            mSource = identity;
            found = true;
            break;
        }
    }
    if (!found && !productName.empty())
        throw ScanError(ExitCode::kNoScanner, "no TWAIN source named '" + productName + "'");
    if (!found) {
        // None of ours: the manager's default source.
        if (ToManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &mSource) != TWRC_SUCCESS)
            throw ScanError(ExitCode::kNoScanner, "no TWAIN source is installed");
    }
    if (ToManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &mSource) != TWRC_SUCCESS) {
        const TW_UINT16 condition = ManagerCondition();
        throw ScanError(OpenFailureCode(condition), "cannot open " + Text(mSource.ProductName) +
                                                        ": " + ConditionText(condition));
    }
    mState = kSourceOpen;
    sActive = this;
    if ((mApp.SupportedGroups & DF_DSM2) && (mSource.SupportedGroups & DF_DS2)) {
        TW_CALLBACK callback{};
        callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&TwainSession::OnCallback);
        mUsesCallback =
            ToSource(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback) == TWRC_SUCCESS;
    }
}

void TwainSession::RegisterHostProcedures(ProgressBar* bar) {
    if (!IsOurSource())
        return;
    sBar = bar;
    mPrivateProcs = true;
    if (bar) {
        ToSource(DG_CONTROL, kDatHostProcedures, kMsgProgressProc,
                 reinterpret_cast<TW_MEMREF>(&TwainSession::OnSourceProgress));
        ToSource(DG_CONTROL, kDatHostProcedures, kMsgStatusProc,
                 reinterpret_cast<TW_MEMREF>(&TwainSession::OnSourceStatus));
    }
    ToSource(DG_CONTROL, kDatHostProcedures, kMsgCancelCheckProc,
             reinterpret_cast<TW_MEMREF>(&TwainSession::OnCancelCheck));
}

bool TwainSession::UsesManagerMemory() const {
    // A TWAIN 2 source allocates with the manager's functions; an older one with calloc.
    return mHasMemory && (mSource.SupportedGroups & DF_DS2);
}

TW_HANDLE TwainSession::Allocate(TW_UINT32 size) {
    return UsesManagerMemory() ? mMemory.DSM_MemAllocate(size) : std::calloc(1, size);
}

void TwainSession::Free(TW_HANDLE handle) {
    if (!handle)
        return;
    if (UsesManagerMemory())
        mMemory.DSM_MemFree(handle);
    else
        std::free(handle);
}

TW_UINT16 TwainSession::SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item) {
    TW_HANDLE handle = Allocate(sizeof(TW_ONEVALUE));
    if (!handle)
        return TWRC_FAILURE;
    TW_ONEVALUE value{};
    value.ItemType = itemType;
    value.Item = item;
    void* data = UsesManagerMemory() ? mMemory.DSM_MemLock(handle) : handle;
    std::memcpy(data, &value, sizeof value);
    if (UsesManagerMemory())
        mMemory.DSM_MemUnlock(handle);
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, handle};
    const TW_UINT16 result = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    Free(handle);
    return result;
}

uint32_t TwainSession::ItemSize(TW_UINT16 type) {
    return fv::twain::ItemSize(type);
}

bool TwainSession::GetContainer(TW_UINT16 cap, Container& container, TW_UINT16 msg) {
    TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
    if (ToSource(DG_CONTROL, DAT_CAPABILITY, msg, &capability) != TWRC_SUCCESS ||
        !capability.hContainer)
        return false;
    const auto* data = static_cast<const uint8_t*>(
        UsesManagerMemory() ? mMemory.DSM_MemLock(capability.hContainer) : capability.hContainer);
    bool ok = false;
    if (data) {
        // A container's size follows from its type, its item type and its count; counts
        // beyond any real capability are not trusted.
        constexpr uint32_t kMaxItems = 4096;
        TW_UINT16 itemType = 0;
        std::memcpy(&itemType, data, sizeof itemType);
        const uint32_t itemSize = ItemSize(itemType);
        uint32_t count = 0;
        uint64_t size = 0;
        switch (capability.ConType) {
        case TWON_ONEVALUE:
            size = 2 + std::max<uint32_t>(itemSize, 4);
            break;
        case TWON_RANGE:
            size = sizeof(TW_RANGE);
            break;
        case TWON_ENUMERATION:
            std::memcpy(&count, data + 2, sizeof count);
            size = 14 + uint64_t(count) * itemSize;
            break;
        case TWON_ARRAY:
            std::memcpy(&count, data + 2, sizeof count);
            size = 6 + uint64_t(count) * itemSize;
            break;
        default:
            break;
        }
        if (size != 0 && count <= kMaxItems && (itemSize != 0 || count == 0)) {
            container.conType = capability.ConType;
            container.itemType = itemType;
            container.bytes.assign(data, data + size);
            ok = true;
        }
        if (UsesManagerMemory())
            mMemory.DSM_MemUnlock(capability.hContainer);
    }
    Free(capability.hContainer);
    return ok;
}

bool TwainSession::GetRange(TW_UINT16 cap, double& low, double& high) {
    Container container;
    if (!GetContainer(cap, container) || container.conType != TWON_RANGE)
        return false;
    TW_RANGE range;
    std::memcpy(&range, container.bytes.data(), sizeof range);
    low = ItemNumber(range.MinValue, range.ItemType);
    high = ItemNumber(range.MaxValue, range.ItemType);
    return true;
}

bool TwainSession::GetOneValue(TW_UINT16 cap, TW_UINT32& item) {
    // Only a one-value is read: its item is the current value.
    Container container;
    if (!GetContainer(cap, container, MSG_GETCURRENT) || container.conType != TWON_ONEVALUE)
        return false;
    std::memcpy(&item, container.bytes.data() + offsetof(TW_ONEVALUE, Item), sizeof item);
    return true;
}

std::string TwainSession::SourceName() const {
    return Text(mSource.ProductName);
}

void TwainSession::Negotiate(const ScanOptions& options) {
    auto refuse = [this](const std::string& what) {
        const TW_UINT16 condition = SourceCondition();
        throw ScanError(ExitCode::kSettingRefused,
                        "the scanner refused " + what + " (" + ConditionText(condition) + ")");
    };
    auto accepted = [](TW_UINT16 result) {
        return result == TWRC_SUCCESS || result == TWRC_CHECKSTATUS;
    };
    // fvscan draws its own progress unless the source is to show its own window.
    SetOneValue(CAP_INDICATORS, TWTY_BOOL, SourceIndicators(options) ? 1 : 0);
    // The transfer asked for with --transfer.
    const TW_UINT16 mechanism = options.transfer == TransferMode::kNative ? TWSX_NATIVE
                                : options.transfer == TransferMode::kFile ? TWSX_FILE
                                                                          : TWSX_MEMORY;
    if (!accepted(SetOneValue(ICAP_XFERMECH, TWTY_UINT16, mechanism)))
        refuse(mechanism == TWSX_NATIVE ? "the native transfer"
               : mechanism == TWSX_FILE ? "the file transfer"
                                        : "the memory transfer");
    if (!accepted(SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES))) {
        TW_UINT32 units = 0;
        if (!GetOneValue(ICAP_UNITS, units) || (units & 0xFFFF) != TWUN_INCHES)
            refuse("inches as its unit");
    }
    const TW_UINT16 pixelType = options.mode == ColorMode::kColor  ? TWPT_RGB
                                : options.mode == ColorMode::kGray ? TWPT_GRAY
                                                                   : TWPT_BW;
    if (!accepted(SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, pixelType)))
        refuse("--mode");
    if (!accepted(SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, options.depth)))
        refuse("--depth " + std::to_string(options.depth));
    NegotiateFilm(options);
    SetResolutions(options);
    NegotiateColorMatching(options);
    SetOneValue(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE);
    TW_UINT32 flavor = TWPF_CHOCOLATE;
    mInverted = GetOneValue(ICAP_PIXELFLAVOR, flavor) && (flavor & 0xFFFF) == TWPF_VANILLA;
    // Before the area: the source checks a frame against the limits of the turned image.
    if (options.rotation)
        SetRotation(*options.rotation);
    if (options.HasArea())
        SetArea(options);
}

void TwainSession::NegotiateColorMatching(const ScanOptions& options) {
    mProfile.clear();
    if (options.mode != ColorMode::kColor || !IsOurSource()) {
        if (options.colorMatching.value_or(false)) {
            const TW_UINT16 condition = SourceCondition();
            throw ScanError(ExitCode::kSettingRefused, "the scanner refused --color-matching (" +
                                                           ConditionText(condition) + ")");
        }
        return;
    }
    // Matching is asked for, or turned off, either way: the source's saved settings may hold
    // either. The source takes the value only in a mode it applies to: read it back.
    const bool want = options.ColorMatching();
    const TW_UINT16 setting = want ? kColorSettingMatching : kColorSettingNone;
    const TW_UINT16 result = SetOneValue(kCapColorMatching, TWTY_UINT16, setting);
    TW_UINT32 matching = 0;
    const bool took = (result == TWRC_SUCCESS || result == TWRC_CHECKSTATUS) &&
                      GetOneValue(kCapColorMatching, matching) &&
                      (matching & 0xFFFF) == setting;
    if (!took) {
        // Only what the user asked for is refused; the default does without.
        if (options.colorMatching) {
            const TW_UINT16 condition = SourceCondition();
            throw ScanError(ExitCode::kSettingRefused,
                            std::string("the scanner refused ") +
                                (want ? "--color-matching" : "--no-color-matching") + " (" +
                                ConditionText(condition) + ")");
        }
        return;
    }
    // The profile the pixels are in: the output profile when matched, else the scanner's.
    mProfile = ProfileBytes(ProfileName(want ? kCapOutputProfile : kCapInputProfileFlatbed));
}

std::string TwainSession::ProfileName(TW_UINT16 cap) {
    Container container;
    if (!GetContainer(cap, container, MSG_GETCURRENT) || container.conType != TWON_ONEVALUE ||
        container.itemType != kTwTyProfileInfo)
        return {};
    // The record's file name is a length-prefixed string of at most 63 characters.
    constexpr size_t kItem = offsetof(TW_ONEVALUE, Item);
    constexpr uint8_t kMaxName = 63;
    const uint8_t length = container.bytes[kItem];
    if (length > kMaxName)
        return {};
    return std::string(reinterpret_cast<const char*>(container.bytes.data() + kItem + 1), length);
}

void TwainSession::SetRotation(uint16_t degrees) {
    // A source may answer "check status" with a value of its own: only the asked one counts.
    auto took = [this](TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item, TW_UINT32 mask) {
        const TW_UINT16 result = SetOneValue(cap, type, item);
        if (result == TWRC_SUCCESS)
            return true;
        TW_UINT32 current = 0;
        return result == TWRC_CHECKSTATUS && GetOneValue(cap, current) &&
               (current & mask) == (item & mask);
    };
    // ICAP_ROTATION names the angle in degrees. A source without it turns through
    // ICAP_ORIENTATION, whose TWOR_ROT90 to TWOR_ROT270 count quarter turns clockwise.
    if (took(ICAP_ROTATION, TWTY_FIX32, Fix32Slot(degrees), 0xFFFFFFFF) ||
        took(ICAP_ORIENTATION, TWTY_UINT16, degrees / 90u, 0xFFFF))
        return;
    // A source that turns nothing already delivers the image unturned.
    if (degrees == 0)
        return;
    const TW_UINT16 condition = SourceCondition();
    throw ScanError(ExitCode::kSettingRefused, "the scanner refused --rotation " +
                                                   std::to_string(degrees) + " (" +
                                                   ConditionText(condition) + ")");
}

bool TwainSession::GlassSize(double& width, double& height) {
    TW_UINT32 w = 0;
    TW_UINT32 h = 0;
    if (GetOneValue(ICAP_PHYSICALWIDTH, w) && GetOneValue(ICAP_PHYSICALHEIGHT, h)) {
        width = FromFix32(w);
        height = FromFix32(h);
        return true;
    }
    TW_IMAGELAYOUT layout{};
    if (ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout) != TWRC_SUCCESS)
        return false;
    width = FrameEdge(layout.Frame.Right);
    height = FrameEdge(layout.Frame.Bottom);
    return true;
}

void TwainSession::SetResolutions(const ScanOptions& options) {
    // The option the user gave for a direction: its own, else --resolution.
    struct Direction {
        TW_UINT16 cap;
        uint32_t dpi;
        const char* option;
    };
    const Direction directions[] = {
        {ICAP_XRESOLUTION, options.XResolution(),
         options.xResolution ? "--x-resolution" : "--resolution"},
        {ICAP_YRESOLUTION, options.YResolution(),
         options.yResolution ? "--y-resolution" : "--resolution"},
    };
    for (const Direction& d : directions) {
        const TW_UINT16 result = SetOneValue(d.cap, TWTY_FIX32, Fix32Slot(d.dpi));
        if (result == TWRC_SUCCESS || result == TWRC_CHECKSTATUS)
            continue;
        // The range the source answers tells the user what to ask instead.
        const TW_UINT16 condition = SourceCondition();
        double low = 0;
        double high = 0;
        std::string range;
        if (GetRange(d.cap, low, high))
            range = ": it takes " + Number(low) + " to " + Number(high) + " dpi";
        else
            range = " (" + ConditionText(condition) + ")";
        throw ScanError(ExitCode::kSettingRefused, std::string("the scanner refused ") +
                                                       d.option + " " + std::to_string(d.dpi) +
                                                       range);
    }
}

void TwainSession::SetArea(const ScanOptions& options) {
    const double left = options.left.value_or(0) / kMillimetresAnInch;
    const double top = options.top.value_or(0) / kMillimetresAnInch;
    double glassWidth = 0;
    double glassHeight = 0;
    const bool glassKnown = GlassSize(glassWidth, glassHeight);
    const std::string glass =
        glassKnown ? " (the glass is " + Millimetres(glassWidth) + " x " +
                         Millimetres(glassHeight) + " mm)"
                   : "";
    if ((!options.width || !options.height) && !glassKnown)
        throw ScanError(ExitCode::kSettingRefused,
                        "the scanner does not tell its glass's size: give -x and -y");
    const double right = options.width ? left + *options.width / kMillimetresAnInch : glassWidth;
    const double bottom =
        options.height ? top + *options.height / kMillimetresAnInch : glassHeight;
    // A frame must fit TW_FIX32 (under 32768 inches) and be non-empty.
    if (!(right > left) || !(bottom > top) || right >= 32767 || bottom >= 32767)
        throw ScanError(ExitCode::kSettingRefused, "the scan area lies outside the glass" + glass);
    // An area narrower or shorter than one pixel at the asked resolution holds no image: the
    // source refuses it as it refuses one off the glass, but the user is told what is wrong.
    const double across = (right - left) * options.XResolution();
    const double along = (bottom - top) * options.YResolution();
    if (across < 1 || along < 1) {
        const bool narrow = across < 1;
        const uint32_t dpi = narrow ? options.XResolution() : options.YResolution();
        throw ScanError(ExitCode::kSettingRefused,
                        "the scan area of " + Short((right - left) * kMillimetresAnInch) + " x " +
                            Short((bottom - top) * kMillimetresAnInch) + " mm is too small: at " +
                            std::to_string(dpi) + " dpi it is less than a pixel " +
                            (narrow ? "wide (-x" : "high (-y") + " takes at least " +
                            Short(kMillimetresAnInch / dpi) + " mm)");
    }
    TW_IMAGELAYOUT layout{};
    layout.Frame.Left = ToFix32(left);
    layout.Frame.Top = ToFix32(top);
    layout.Frame.Right = ToFix32(right);
    layout.Frame.Bottom = ToFix32(bottom);
    layout.DocumentNumber = TWON_DONTCARE32;
    layout.PageNumber = TWON_DONTCARE32;
    layout.FrameNumber = TWON_DONTCARE32;
    const TW_UINT16 result = ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    if (result != TWRC_SUCCESS && result != TWRC_CHECKSTATUS) {
        const TW_UINT16 condition = SourceCondition();
        throw ScanError(ExitCode::kSettingRefused,
                        "the scanner refused the scan area" +
                            (condition == TWCC_BADVALUE ? ": it lies outside the glass" + glass
                                                        : " (" + ConditionText(condition) + ")"));
    }
    // What the source made of the frame: a source that cut it to its glass says so with
    // "check status"; the area it kept is the one the image will have.
    TW_IMAGELAYOUT kept{};
    if (ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &kept) != TWRC_SUCCESS)
        return;
    const double keptWidth = FrameEdge(kept.Frame.Right) - FrameEdge(kept.Frame.Left);
    const double keptHeight = FrameEdge(kept.Frame.Bottom) - FrameEdge(kept.Frame.Top);
    // More than a pixel's difference is a change the user did not ask for.
    const double pixelX = 1.0 / options.XResolution(), pixelY = 1.0 / options.YResolution();
    if (result == TWRC_CHECKSTATUS || std::fabs(keptWidth - (right - left)) > pixelX + 1e-4 ||
        std::fabs(keptHeight - (bottom - top)) > pixelY + 1e-4)
        mAreaNote = "scan area reduced to " + Millimetres(keptWidth) + " x " +
                    Millimetres(keptHeight) + " mm";
}

TW_UINT16 TwainSession::OnCallback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 MSG,
                                   TW_MEMREF) {
    TwainSession* session = sActive;
    if (!session)
        return TWRC_FAILURE;
    if (MSG == MSG_XFERREADY || MSG == MSG_CLOSEDSREQ || MSG == MSG_CLOSEDSOK) {
        std::lock_guard lock(session->mMutex);
        session->mNotice = MSG;
        if (MSG == MSG_XFERREADY)
            session->mXferReadySeen = true;
        session->mSignal.notify_all();
    }
    return TWRC_SUCCESS;
}

void TwainSession::OnSourceProgress(TW_UINT32 done, TW_UINT32 total) {
    if (ProgressBar* bar = sBar)
        bar->SourceReport(done, total);
}

void TwainSession::OnSourceStatus(TW_UINT32 phase) {
    if (ProgressBar* bar = sBar)
        bar->Phase(phase);
}

void TwainSession::OnCancelCheck(unsigned char* flag) {
    if (flag && CancelRequested())
        *flag = 1;
}

void TwainSession::EnableAndWait(bool showUI) {
    {
        std::lock_guard lock(mMutex);
        mNotice = MSG_NULL;
        mXferReadySeen = false;
    }
    TW_USERINTERFACE ui{};
    ui.ShowUI = showUI ? 1 : 0;
    ui.ModalUI = 0;
    ui.hParent = nullptr;
    const TW_UINT16 result = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // A source may stay enabled after refusing or cancelling the enable: closing disables it
    // first (a source that went back to state 4 refuses that harmlessly), else it could not
    // be closed.
    mState = kEnabled;
    if (result == TWRC_CANCEL)
        throw ScanError(ExitCode::kCancelled, "the source cancelled the scan as it started");
    if (result != TWRC_SUCCESS && result != TWRC_CHECKSTATUS) {
        const TW_UINT16 condition = SourceCondition();
        const ExitCode code = condition == TWCC_MAXCONNECTIONS || condition == TWCC_DENIED
                                  ? ExitCode::kBusy
                              : condition == TWCC_CHECKDEVICEONLINE ? ExitCode::kNoScanner
                                                                    : ExitCode::kTransferError;
        throw ScanError(code,
                        "the source does not start the scan (" + ConditionText(condition) + ")");
    }
    if (showUI)
        WaitWithWindows();
    else if (mUsesCallback)
        WaitForCallback();
    else
        PollEvents();
    mState = kReady;
}

void TwainSession::WaitWithWindows() {
    for (;;) {
        TW_UINT8 nativeEvent[32] = {};
        TW_EVENT event{nativeEvent, MSG_NULL};
        ToSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        TW_UINT16 notice = event.TWMessage;
        bool ready = notice == MSG_XFERREADY;
        {
            std::lock_guard lock(mMutex);
            if (mXferReadySeen)
                ready = true;
            if (notice == MSG_NULL)
                notice = mNotice;
        }
        if (ready)
            return;
        if (notice == MSG_CLOSEDSREQ || notice == MSG_CLOSEDSOK)
            throw ScanError(ExitCode::kCancelled, "the scanning window was closed without a scan");
        if (CancelRequested())
            throw ScanError(ExitCode::kCancelled, "cancelled");
        std::this_thread::sleep_for(kPollInterval);
    }
}

void TwainSession::WaitForCallback() {
    std::unique_lock lock(mMutex);
    while (!mXferReadySeen) {
        if (mNotice == MSG_CLOSEDSREQ || mNotice == MSG_CLOSEDSOK)
            throw ScanError(ExitCode::kTransferError, "the source ended the session before the "
                                                      "image was ready");
        if (CancelRequested())
            throw ScanError(ExitCode::kCancelled, "cancelled");
        mSignal.wait_for(lock, kPollInterval);
    }
}

void TwainSession::PollEvents() {
    // An older source hands its messages back from the events the host passes it; Linux
    // hosts have no native event to pass, so they pass an empty one.
    for (;;) {
        TW_UINT8 nativeEvent[32] = {};
        TW_EVENT event{nativeEvent, MSG_NULL};
        ToSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (event.TWMessage == MSG_XFERREADY)
            return;
        if (event.TWMessage == MSG_CLOSEDSREQ || event.TWMessage == MSG_CLOSEDSOK)
            throw ScanError(ExitCode::kTransferError, "the source ended the session before the "
                                                      "image was ready");
        if (CancelRequested())
            throw ScanError(ExitCode::kCancelled, "cancelled");
        std::this_thread::sleep_for(kPollInterval);
    }
}

TW_IMAGEINFO TwainSession::ImageInfo() {
    TW_IMAGEINFO info{};
    const TW_UINT16 result = ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    // A source that prepares the image when it is asked for it (a film preview, an index
    // sheet) may be cancelled there, by the user at the scanner or through our own cancel.
    if (result == TWRC_CANCEL || (result != TWRC_SUCCESS && CancelRequested())) {
        CancelTransfer();
        throw ScanError(ExitCode::kCancelled, "cancelled");
    }
    if (result != TWRC_SUCCESS) {
        const TW_UINT16 condition = SourceCondition();
        throw ScanError(ExitCode::kTransferError,
                        "the source gives no image information (" + ConditionText(condition) + ")");
    }
    return info;
}

TW_SETUPMEMXFER TwainSession::SetupMemXfer() {
    TW_SETUPMEMXFER setup{};
    if (ToSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) {
        const TW_UINT16 condition = SourceCondition();
        throw ScanError(ExitCode::kTransferError, "the source gives no memory transfer sizes (" +
                                                      ConditionText(condition) + ")");
    }
    return setup;
}

TW_UINT16 TwainSession::MemXfer(TW_IMAGEMEMXFER& strip) {
    const TW_UINT16 result = ToSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    // After the image's last strip, or a cancel, the host still ends the transfer itself.
    if (result == TWRC_SUCCESS || result == TWRC_XFERDONE || result == TWRC_CANCEL)
        mState = kTransferring;
    return result;
}

void TwainSession::DropPending(TW_UINT16 msg) {
    TW_PENDINGXFERS pending{};
    if (ToSource(DG_CONTROL, DAT_PENDINGXFERS, msg, &pending) != TWRC_SUCCESS)
        return;
    mState = pending.Count == 0 ? kEnabled : kReady;
}

uint32_t TwainSession::EndImage() {
    if (mState < kReady)
        return 0;
    TW_PENDINGXFERS pending{};
    if (ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
        return 0;
    mState = pending.Count == 0 ? kEnabled : kReady;
    // A source that cannot count says 0xFFFF: more follow.
    return pending.Count;
}

void TwainSession::EndTransfer() {
    if (mState < kReady)
        return;
    if (mState == kTransferring)
        DropPending(MSG_ENDXFER);
    if (mState == kReady)
        DropPending(MSG_RESET);
}

void TwainSession::CancelTransfer() {
    if (mState < kReady)
        return;
    TW_PENDINGXFERS pending{};
    if (ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending) == TWRC_SUCCESS) {
        mState = kEnabled;
        return;
    }
    // A source that takes MSG_RESET only once the image is ended.
    EndTransfer();
}

void TwainSession::Close() {
    if (mState >= kReady)
        CancelTransfer();
    if (mState >= kEnabled) {
        TW_USERINTERFACE ui{};
        if (ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) {
            // The image's announcement may have crossed a cancel: drop it, then disable.
            TW_PENDINGXFERS pending{};
            ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
            ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        }
        mState = kSourceOpen;
    }
    if (mState >= kSourceOpen) {
        if (mPrivateProcs) {
            ToSource(DG_CONTROL, kDatHostProcedures, kMsgProgressProc, nullptr);
            ToSource(DG_CONTROL, kDatHostProcedures, kMsgStatusProc, nullptr);
            ToSource(DG_CONTROL, kDatHostProcedures, kMsgCancelCheckProc, nullptr);
            mPrivateProcs = false;
        }
        ToManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &mSource);
        mState = kManagerOpen;
        sActive = nullptr;
        sBar = nullptr;
    }
    if (mState >= kManagerOpen) {
        TW_HANDLE parent = nullptr;
        mManager(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        mState = kClosed;
    }
}

} // namespace fv::scan
