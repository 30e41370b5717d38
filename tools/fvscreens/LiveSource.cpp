#include "LiveSource.h"

#include "classlib/LControl.h"
#include "classlib/StCurResFile.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/runtime/CThread.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/tpm.h"
#include "toolbox/EventQueue.h"
#include "twain/DSMEntryPoints.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fv::screens {

namespace {

void Put(TW_STR32 field, const char* text) {
    std::snprintf(field, sizeof(TW_STR32), "%s", text);
}

// The identities of the host (this tool) and of the source, as a source manager hands them over.
TW_IDENTITY HostIdentity() {
    TW_IDENTITY host{};
    host.Id = 1;
    host.ProtocolMajor = 2;
    host.ProtocolMinor = 4;
    host.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    Put(host.Manufacturer, "fvscreens");
    Put(host.ProductFamily, "fvscreens");
    Put(host.ProductName, "fvscreens");
    return host;
}

TW_IDENTITY SourceIdentity() {
    TW_IDENTITY source{};
    source.Id = 2;
    source.ProtocolMajor = 2;
    source.ProtocolMinor = 4;
    source.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    Put(source.Manufacturer, "Orvik");
    Put(source.ProductFamily, "Quelmora");
    Put(source.ProductName, "Quelmora 7100K");
    return source;
}

TW_IDENTITY& Host() {
    static TW_IDENTITY host = HostIdentity();
    return host;
}

// How long the host's loop may take for the events and messages a step causes.
constexpr std::chrono::milliseconds kSettleBound{5000};

} // namespace

LiveSource::LiveSource() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / "fvscreens-XXXXXX";
    if (mkdtemp(pattern.data()))
        home_ = pattern;
}

LiveSource::~LiveSource() {
    if (enabled_) {
        TW_USERINTERFACE ui{};
        tpm::Dispatch(&Host(), DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    if (opened_) {
        TW_IDENTITY source = SourceIdentity();
        tpm::Dispatch(&Host(), DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
        tpm::Close();
    }
    fv::messages::SetAlertsDisplayed(std::nullopt);
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

void LiveSource::SetEnv(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
}

bool LiveSource::SetOneValue(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 item) {
    TW_HANDLE handle = fv::twain::DSM_MemAllocate(sizeof(TW_ONEVALUE));
    if (!handle)
        return false;
    TW_ONEVALUE value{};
    value.ItemType = itemType;
    value.Item = item;
    std::memcpy(fv::twain::DSM_MemLock(handle), &value, sizeof value);
    fv::twain::DSM_MemUnlock(handle);
    TW_CAPABILITY container{capability, TWON_ONEVALUE, handle};
    const TW_UINT16 result =
        tpm::Dispatch(&Host(), DG_CONTROL, DAT_CAPABILITY, MSG_SET, &container);
    fv::twain::DSM_MemFree(handle);
    return result == TWRC_SUCCESS || result == TWRC_CHECKSTATUS;
}

bool LiveSource::Open(std::string* why, Window window) {
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (home_.empty())
        return fail("cannot make a temporary folder for the source's settings");
    if (opened_)
        return fail("the source is open already");
    // Settings, temporary files and the run-time folder of its own: nothing of the user's is
    // read or written, and no button monitor of the user's is asked for the scanner.
    for (const char* sub : {"config", "run", "tmp"}) {
        std::error_code ec;
        std::filesystem::create_directories(home_ + "/" + sub, ec);
        if (ec)
            return fail("cannot make " + home_ + "/" + sub + ": " + ec.message());
    }
    std::error_code ec;
    std::filesystem::permissions(home_ + "/run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec)
        return fail("cannot keep " + home_ + "/run to its owner: " + ec.message());
    SetEnv("HOME", home_);
    SetEnv("XDG_CONFIG_HOME", home_ + "/config");
    SetEnv("XDG_RUNTIME_DIR", home_ + "/run");
    SetEnv("TMPDIR", home_ + "/tmp");
    // Nobody answers an alert here: each is answered as an unanswered one is, and its text
    // goes to standard error.
    fv::messages::SetAlertsDisplayed(false);

    tpm::Open(SourceIdentity());
    opened_ = true;
    TW_IDENTITY source{};
    if (tpm::Dispatch(&Host(), DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS) {
        TW_STATUS status{};
        tpm::Dispatch(&Host(), DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return fail("the source does not open on the scanner (condition " +
                    std::to_string(status.ConditionCode) + ")");
    }

    const bool film = window == Window::kFilmFrames;
    // Colour negative film, whose frames the user checks in the source's film window.
    if (film && !(SetOneValue(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_TRANSMISSIVE) &&
                  SetOneValue(kCapFilmMode, TWTY_UINT16, 0) &&
                  SetOneValue(kCapFilmMode, TWTY_UINT16, kFilmModeChosenFrames)))
        return fail("the source takes no film: is the film adapter attached?");

    // Enabled with its window, in the steps the entry takes for a host that asks for it. The
    // entry itself refuses a window where no person could see it, which is the case here:
    // the windows are drawn for pictures only.
    StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
    CIop* iop = CIop::GetIop();
    if (!iop)
        return fail("the source has no controller");
    CCapMgr::SetCapValue(kCapUIOffMode, film ? 1 : 0, TWTY_BOOL);
    iop->SetSettingsOnly(false);
    if (iop->Enable() != 0)
        return fail("the source cannot be enabled");
    tpm::SetState(eTwainState_Enabled);
    enabled_ = true;
    if (film && iop->SetUIOffCapabilities() != 0)
        return fail("the source refuses the film's settings");
    if (!iop->OpenUserInterface())
        return fail("the source's window cannot be made");
    iopcaps::SetXferCount(-1);
    // The checks the window queued as it opened.
    Settle();
    return MainWindow() != nullptr || fail("the scanning window is not there");
}

LWindow* LiveSource::MainWindow() const {
    CIop* iop = CIop::GetIop();
    return enabled_ && iop ? LWindow::FindWindowByID(iop->GetMainUIWindowID()) : nullptr;
}

bool LiveSource::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // As a host without native events does: an empty event through the entry, then the
        // source's idle work, then a turn for the source's threads.
        EventRecord record{};
        TW_EVENT event{&record, MSG_NULL};
        tpm::Dispatch(&Host(), DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        tpm::Idle();
        CThread::Yield(nullptr);
    }
}

bool LiveSource::Settle() {
    // A few turns at least: a message handled may queue the next one only on its way out.
    int quiet = 0;
    return RunUntil(
        [&] {
            const bool empty = GetNumEventsInQueue(GetMainEventQueue()) == 0 &&
                               (!CMessageSender::HasCurrentSender() ||
                                CMessageSender::GetCurrentSender()->GetMsgQCount() == 0);
            quiet = empty ? quiet + 1 : 0;
            return quiet >= 5;
        },
        kSettleBound);
}

bool LiveSource::Click(LWindow* window, PaneIDT id) {
    auto* control = window ? dynamic_cast<LControl*>(window->FindPaneByID(id)) : nullptr;
    if (!control || !control->IsEnabled() || !control->IsVisible())
        return false;
    {
        StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
        control->SimulateHotSpotClick(1);
    }
    Settle();
    return true;
}

} // namespace fv::screens
