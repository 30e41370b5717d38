// Opening and closing the data source on the emulated scanner: the controller finds the
// scanner, checks the driver data, builds the settings and hands the profiles to the device;
// every failure ends in a clear condition and leaves nothing behind.
#include "core/controller/CFIop.h"

#include "ButtonMonitorStandIn.h"
#include "InstalledSource.h"
#include "TpmTestSupport.h"
#include "classlib/LAttachment.h"
#include "classlib/StCurResFile.h"
#include "core/messages/ShowMessage.h"
#include "core/params/CParamDB.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScanner.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::emulator::EmulatorBus;
using fv::test::InstalledSource;
using fv::test::kDriverFolder;
using fv::test::ScopedEnv;
using fv::test::TempDir;

// Counting goes through an open directory iterator, so for /proc/self/fd the iterator's own
// descriptor is among the entries. It is there in the count before a test and in the count after,
// so comparing the two stays exact. A folder that does not exist throws instead of giving 0.
size_t EntriesOf(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

// The first byte is the length and the text follows without needing a terminator: the bytes 3,
// 'a', 'b', 'c' give "abc", and a first byte of 0 gives an empty string.
std::string PString(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The cast checks nothing, so the id has to be that of a capability holding an SCMMProfInfo, and a
// capability manager has to exist: call it between a successful opening and the closing.
const SCMMProfInfo& ProfileCap(uint32_t id) {
    return *static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(id));
}

class ControllerOpening : public TpmTest {
protected:
    // The threads and open files are counted before the base class sets up, so whatever the base
    // or the test starts later has to be gone again when TearDown counts. Moving the counts below
    // TpmTest::SetUp would let the base's own leftovers pass unnoticed.
    void SetUp() override {
        EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        threadsBefore_ = EntriesOf("/proc/self/task");
        filesBefore_ = EntriesOf("/proc/self/fd");
        TpmTest::SetUp();
    }
    // The base class is taken down first, because the checks that follow describe the process
    // after everything has ended. The bus is one instance shared by the whole test program, so it
    // is plugged in again here for the tests that follow one that unplugged it.
    void TearDown() override {
        TpmTest::TearDown();
        EXPECT_EQ(CIop::GetIop(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
        EXPECT_EQ(EntriesOf("/proc/self/task"), threadsBefore_) << "no thread left running";
        EXPECT_EQ(EntriesOf("/proc/self/fd"), filesBefore_) << "no file left open";
        fv::messages::SetAlertsDisplayed(std::nullopt);
        EmulatorBus::Instance().Plug();
    }

    fs::path ProfilesDir() const { return installed_.profiles; }
    fs::path DriverFile(const char* name) const { return installed_.prefs / kDriverFolder / name; }

    // MSG_OPENDS as a manager sends it: the entry opened again first.
    TW_UINT16 Open() {
        // This identity goes to the entry itself, while source_ goes with the triplet. source_ is
        // blanked each time, so a product name found in it afterwards was written by this opening
        // and not left by the one before.
        TW_IDENTITY identity{};
        identity.Id = 42;
        std::strcpy(identity.ProductName, "Quelmora 7100K");
        tpm::Open(identity);
        source_ = TW_IDENTITY{};
        return Send(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
    }
    TW_UINT16 CloseSource() { return Send(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr); }

    // A failed opening: the condition, the alert's code, and nothing left of the controller.
    void ExpectOpeningFails(TW_UINT16 condition, short alert) {
        // The last alert code outlives an opening, so it is cleared first and the code compared
        // below belongs to this attempt. The checks are all EXPECTs: a caller that moved a file
        // aside still gets to move it back when one of them fails.
        fv::messages::ResetLastShownCode();
        EXPECT_EQ(Open(), TWRC_FAILURE);
        EXPECT_EQ(Condition(), condition);
        EXPECT_EQ(fv::messages::LastShownCode(), alert);
        EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
        EXPECT_EQ(CIop::GetIop(), nullptr);
        EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
    }

    // installed_ has to stay declared above home_, which is a reference into it. Both exist before
    // SetUp runs, so files the installation holds open are already part of the first count.
    InstalledSource installed_;
    TempDir& home_ = installed_.home;
    TW_IDENTITY source_{};
    size_t threadsBefore_ = 0;
    size_t filesBefore_ = 0;
};

} // namespace

TEST_F(ControllerOpening, OpensOnTheEmulatorAndClosesCleanlyAgainAndAgain) {
    // The counts in TearDown are compared after all four cycles, so a thread or file left behind
    // by any one of them shows, and each opening after the first also proves that the previous
    // closing left a state it can start from.
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
        EXPECT_STREQ(source_.ProductName, "Quelmora 7100K") << "the identity is handed back";
        CIop* iop = CIop::GetIop();
        // The cast gives null for a controller of another class and for no controller at all, so
        // this one check also guards the calls through iop below.
        ASSERT_NE(dynamic_cast<CFIop*>(iop), nullptr) << "the film controller is the one made";
        ASSERT_NE(iop->GetScanner(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed()) << "finding lets the scanner go";
        EXPECT_EQ(fv::messages::LastShownCode(), 0);

        // Defaults of an installation without an English language name: A4 and centimetres.
        EXPECT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16), 1u);
        EXPECT_EQ(CCapMgr::GetCapValue(0x8023, TWTY_UINT32), 1u);
        // The profiles are named, described and handed to the device.
        EXPECT_EQ(PString(ProfileCap(0x802D).fileName), "Quelmora 7100K Reflective.icc");
        EXPECT_GT(ProfileCap(0x802D).description[0], 0);
        EXPECT_GT(ProfileCap(0x802E).description[0], 0) << "the system's profile";
        EXPECT_EQ(PString(ProfileCap(0x8081).fileName), "Quelmora 7100K Negative.icc");
        EXPECT_EQ(PString(ProfileCap(0x8082).fileName), "Quelmora 7100K Positive.icc");
        // The device's input profile is compared with the flatbed capability 0x802D, which ties
        // the two ends together: what the settings name is what the scanner was given.
        const SCMMProfInfo* input = iop->GetScanner()->GetCMProf(kInputProfile, 0);
        ASSERT_NE(input, nullptr);
        EXPECT_TRUE(EqualProfile(*input, ProfileCap(0x802D)));

        EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
        EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
        EXPECT_EQ(CIop::GetIop(), nullptr);
        EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
    }
}

// No fixture helps here, so the test plugs the scanner and silences the alerts itself. The state
// and the controller are asked for directly from the test, which works only if the source the
// manager loads shares these statics with the test program and does not bring its own set.
TEST(ControllerThroughTheManager, AHostOpensTheSourceOnTheEmulatedScannerAndClosesIt) {
    InstalledSource installed;
    EmulatorBus::Instance().Plug();
    fv::messages::SetAlertsDisplayed(false);
    ScopedEnv twain("FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR);
    for (int cycle = 0; cycle < 2; ++cycle) {
        // The host lives for one cycle, so the second turn opens the manager from the start again
        // and does not reuse the first one's session.
        fv::test::TwainTestHost host;
        ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
        EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
        EXPECT_NE(CIop::GetIop(), nullptr);
        EXPECT_EQ(host.CloseSource(), TWRC_SUCCESS);
        EXPECT_EQ(CIop::GetIop(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
    }
    fv::messages::SetAlertsDisplayed(std::nullopt);
}

TEST_F(ControllerOpening, SavedSettingsAreLaidOverTheDefaults) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The paper size opens as 1 on a new installation, so the 3 read after the second opening can
    // have come only from the saved file. The controller and its capabilities are gone in between.
    CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, 3, TWTY_UINT16);
    CCapMgr::SetCapValue(0x8067, 2, TWTY_UINT16); // a film setting, in the film part
    {
        // As the main window does, with the framework's resources current.
        StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
        ASSERT_TRUE(CIop::GetIop()->SaveCapabilities());
        // The language record goes into the same file's resource fork, beside the block.
        ASSERT_TRUE(CIop::GetIop()->SaveLocalizeInfoRes());
        // The record is fetched from the settings file named by this spec, not from the resources
        // that happen to be current, so it proves where the language record was written. Its
        // content is not compared.
        FSSpec settings{};
        ASSERT_EQ(GetPrefFileSpec(settings, false), noErr);
        uint8_t record[64];
        EXPECT_TRUE(GetResource(settings, FourCC("LRes"), 16010, record, sizeof record));
    }
    ASSERT_EQ(CloseSource(), TWRC_SUCCESS);

    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16), 3u);
    EXPECT_EQ(CCapMgr::GetCapValue(0x8067, TWTY_UINT16), 2u);
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

TEST_F(ControllerOpening, OnFilmTheInputProfileIsTheNegativeOrThePositiveFilms) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    CIop* iop = CIop::GetIop();
    // The pointer is fetched once and read again after each SetCurrentProfile, so the test also
    // relies on the scanner replacing its input profile in place. If GetCMProf began to hand out a
    // new object for each change, the comparisons below would look at an old one.
    const SCMMProfInfo* input = iop->GetScanner()->GetCMProf(kInputProfile, 0);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
    // The capabilities are set first and SetCurrentProfile then carries the choice to the device.
    // With light path 1, a 0x1100 of 1 has to give the profile of 0x8081, and 0 that of 0x8082.
    for (const auto& [negative, profile] : {std::pair{1u, 0x8081u}, std::pair{0u, 0x8082u}}) {
        CCapMgr::SetCapValue(0x1100, negative, TWTY_BOOL);
        EXPECT_EQ(iop->SetCurrentProfile(), 0);
        EXPECT_TRUE(EqualProfile(*input, ProfileCap(profile))) << negative;
    }
    // 0x1100 is still 0 from the last turn of the loop, so the return to the flatbed profile shows
    // that the light path decides first and the film kind counts only on film.
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 0, TWTY_UINT16);
    EXPECT_EQ(iop->SetCurrentProfile(), 0);
    EXPECT_TRUE(EqualProfile(*input, ProfileCap(0x802D))) << "the flatbed's again";
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

