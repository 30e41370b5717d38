/*
 * Checks the process lookup against a real second process, and the colour mode predicates against
 * a table. The lookup test forks a child that registers a type, creator and name, then searches
 * for it from the parent. Two pipes order the steps: one reports that registration is over, the
 * other keeps the child alive until the parent closes it.
 */
#include "core/runtime/FindProcess.h"
#include "core/types/EColorMode.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A forked child registered as the button monitor, alive for the scope.
class ButtonMonitor {
public:
    // Returns once the child has reported, so a search made afterwards cannot run ahead of the
    // registration. A failed pipe or fork leaves registered_ false.
    explicit ButtonMonitor(const char* name) {
        int ready[2];
        int hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // If the child kept its own copy of this write end, its read below would never see end
            // of file.
            close(hold[1]);
            Str255 pname;
            fv::pstr::FromC(name, pname);
            char ok = fv::processes::SetCurrentProcessIdentity(FourCC("APPL"), FourCC("QMB%"),
                                                               pname) == noErr;
            (void)!write(ready[1], &ok, 1);
            char c;
            while (read(hold[0], &c, 1) > 0) {
            }
            // Leaves without running the exit handlers and stdio flushes inherited from the test
            // process.
            _exit(0);
        }
        // With this copy closed, a child that dies before writing gives end of file instead of
        // blocking the read.
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char ok = 0;
        registered_ = read(ready[0], &ok, 1) == 1 && ok;
        close(ready[0]);
    }
    ~ButtonMonitor() {
        if (pid_ <= 0)
            return;
        // Closing must come before waiting: end of file is what lets the child exit.
        close(hold_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // A copy would close the same descriptor and wait for the same child twice.
    ButtonMonitor(const ButtonMonitor&) = delete;
    ButtonMonitor& operator=(const ButtonMonitor&) = delete;
    bool registered() const { return registered_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool registered_ = false;
};

} // namespace

TEST(FindProcess, MatchesTypeCreatorAndExactName) {
    fv::test::TempDir runtime;
    // Set before the fork, so that the child inherits the same runtime folder.
    fv::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    ProcessSerialNumber psn{};
    EXPECT_FALSE(FindProcess(FourCC("APPL"), FourCC("QMB%"), nullptr, psn));

    ButtonMonitor monitor("Button Monitor");
    ASSERT_TRUE(monitor.registered());
    Str255 exact;
    Str255 otherCase;
    fv::pstr::FromC("Button Monitor", exact);
    fv::pstr::FromC("button monitor", otherCase);
    struct Case {
        OSType type;
        OSType creator;
        const unsigned char* name;
        bool found;
    };
    // A null name matches any name. Each miss differs from the registered identity in one field.
    const Case cases[] = {
        {FourCC("APPL"), FourCC("QMB%"), nullptr, true},
        {FourCC("APPL"), FourCC("QMB%"), exact, true},
        {FourCC("APPL"), FourCC("QMB%"), otherCase, false},
        {FourCC("APPL"), FourCC("QMBX"), nullptr, false},
        {FourCC("appe"), FourCC("QMB%"), nullptr, false},
    };
    for (const Case& c : cases) {
        // Starts from a value neither outcome expects, so a miss must write 0 and kNoProcess
        // itself.
        psn = {1, 1};
        EXPECT_EQ(FindProcess(c.type, c.creator, c.name, psn), c.found);
        if (c.found) {
            EXPECT_EQ(psn.highLongOfPSN, UInt32(monitor.pid()));
        } else {
            EXPECT_EQ(psn.highLongOfPSN, 0u);
            EXPECT_EQ(psn.lowLongOfPSN, UInt32(kNoProcess));
        }
    }
}

TEST(ColorModes, Predicates) {
    struct Case {
        EColorMode mode;
        bool color, gray, blackWhite, sixteen;
    };
    // Each mode is exactly one of colour, gray or black and white; sixteen bits is independent of
    // that.
    const Case cases[] = {
        {kBlackWhiteMode, false, false, true, false}, {kGray8Mode, false, true, false, false},
        {kGray16Mode, false, true, false, true},      {kColor8Mode, true, false, false, false},
        {kColor8AltMode, true, false, false, false},  {kColor16Mode, true, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsColorMode(c.mode), c.color) << c.mode;
        EXPECT_EQ(IsGrayMode(c.mode), c.gray) << c.mode;
        EXPECT_EQ(IsBackWhiteMode(c.mode), c.blackWhite) << c.mode;
        EXPECT_EQ(Is16bitMode(c.mode), c.sixteen) << c.mode;
    }
    // Zero counts as negative film, so a zeroed setting does too.
    EXPECT_TRUE(IsNegativeFilm(0));
    EXPECT_FALSE(IsNegativeFilm(1));
    EXPECT_TRUE(IsNegativeFilm(2));
    EXPECT_FALSE(IsNegativeFilm(3));
}
