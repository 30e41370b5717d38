/*
 * Checks when TrustedTransportBundleIn accepts a transport bundle, judged by who could change the
 * files and the folders that lead to them. BundleLayout builds a bundle that is accepted as it
 * stands. The test then spoils one mode or one owner in a fresh layout for each case and asks
 * again.
 */
#include "driver/usb/TransportGuard.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// It only has to differ from the user running the test; the cases that need it run as root, whose
// id is 0.
constexpr uid_t kOtherUser = 65534;

// A transport bundle laid out in a folder of its own: <root>/trusted/QVLR7731_Driver.bundle
// with Contents/Info.plist and the executable in Contents/Linux, modes as an installation has
// them.
struct BundleLayout {
    // The folder modes are set explicitly because new folders depend on the umask: with 002 they
    // would come out as 0775, which is refused.
    BundleLayout() {
        std::filesystem::create_directories(linuxFolder);
        fv::test::WriteFile(plist, "<plist/>");
        fv::test::WriteFile(executable, "code");
        for (const std::string& folder :
             {root.path(), trusted, bundle, bundle + "/Contents", linuxFolder})
            ::chmod(folder.c_str(), 0755);
    }
    bool Accepted() const {
        return !fv::driver::TrustedTransportBundleIn(bundle.c_str(), {trusted}).empty();
    }

    // Each path is built from the ones above it, so the order of these members matters.
    fv::test::TempDir root;
    std::string trusted = root / "trusted";
    std::string bundle = trusted + "/QVLR7731_Driver.bundle";
    std::string linuxFolder = bundle + "/Contents/Linux";
    std::string plist = bundle + "/Contents/Info.plist";
    std::string executable = linuxFolder + "/QVLR7731_Driver.so";
};

} // namespace

TEST(TransportGuard, OnlyWhatNobodyButItsOwnerCanChangeIsLoaded) {
    // Shows that an untouched layout passes, so a refusal below comes from the one change made.
    ASSERT_TRUE(BundleLayout().Accepted());
    const bool root = ::geteuid() == 0;
    using Path = std::string BundleLayout::*;
    struct Case {
        const char* what;
        Path path;
        mode_t mode; // 0: the path is given to another user instead
        bool accepted;
    };
    const auto rootPath = [](const BundleLayout& l) { return l.root.path(); };
    // A null path means the temporary folder above the trusted one. In 0775 and 0664 the group may
    // write, in 0757 the others may. 01777 is open to everyone, but its sticky bit keeps users
    // from renaming or removing what belongs to someone else, so it is accepted.
    const Case cases[] = {
        {"trusted folder writable by its group", &BundleLayout::trusted, 0775, false},
        {"trusted folder writable by everyone", &BundleLayout::trusted, 0757, false},
        {"bundle folder writable by its group", &BundleLayout::bundle, 0775, false},
        {"executable folder writable by its group", &BundleLayout::linuxFolder, 0775, false},
        {"executable writable by its group", &BundleLayout::executable, 0664, false},
        {"information writable by its group", &BundleLayout::plist, 0664, false},
        {"folder above writable by its group", nullptr, 0775, false},
        {"folder above shared but sticky", nullptr, 01777, true},
        {"folder above owned by another user", nullptr, 0, false},
        {"executable owned by another user", &BundleLayout::executable, 0, false},
    };
    for (const Case& c : cases) {
        // Only root can give a file to another user.
        if (c.mode == 0 && !root)
            continue;
        BundleLayout layout;
        const std::string path = c.path ? layout.*(c.path) : rootPath(layout);
        // If the change itself failed, the layout would still be in its accepted state, so the
        // test stops here.
        if (c.mode != 0)
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.what;
        else
            ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << c.what;
        EXPECT_EQ(layout.Accepted(), c.accepted) << c.what;
    }
}