TEST_F(ControllerOpening, TheParameterBlockStoreFindsItsBlocksInTheDriverData) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    {
        // The blocks are built while the framework's resource file is current, and the braces end
        // that before the store is asked for anything.
        StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
        CIop::GetIop()->BuildScannerParam();
    }
    // The test owns the store that GetDB returns, and has to let go of it itself.
    std::unique_ptr<CParamDB> store(CParamDB::GetDB());
    ASSERT_NE(store, nullptr);
    // The flatbed's colour gamma, and the negative film's, each from its own file.
    EXPECT_NE(store->GetData({kPDBMatchIdKey, 0, 2, 0, kPDBGamma1}), nullptr);
    EXPECT_NE(store->GetData({kPDBMatchIdByteKey, 1, 2, 1, kPDBGamma1}), nullptr);
    // Without this the store would live to the end of the test, past the closing of the source.
    store.reset();
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

TEST_F(ControllerOpening, EveryMissingDataFileOrProfileFailsOpeningWithFileNotFound) {
    const struct {
        bool profile;
        const char* name;
    } files[] = {
        {false, "QVR7731P.dat"},
        {false, "QVR7731 Flatbed.prm"},
        {true, "Quelmora 7100K Reflective.icc"},
        {true, "Quelmora 7100K Negative.icc"},
        {false, "QVR7731 Negative.prm"},
        {true, "Quelmora 7100K Positive.icc"},
        {false, "QVR7731 Positive.prm"},
        {false, "QVR7731 Frame Search.txt"},
    };
    // One file is missing at a time: each turn moves it aside, tries to open and moves it back, so
    // a failure points at the file named in the trace. Every one gives the same pair, the general
    // TWAIN condition for the host and the Mac OS error -43 (fnfErr) for the alert.
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path path = f.profile ? ProfilesDir() / f.name : DriverFile(f.name);
        const fs::path aside = path.string() + ".aside";
        fs::rename(path, aside);
        ExpectOpeningFails(TWCC_OPERATIONERROR, -43);
        fs::rename(aside, path);
    }
    // Without the profiles folder at all.
    fs::rename(ProfilesDir(), home_ / "aside");
    // With the folder gone no profile can be found, and the result has to be the same as for one
    // missing profile, not a different error for the folder.
    ExpectOpeningFails(TWCC_OPERATIONERROR, -43);
    fs::rename(home_ / "aside", ProfilesDir());

    EXPECT_EQ(Open(), TWRC_SUCCESS) << "with every file back, the source opens";
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

