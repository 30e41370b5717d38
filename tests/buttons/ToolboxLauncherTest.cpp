// The state record of a press, the configured toolbox application and its launch.
#include "buttons/monitor/StateFile.h"
#include "buttons/toolbox/ToolboxConfig.h"
#include "buttons/toolbox/ToolboxLauncher.h"

#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

using namespace fv::buttons;
using namespace fv::test;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const GestaltStateRecord& r) {
    return {r.begin(), r.end()};
}

TEST(StateRecordTest, PressRecordIsByteExact) {
    FSSpec spec{};
    spec.vRefNum = -2;
    spec.parID = 0x01020304;
    spec.name[0] = 3;
    spec.name[1] = 'a';
    spec.name[2] = 'b';
    spec.name[3] = 'c';
    std::vector<uint8_t> expected(152, 0);
    const uint8_t head[] = {0x00, 0x02, 0x00, 0x98, 0x00, 0x00, 0x00, 0x02,
                            0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(head), std::end(head), expected.begin());
    const std::string name = "Quelmora Toolbox";
    std::copy(name.begin(), name.end(), expected.begin() + 14);
    // The file specification in host (little-endian) order: -2, 0x01020304, "\3abc".
    const uint8_t fileSpec[] = {0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 3, 'a', 'b', 'c'};
    std::copy(std::begin(fileSpec), std::end(fileSpec), expected.begin() + 78);
    const uint8_t code[] = {0x00, 0x00, 0x07, 0xD0};
    std::copy(std::begin(code), std::end(code), expected.begin() + 148);
    EXPECT_EQ(Bytes(SetGestalt(2000, name, spec)), expected);

    // A long name keeps 63 characters and its terminating zero.
    GestaltStateRecord longName = SetGestalt(2003, std::string(80, 'n'), FSSpec{});
    EXPECT_EQ(longName[14 + 62], 'n');
    EXPECT_EQ(longName[14 + 63], 0);
    EXPECT_EQ(longName[151], 0xD3);

    // At start: version 2, size 152, 1 at 8 and 10, in host order.
    std::vector<uint8_t> start(152, 0);
    start[0] = 2;
    start[2] = 0x98;
    start[8] = 1;
    start[10] = 1;
    EXPECT_EQ(Bytes(InitialStateRecord()), start);
}

class ToolboxConfigTest : public ::testing::Test {
protected:
    std::string Conf(const std::string& line, fs::perms perms = fs::perms::owner_read |
                                                                fs::perms::owner_write) {
        const fs::path path = fs::path(dir.path()) / "conf";
        std::ofstream(path) << "# toolbox\n" << line << "\n";
        fs::permissions(path, perms);
        return path;
    }
    TempDir dir;
};

TEST_F(ToolboxConfigTest, OnlyAGuardedFileNamingAnExecutableCounts) {
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true")), "/bin/true");
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true",
                                          fs::perms::owner_read | fs::perms::group_write)),
              std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=true")), std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true; rm -rf /")),
              std::nullopt);
    const std::string plain = dir.path() + "/plain";
    std::ofstream(plain) << "x";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=" + plain)), std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(Conf("Other=/bin/true")), std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(dir.path() + "/missing"), std::nullopt);
}

TEST_F(ToolboxConfigTest, UserConfigurationIsFoundInTheModelsFolder) {
    ScopedEnv home("XDG_CONFIG_HOME", dir.path());
    ScopedEnv local("FV_LOCAL_PREFERENCES_DIR", dir.path() + "/none");
    EXPECT_EQ(ConfiguredToolboxApplication(), std::nullopt);
    fs::create_directories(fs::path(dir.path()) / kModelFolderName);
    std::ofstream(fs::path(dir.path()) / kModelFolderName / kMonitorConfigName)
        << "ToolboxApplication=/bin/true\n";
    EXPECT_EQ(ConfiguredToolboxApplication(), "/bin/true");
}

// Waits for a file the stand-in writes (it renames it into place complete).
std::vector<uint8_t> AwaitFile(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until)
        sched_yield();
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ToolboxLaunchTest, LaunchesOnceAndSendsTheRecordOfEachPress) {
    TempDir dir;
    // A process table and event channels of this test's own: another program registered as the
    // toolbox application (a test running beside this one) would receive the presses instead.
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const std::string out = dir.path() + "/toolbox";
    ScopedEnv outEnv("FV_TEST_TOOLBOX_OUT", out);
    ScopedEnv events("FV_TEST_TOOLBOX_EVENTS", "2");
    int beeps = 0;
    ToolboxLauncher launcher(LauncherSetup{"Quelmora Toolbox",
                                           [] { return std::optional<std::string>(FV_TEST_TOOLBOX); },
                                           [&] { ++beeps; }});
    FSSpec spec{};
    ASSERT_EQ(fv::files::PathToSpec(FV_TEST_TOOLBOX, spec), noErr);

    launcher.SerchAppl(2001);
    // The first press already names the application it found.
    const std::vector<uint8_t> first = Bytes(SetGestalt(2001, "Quelmora Toolbox", spec));
    EXPECT_EQ(Bytes(launcher.record()), first);
    EXPECT_EQ(AwaitFile(out + ".launch"), first);
    EXPECT_EQ(AwaitFile(out + ".butt"), first);
    fs::remove(out + ".launch");
    fs::remove(out + ".butt");

    // Running already: sent again, not launched again.
    launcher.SerchAppl(2002);
    EXPECT_EQ(AwaitFile(out + ".butt"), Bytes(SetGestalt(2002, "Quelmora Toolbox", spec)));
    EXPECT_FALSE(fs::exists(out + ".launch"));
    EXPECT_EQ(beeps, 0);
}

TEST(ToolboxLaunchTest, AnApplicationThatNeverAppearsDropsThePress) {
    fv::clock::ScopedSimulatedTime time;
    ToolboxLauncher launcher(
        LauncherSetup{"n", [] { return std::optional<std::string>("/bin/sleep"); }, {}});
    const uint64_t start = fv::clock::NowMicros();
    launcher.SerchAppl(2000); // /bin/sleep without arguments ends at once, never registers
    EXPECT_LE(fv::clock::NowMicros() - start, kAppearLimitMicros + 1'000'000);
    ToolboxLauncher none(LauncherSetup{"n", [] { return std::optional<std::string>(); }, {}});
    none.SerchAppl(2000);
    EXPECT_EQ(none.record()[151], 0xD0);
}

} // namespace
