/*
 * Checks the data source from two sides: through a source manager that finds the installed layout,
 * and by calling the DS_Entry of a directly loaded shim. In both, triplets go in as a host or
 * manager sends them, and the tests then read tpm and the entry points in-process to see what the
 * framework kept. That state outlives a single call, so each test puts back what it changed.
 */
#include "core/twain/tpm.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"
#include "twain/DSMEntryPoints.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

using fv::test::ScopedEnv;
using fv::test::TwainTestHost;

namespace {

// The result points into the caller's vector, so that vector must outlive it. The name must match
// exactly; the first match wins, and null means none.
const TW_IDENTITY* FindSource(const std::vector<TW_IDENTITY>& sources, const char* product) {
    for (const TW_IDENTITY& source : sources) {
        if (std::strcmp(source.ProductName, product) == 0)
            return &source;
    }
    return nullptr;
}

// The shim loaded as a source manager loads it.
class ShimTest : public ::testing::Test {
protected:
    // RTLD_NOW makes an unresolved symbol fail the load here instead of a later call. After a
    // failed load entry_ stays null, which the test asserts before calling it.
    ShimTest() : library_(dlopen(FV_DS_SHIM, RTLD_NOW | RTLD_LOCAL)) {
        if (library_)
            entry_ = reinterpret_cast<DSENTRYPROC>(dlsym(library_, "DS_Entry"));
    }
    ~ShimTest() override {
        if (library_)
            dlclose(library_);
        fv::twain::SetEntryPoints(nullptr);
    }

    // The preset 0xFFFF keeps an unanswered status from passing as TWCC_SUCCESS, which is 0.
    // Reading also clears the condition, so call this once per failure.
    TW_UINT16 Condition() {
        TW_STATUS status{};
        status.ConditionCode = 0xFFFF;
        entry_(&host_, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }

    void* library_;
    DSENTRYPROC entry_ = nullptr;
    TW_IDENTITY host_{};
};

} // namespace

TEST(TwainDataSource, AManagerFindsTheInstalledLayoutAndTheSourceAnswersOpening) {
    ScopedEnv twain("FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR);
    TwainTestHost host("Test Maker", "Test Family", "Test Host");
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    const std::vector<TW_IDENTITY> sources = host.Sources();
    const TW_IDENTITY* source = FindSource(sources, "Quelmora 7100K");
    ASSERT_NE(source, nullptr) << "no source in " << FV_BUILD_TWAIN_DIR;
    EXPECT_STREQ(source->Manufacturer, "Orvik");
    EXPECT_STREQ(source->ProductFamily, "Quelmora");
    // The mask ignores other group bits.
    EXPECT_EQ(source->SupportedGroups & (DG_CONTROL | DG_IMAGE | DF_DS2),
              TW_UINT32(DG_CONTROL | DG_IMAGE | DF_DS2));
    EXPECT_EQ(source->Version.MajorNum, 1);

    EXPECT_EQ(source->ProtocolMajor, 2);
    EXPECT_GE(source->ProtocolMinor, 4);

    // Opening reaches the source's entry, which finds no scanner here; the manager reports
    // the condition the source gives for it.
    ScopedEnv backend("FV_USB_BACKEND", "emulator");
    fv::emulator::EmulatorBus::Instance().Unplug();
    // A non-fatal check, so a wrong result still reaches Plug() and the emulated scanner is not
    // left unplugged for later tests.
    EXPECT_EQ(host.OpenSource("Quelmora 7100K"), TWRC_FAILURE);
    fv::emulator::EmulatorBus::Instance().Plug();
    EXPECT_EQ(host.ManagerCondition(), TWCC_CHECKDEVICEONLINE);
    TW_IDENTITY kept{};
    tpm::GetAppIdentity(kept);
    EXPECT_STREQ(kept.ProductName, "Test Host");
    EXPECT_EQ(kept.Id, host.App().Id);
    EXPECT_EQ(tpm::GetIdentity()->Id, source->Id) << "opened with the manager's id";
    EXPECT_STREQ(tpm::GetIdentity()->ProductName, "Quelmora 7100K");
    // The failed opening leaves the state at loaded, although both identities are kept.
    EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
}

TEST_F(ShimTest, AnswersItsIdentityAndHandsTripletsToTheFramework) {
    ASSERT_NE(entry_, nullptr) << dlerror();
    TW_IDENTITY identity{};
    // A nonzero id shows whether the answer overwrites the field.
    identity.Id = 5;
    ASSERT_EQ(entry_(&host_, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, 5u) << "the manager's id stays";
    EXPECT_STREQ(identity.ProductName, "Quelmora 7100K");
    EXPECT_EQ(identity.ProtocolMajor, 2);
    EXPECT_GE(identity.ProtocolMinor, 4) << "the version whose records keep 32-bit integers";
    const TW_UINT32 groups = identity.SupportedGroups; // not aligned in the packed record
    EXPECT_EQ(groups, TW_UINT32(DG_CONTROL | DG_IMAGE | DF_DS2));

    TW_ENTRYPOINT shortRecord{};
    // Eight bytes cannot hold the size field and the function pointers after it, so nothing may be
    // installed.
    shortRecord.Size = 8;
    EXPECT_EQ(entry_(&host_, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &shortRecord), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_FALSE(fv::twain::HasEntryPoints());

    EXPECT_EQ(entry_(&host_, DG_CONTROL, DAT_CAPABILITY, 0x0009 /* MSG_GETHELP */, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    // The second read finds success because the first one cleared the condition.
    EXPECT_EQ(Condition(), TWCC_SUCCESS);
    EXPECT_EQ(tpm::GetIdentity()->Id, 0u) << "opened with the bundle's identity";

    EXPECT_EQ(entry_(&host_, DG_CONTROL, DAT_IDENTITY, MSG_GET, nullptr), TWRC_FAILURE);
}