TEST_F(ControllerOpening, NoScannerAnsweringAsksTheUserToCheckTheDevice) {
    // The scanner goes before the opening begins, so the search finds nothing. The failed attempt
    // leaves the state at loaded, which is why plugging in is enough for the next Open to succeed.
    EmulatorBus::Instance().Unplug();
    ExpectOpeningFails(TWCC_CHECKDEVICEONLINE, 1);

    EmulatorBus::Instance().Plug();
    EXPECT_EQ(Open(), TWRC_SUCCESS) << "plugged in again, the source opens";
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

// A scanner that another program holds is busy, not missing: the host may try again later,
// and the user is told to wait rather than to check the cable.
TEST_F(ControllerOpening, AScannerHeldByAnotherProgramIsBusyNotMissing) {
    // The test claims the scanner on the bus itself, in the place of the other program.
    // ExpectOpeningFails cannot be used for this failure, since it demands a bus that nobody has
    // claimed, and here the claim is the test's own.
    auto& bus = EmulatorBus::Instance();
    auto held = bus.Claim(fv::emulator::EmulatedScanner::kVendorId,
                          fv::emulator::EmulatedScanner::kProductId);
    ASSERT_TRUE(held);
    fv::messages::ResetLastShownCode();
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(fv::messages::LastShownCode(), 188);
    EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
    EXPECT_EQ(CIop::GetIop(), nullptr);

    bus.Release(held);
    EXPECT_EQ(Open(), TWRC_SUCCESS) << "given back, the scanner opens";
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

TEST_F(ControllerOpening, AnUnreadableScannerProfileFailsOpeningWithItsAlert) {
    // The file keeps its name and place and only its content is spoiled, so the search succeeds
    // and the reading fails. The exact code is left open: any alert will do except none (0) and
    // file not found (-43). Nothing is restored, as each test has its own installation.
    fv::test::WriteFile(ProfilesDir() / "Quelmora 7100K Reflective.icc", "not a profile");
    fv::messages::ResetLastShownCode();
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    const short shown = fv::messages::LastShownCode();
    EXPECT_NE(shown, 0);
    EXPECT_NE(shown, -43) << "the file is there: reading it failed";
    EXPECT_EQ(CIop::GetIop(), nullptr);
    EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
}

TEST_F(ControllerOpening, AButtonMonitorMustLetGoOfTheScannerAndGetsItBack) {
    {
        // This monitor answers "no". The opening then fails with the same condition and alert as a
        // missing data file, although all the files are in place. The braces end it before a
        // second monitor of the same name starts.
        fv::test::Monitor monitor("QVLR7731_ButtonManager", "no");
        ASSERT_TRUE(monitor.ready());
        ExpectOpeningFails(TWCC_OPERATIONERROR, -43);
        EXPECT_EQ(monitor.CountsWhen({1, 1, 0, 0}), (fv::test::Counts{1, 1, 0, 0}));
    }
    fv::test::Monitor monitor("QVLR7731_ButtonManager", "yes");
    ASSERT_TRUE(monitor.ready());
    // A data file missing after the monitor let go: the scanner is given back all the same.
    const fs::path data = DriverFile("QVR7731P.dat");
    fs::rename(data, data.string() + ".aside");
    ExpectOpeningFails(TWCC_OPERATIONERROR, -43);
    fs::rename(data.string() + ".aside", data);
    // The first two counts rise by one with each opening that the monitor allows, whether it
    // succeeds or not: 1 and 1 after the failed one here, 2 and 2 after the successful one below.
    // The last two stay 0 throughout.
    EXPECT_EQ(monitor.CountsWhen({1, 1, 0, 0}), (fv::test::Counts{1, 1, 0, 0}));

    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(monitor.CountsWhen({2, 2, 0, 0}), (fv::test::Counts{2, 2, 0, 0}))
        << "the scanner is given back once the source is open";
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

namespace {

// Records the commands the controller processes.
class CommandRecorder : public LAttachment {
public:
    std::vector<MessageT> messages;
    std::vector<uint8_t> multiSend;

protected:
    // Message 10 carries the multi-send mode in the byte at offset 4 of its parameter. A message
    // 10 without a parameter is still listed but adds no mode, so the two lists need not be
    // equally long.
    void ExecuteSelf(MessageT message, void* param) override {
        messages.push_back(message);
        if (message == 10 && param)
            multiSend.push_back(static_cast<const uint8_t*>(param)[4]);
    }
};

} // namespace

TEST_F(ControllerOpening, TheExitFlagAsksTheHostOnceWhenTheMultiSendModeChanges) {
    // The controller is made directly, without opening the source, and becomes the one that the
    // static calls below act on. The recorder is read for the last time before the controller is
    // deleted, and the test does not delete it itself.
    auto* iop = new CFIop(&tpm::NotifyHandler);
    auto* recorder = new CommandRecorder;
    iop->AddAttachment(recorder, nullptr, true);

    CIop::SetExitDriverFlag(true);
    EXPECT_TRUE(CIop::sExitDriverFlag);
    EXPECT_TRUE(CIop::sIsMultiSendMode);
    EXPECT_EQ(recorder->messages, std::vector<MessageT>{10}) << "the close command, at once";
    EXPECT_EQ(recorder->multiSend, std::vector<uint8_t>{1});

    // The mode is already on, so nothing is sent and the list stays at one message. The false that
    // follows turns the mode from 1 to 0, which is a change, and so sends a second message
    // carrying 0.
    CIop::SetExitDriverFlag(true);
    EXPECT_EQ(recorder->messages.size(), 1u) << "the mode did not change: the flag alone";
    CIop::SetExitDriverFlag(false);
    EXPECT_EQ(recorder->multiSend, (std::vector<uint8_t>{1, 0}));
    EXPECT_TRUE(CIop::sExitDriverFlag) << "false names the mode; the source still exits";

    // Both flags are static and would outlast the controller, so its destruction has to clear
    // them. Otherwise a later opening in the same process would start with the exit flag already
    // set.
    delete iop;
    EXPECT_FALSE(CIop::sExitDriverFlag);
    EXPECT_FALSE(CIop::sIsMultiSendMode);
}

TEST_F(ControllerOpening, OnlyTheSecondProductNameSelectsTheSecondConfiguration) {
    // The name has to match exactly: a small first letter or a single trailing blank is enough to
    // fall back to the first configuration.
    const struct {
        const char* product;
        bool second;
    } cases[] = {
        {"Quelmora 7300K", true},
        {"Quelmora 7100K", false},
        {"quelmora 7300K", false},
        {"Quelmora 7300K ", false},
    };
    for (const auto& c : cases) {
        TW_IDENTITY identity{};
        std::strcpy(identity.ProductName, c.product);
        // The product name reaches the controller through this call, so it has to come before the
        // controller is made. The inner braces then end the controller and the resource scope, in
        // that order, before tpm::Close.
        tpm::Open(identity);
        {
            StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
            CIop iop;
            EXPECT_EQ(iop.Check2ndScannerMode(), c.second) << c.product;
        }
        tpm::Close();
    }
}

TEST_F(ControllerOpening, DescreeningAndDustRemovalApplyOnlyWhereTheSettingsAllow) {
    // The static capability calls work on this store, so it has to exist and be filled before the
    // first SetCapValue. It is declared before the controller and therefore outlives it.
    CCapMgr store;
    store.MakeCapability(sCapDesc, sNumOfCapDesc);
    CIop iop;
    // Asking and forcing count alike, and either is enough, but neither overrides the picture's
    // kind: black and white refuses both functions even with 1 and 1. Light path 1 rules out
    // descreening, while dust removal then depends on the film type: 0 and 1 allow it, 2 and 3 do
    // not.
    const struct {
        uint32_t colorMode;
        uint32_t lightPath;
        uint32_t filmType;
        unsigned char setting, force;
        bool descreen, removeDust;
    } cases[] = {
        {2, 0, 0, 1, 0, true, true},   // colour flatbed, asked for
        {2, 0, 0, 0, 1, true, true},   // forced
        {2, 0, 0, 0, 0, false, false}, // neither asked nor forced
        {0, 0, 0, 1, 1, false, false}, // black and white
        {2, 1, 0, 1, 0, false, true},  // colour negative film: no descreening
        {2, 1, 2, 1, 0, false, false}, // grayscale negative film
        {2, 1, 3, 1, 0, false, false}, // grayscale positive film
        {1, 1, 1, 0, 1, false, true},  // gray, colour positive film, forced
    };
    for (const auto& c : cases) {
        CCapMgr::SetCapValue(0x8001, c.colorMode, TWTY_UINT32);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, c.lightPath, TWTY_UINT16);
        CCapMgr::SetCapValue(0x8067, c.filmType, TWTY_UINT16);
        EXPECT_EQ(iop.IsValidDescreen(c.setting, c.force), c.descreen)
            << c.colorMode << " " << c.lightPath << " " << c.filmType;
        // The second and fourth arguments stay at 1 in every case, so the result varies only with
        // the setting, the force flag and the capabilities set above.
        EXPECT_EQ(iop.IsValidRemoveDust(c.setting, 1, c.force, 1), c.removeDust)
            << c.colorMode << " " << c.lightPath << " " << c.filmType;
    }
}

TEST_F(ControllerOpening, ADamagedSettingsFileIsSetAsideSilentlyAndTheSourceOpensOnDefaults) {
    // A usable file first, holding a paper size other than the default.
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, 3, TWTY_UINT16);
    std::string path;
    {
        StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
        ASSERT_TRUE(CIop::GetIop()->SaveCapabilities());
        FSSpec settings{};
        ASSERT_EQ(GetPrefFileSpec(settings, false), noErr);
        // The path is worked out while the source is open and used after it has closed, when the
        // files can be replaced without the controller noticing.
        ASSERT_EQ(fv::files::SpecToPath(settings, path), noErr);
    }
    ASSERT_EQ(CloseSource(), TWRC_SUCCESS);
    const std::string good = fv::test::ReadFile(path);
    // This makes sure that the 100 bytes kept for the "short" case really are a cut file and not
    // the whole of a small one.
    ASSERT_GT(good.size(), 1660u);

    // Only the first four bytes change and the length stays the same, so this case is refused for
    // what the file says it is and not for its size.
    std::string foreign = good;
    foreign.replace(0, 4, "JUNK");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"short", good.substr(0, 100)}, {"foreign", foreign}, {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy set aside by the previous turn would satisfy the comparison at the end of this
        // one, so it goes first. Removing a file that is not there is no error, which covers the
        // first turn.
        fs::remove(path + ".damaged");
        fv::test::WriteFile(path, c.bytes);
        fv::messages::ResetLastShownCode();
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        EXPECT_EQ(Condition(), TWCC_SUCCESS);
        EXPECT_EQ(fv::messages::LastShownCode(), 0) << "no alert for the settings file";
        // The usable file held 3, so reading 1 shows that nothing of the damaged file was taken
        // over, even in the "foreign" case, where all but the first four bytes are still good.
        EXPECT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16), 1u) << "the default";
        EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
        EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
        // What was there is kept aside, never lost; an empty file has nothing to keep.
        if (!c.bytes.empty()) {
            EXPECT_EQ(fv::test::ReadFile(path + ".damaged"), c.bytes);
        }
    }
}

namespace {

// Every file of the user's home with a digest of its contents, but for the running processes'
// registry.
std::vector<std::pair<std::string, size_t>> FilesUnder(const fs::path& root) {
    std::vector<std::pair<std::string, size_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() &&
            entry.path().string().find("/quelmora-processes/") == std::string::npos)
            files.emplace_back(entry.path().string(),
                               std::hash<std::string>{}(fv::test::ReadFile(entry.path())));
    // Directory iteration has no fixed order, so the list is sorted to let two of them be compared
    // with ==. A file added, removed, renamed or changed then makes them differ. The digests are
    // meant for lists taken in the same run of the program.
    std::sort(files.begin(), files.end());
    return files;
}

// A host talking to the installed source through the source manager.
class HostSession : public ::testing::Test {
protected:
    void SetUp() override {
        EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        ASSERT_EQ(host_.OpenManager(), TWRC_SUCCESS);
    }
    // The host still has the manager open at this point, so these checks hold only if the test
    // closed the source itself.
    void TearDown() override {
        EXPECT_EQ(CIop::GetIop(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
        fv::messages::SetAlertsDisplayed(std::nullopt);
        EmulatorBus::Instance().Plug();
    }

    TW_UINT16 SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item) {
        // The container is allocated with the manager's own memory calls, because the source has
        // to be able to lock the same handle. It is unlocked before it is sent, and freed here
        // whatever the answer, since in a MSG_SET the container stays the host's. A failed
        // allocation looks to the caller like a refused setting.
        const TW_ENTRYPOINT& memory = host_.Memory();
        TW_HANDLE handle = memory.DSM_MemAllocate(sizeof(TW_ONEVALUE));
        if (!handle)
            return TWRC_FAILURE;
        auto* value = static_cast<TW_ONEVALUE*>(memory.DSM_MemLock(handle));
        value->ItemType = itemType;
        value->Item = item;
        memory.DSM_MemUnlock(handle);
        TW_CAPABILITY capability{cap, TWON_ONEVALUE, handle};
        const TW_UINT16 result = host_.Send(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
        memory.DSM_MemFree(handle);
        return result;
    }
    TW_UINT16 Condition() {
        TW_STATUS status{};
        EXPECT_EQ(host_.Send(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    TW_UINT16 EnableWithoutWindow() {
        // The first field is ShowUI: 0 asks the source to work without its window.
        TW_USERINTERFACE ui{0, 0, nullptr};
        return host_.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    // Ends what is pending, lets one event through (so the close request is no longer the
    // last word) and disables.
    TW_UINT16 Disable() {
        TW_PENDINGXFERS pending{};
        // MSG_ENDXFER is in turn only from the transfer-ready state upwards. After a failed enable
        // the state is still opened, so this step is skipped and the result of MSG_DISABLEDS alone
        // tells the caller that there was nothing to disable.
        if (tpm::GetState() >= eTwainState_XferReady) {
            EXPECT_EQ(host_.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                      TWRC_SUCCESS);
        }
        EventRecord record{};
        TW_EVENT event{&record, MSG_NULL};
        host_.Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        TW_USERINTERFACE ui{0, 0, nullptr};
        return host_.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }

    // The order of these members matters: the installation and FV_TWAIN_DIR are in place before
    // SetUp opens the manager, and the host is destroyed first, while both are still there.
    InstalledSource installed_;
    ScopedEnv twain_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::TwainTestHost host_;
};

} // namespace

// Without its window the source has nobody to write the settings file: what a host sets lasts
// for the session only, and the file stays as it was.
TEST_F(HostSession, WithoutTheWindowTheHostsSettingsAreNotSavedAndTheSavedOnesComeBack) {
    ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
    CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, 3, TWTY_UINT16);
    {
        // A file saved earlier, as the main window writes it.
        StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
        ASSERT_TRUE(CIop::GetIop()->SaveCapabilities());
    }
    ASSERT_EQ(host_.CloseSource(), TWRC_SUCCESS);
    // The snapshot is taken after the source has closed, so anything written during closing is
    // already in it and cannot be mistaken later for a change made by the second session.
    const auto saved = FilesUnder(installed_.home.path());

    ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
    ASSERT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16), 3u);
    // This value goes in as a host sends it, by triplet, unlike the direct call above. The paper
    // size thus runs 3 in the file, 2 for this session, and 3 again at the next opening; a 2 there
    // would mean that the session had been saved.
    ASSERT_EQ(SetOneValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16, 2), TWRC_SUCCESS);
    ASSERT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16), 2u);
    ASSERT_EQ(EnableWithoutWindow(), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    ASSERT_EQ(host_.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(FilesUnder(installed_.home.path()), saved) << "the settings file is left as it was";

    ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, TWTY_UINT16), 3u);
    EXPECT_EQ(host_.CloseSource(), TWRC_SUCCESS);
}

TEST_F(HostSession, ScannerUnpluggedWhileOpenFailsTheEnableAndTheHostStillCloses) {
    ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
    // Opening has let go of the scanner again, so pulling it now disturbs nothing until the enable
    // needs it.
    EmulatorBus::Instance().Unplug();
    fv::messages::ResetLastShownCode();
    EXPECT_EQ(EnableWithoutWindow(), TWRC_FAILURE);
    // The failed enable undid what it had begun: the source is opened, as before.
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(fv::messages::LastShownCode(), 1) << "check the scanner";
    EXPECT_TRUE(host_.Messages().empty()) << "no transfer announced";
    // The state is still opened, so Disable sends no MSG_ENDXFER and its MSG_DISABLEDS is refused
    // without moving the state. Closing then has to succeed with the scanner still unplugged.
    EXPECT_EQ(Disable(), TWRC_FAILURE) << "nothing to disable";
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
    EXPECT_EQ(host_.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
}
