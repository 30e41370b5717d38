#include "twain/dsm/SourceManager.h"

#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"
#include "twain/DSMEntryPoints.h"
#include "twain/TWAINMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using fv::test::ScopedEnv;
using fv::test::TempDir;
using fv::test::TwainTestHost;

namespace {

constexpr TW_UINT16 kMsgSendCallback = 0x8001;
// Fills three TW_UINT32: the id of the calling application, whether entry points came before the
// open, and the id the source was given.
constexpr TW_UINT16 kMsgReport = 0x8002;
// Like kMsgSendCallback, but the source uses the older callback triplet, which the manager
// refuses.
constexpr TW_UINT16 kMsgSendOldCallback = 0x8003;

// A data-source folder holding the stand-in source deep inside and under a name that only
// contains ".ds", and files, folders and links a manager must pass over.
class SourceManagerTest : public ::testing::Test {
protected:
    // The variable takes its value from dir_, so dir_ has to be declared before twain_. It is set
    // before a test body can open the manager.
    SourceManagerTest() : twain_("FV_TWAIN_DIR", dir_.path()) {
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "Fake.ds/Contents/Linux");
        fs::copy_file(FV_FAKE_SOURCE, dir_ / "Fake.ds/Contents/Linux/Fake Source.ds");
        fs::copy_file(FV_FAKE_SOURCE, dir_ / "Second.ds.1");
        // The same valid object, but without ".ds" in its name, so the name alone rules it out.
        fs::copy_file(FV_FAKE_SOURCE, dir_ / "Fake Source.so");
        // The opposite case: the name fits and the content does not.
        fv::test::WriteFile(dir_ / "broken.ds", "not a shared object");
        fs::create_directories(dir_ / "folder.ds");
        // Following this link would list Second.ds.1 twice.
        fs::create_symlink(dir_ / "Second.ds.1", dir_ / "Link.ds");
        // Lies outside the searched folder and can be reached only through the directory link, so
        // a walk that follows links would report a third source.
        fs::create_directories(outside_ / "Linked.ds/Contents/Linux");
        fs::copy_file(FV_FAKE_SOURCE, outside_ / "Linked.ds/Contents/Linux/Linked.ds");
        fs::create_directory_symlink(outside_ / "Linked.ds", dir_ / "Linked.ds");
    }

    TempDir dir_;
    TempDir outside_;
    ScopedEnv twain_;
};

// A host whose open source registered the test host's callback.
class OpenFakeSourceTest : public SourceManagerTest {
protected:
    void SetUp() override {
        // The assertions in SetUp keep the test body from running against a manager or source that
        // did not open.
        ASSERT_EQ(host_.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host_.OpenSource("Fake Source"), TWRC_SUCCESS);
    }
    TwainTestHost host_;
};

} // namespace

TEST_F(SourceManagerTest, FindsRegularFilesNamedDsAtAnyDepthAndNoLinks) {
    TwainTestHost host;
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    // The application gets id 1 and sources get ids from 2 up, so one id never stands for both.
    EXPECT_EQ(host.App().Id, 1u);
    EXPECT_EQ(host.App().SupportedGroups & DF_DSM2, TW_UINT32(DF_DSM2))
        << "the application learns it talks to a TWAIN 2 manager";
    const auto sources = host.Sources();
    ASSERT_EQ(sources.size(), 2u) << "Fake.ds/.../Fake Source.ds and Second.ds.1 only";
    for (const TW_IDENTITY& source : sources) {
        EXPECT_STREQ(source.ProductName, "Fake Source");
        EXPECT_GE(source.Id, 2u);
    }
    // Both entries are copies of one object with the same product name; only the id tells them
    // apart.
    EXPECT_NE(sources[0].Id, sources[1].Id);

    TW_IDENTITY fallback{};
    EXPECT_EQ(host.ToManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &fallback), TWRC_SUCCESS);
    // With no source chosen before, the default is the first one listed.
    EXPECT_EQ(fallback.Id, sources[0].Id);
}

TEST_F(OpenFakeSourceTest, DeliversEveryNotificationToTheRegisteredCallback) {
    const TW_UINT16 messages[] = {MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK, MSG_DEVICEEVENT};
    for (TW_UINT16 message : messages)
        EXPECT_EQ(host_.Send(DG_CONTROL, DAT_CUSTOMBASE, kMsgSendCallback, &message), TWRC_SUCCESS);
    EXPECT_EQ(host_.Messages(), std::vector<TW_UINT16>(std::begin(messages), std::end(messages)));

    // Neither another message nor the older callback triplet reaches the host.
    for (TW_UINT16 msg : {kMsgSendCallback, kMsgSendOldCallback}) {
        // The first round sends a message that is no notification by the accepted way, the second
        // a valid notification by the old way. Each round therefore has a single reason to be
        // refused.
        TW_UINT16 message = msg == kMsgSendCallback ? TW_UINT16(MSG_ENDXFER) : MSG_XFERREADY;
        EXPECT_EQ(host_.Send(DG_CONTROL, DAT_CUSTOMBASE, msg, &message), TWRC_FAILURE);
        EXPECT_EQ(host_.ManagerCondition(), TWCC_BADPROTOCOL);
    }
    // Still the four from the loop above, so a refused message is not recorded either.
    EXPECT_EQ(host_.Messages().size(), 4u);
}

TEST_F(OpenFakeSourceTest, ANotificationForAnotherIdentityIsRefused) {
    // The open source, in its own name, addresses an identity that is not the application.
    TW_IDENTITY source = host_.Source();
    TW_IDENTITY other = host_.App();
    other.Id = host_.App().Id + 40;
    // Here the roles are turned round: the source is the origin and the application the
    // destination.
    EXPECT_EQ(DSM_Entry(&source, &other, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr),
              TWRC_FAILURE);
    EXPECT_EQ(host_.ManagerCondition(), TWCC_BADDEST);
    EXPECT_TRUE(host_.Messages().empty());
    // Addressed to the application, the same notification arrives.
    TW_IDENTITY app = host_.App();
    // Only the destination id differs from the refused call, which pins the refusal on that id.
    EXPECT_EQ(DSM_Entry(&source, &app, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr),
              TWRC_SUCCESS);
    EXPECT_EQ(host_.Messages(), std::vector<TW_UINT16>{MSG_XFERREADY});
}

TEST_F(SourceManagerTest, AFailedOpenReportsTheSourcesConditionAndUnloadsIt) {
    TwainTestHost host("Test Maker", "Test Family", "Refused Host");
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(host.OpenSource("Fake Source"), TWRC_FAILURE);
    // This condition comes from the source, so the manager has to fetch it before unloading and
    // keep it for the host's later question.
    EXPECT_EQ(host.ManagerCondition(), TWCC_CHECKDEVICEONLINE);
    TW_UINT32 report[3] = {};
    EXPECT_EQ(host.Send(DG_CONTROL, DAT_CUSTOMBASE, kMsgReport, report), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_OPERATIONERROR) << "the source is not open";
}

TEST_F(SourceManagerTest, OpensForwardsDeliversCallbacksAndCloses) {
    TwainTestHost host;
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    ASSERT_EQ(host.OpenSource("Fake Source"), TWRC_SUCCESS);

    TW_UINT32 report[3] = {};
    ASSERT_EQ(host.Send(DG_CONTROL, DAT_CUSTOMBASE, kMsgReport, report), TWRC_SUCCESS);
    EXPECT_EQ(report[0], host.App().Id) << "the triplet arrives with the host as origin";
    // The source notes this when it is opened; entry points sent afterwards would leave it without
    // the manager's memory functions during its opening.
    EXPECT_EQ(report[1], 1u) << "entry points before opening";
    EXPECT_EQ(report[2], host.Source().Id) << "the source learns the id it was given";

    // The host frees what sources hand it with the manager's memory functions.
    TW_HANDLE block = host.Memory().DSM_MemAllocate(40);
    // The size is known because the manager's allocator registers its blocks the way NewBlock
    // does.
    EXPECT_EQ(fv::twain::BlockSize(block), 40u);
    host.Memory().DSM_MemFree(block);

    // A refused close must leave everything as it was: the source can still be closed properly,
    // and then the manager.
    EXPECT_EQ(host.CloseManager(), TWRC_FAILURE) << "a source is still open";
    EXPECT_EQ(host.ManagerCondition(), TWCC_SEQERROR);
    ASSERT_EQ(host.CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(host.Send(DG_CONTROL, DAT_CUSTOMBASE, kMsgReport, report), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(host.CloseManager(), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, RefusesTripletsOutOfSequenceOrForUnknownPartners) {
    TwainTestHost host;
    TW_IDENTITY identity{};
    // Nothing is open yet, but the condition code can be asked for all the same.
    EXPECT_EQ(host.ToManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_SEQERROR);

    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    TW_IDENTITY app = host.App();
    EXPECT_EQ(DSM_Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_SEQERROR);

    TW_IDENTITY stranger = host.App();
    // An id the manager did not hand out; the rest of the identity matches the open application,
    // so the id decides.
    stranger.Id = 77;
    EXPECT_EQ(DSM_Entry(&stranger, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity),
              TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_BADPROTOCOL);

    EXPECT_EQ(host.OpenSource("No Such Source"), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_NODS);

    // Being listed gives a source an id but does not open it, so even a status request addressed
    // to it fails.
    TW_IDENTITY unopened = host.Sources().at(0);
    TW_STATUS status{};
    EXPECT_EQ(DSM_Entry(&app, &unopened, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_OPERATIONERROR);

    // A source's message for a host that registered no callback waits for the host's next
    // event, and is handed over once; the last message takes the place of an earlier one.
    ASSERT_EQ(host.ToManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &unopened), TWRC_SUCCESS);
    // The source was opened with a bare triplet, so no callback is registered and the manager has
    // to hold the message. There is room for one: MSG_XFERREADY replaces MSG_DEVICEEVENT, and the
    // first event returns it with TWRC_DSEVENT. The second event finds nothing and leaves
    // TWMessage at MSG_NULL.
    TW_UINT16 message = MSG_DEVICEEVENT;
    EXPECT_EQ(DSM_Entry(&app, &unopened, DG_CONTROL, DAT_CUSTOMBASE, kMsgSendCallback, &message),
              TWRC_SUCCESS);
    message = MSG_XFERREADY;
    EXPECT_EQ(DSM_Entry(&app, &unopened, DG_CONTROL, DAT_CUSTOMBASE, kMsgSendCallback, &message),
              TWRC_SUCCESS);
    TW_EVENT event{nullptr, MSG_NULL};
    EXPECT_EQ(DSM_Entry(&app, &unopened, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event),
              TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
    event.TWMessage = MSG_NULL;
    EXPECT_NE(DSM_Entry(&app, &unopened, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event),
              TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    // And for no open source.
    TW_CALLBACK callback{};
    EXPECT_EQ(
        DSM_Entry(&stranger, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback),
        TWRC_FAILURE);
    EXPECT_EQ(host.ToManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &unopened), TWRC_SUCCESS);
}

TEST(SourceManager, AnEmptyFolderListsNoSource) {
    TempDir dir;
    ScopedEnv twain("FV_TWAIN_DIR", dir.path());
    TwainTestHost host;
    ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    TW_IDENTITY identity{};
    // An empty list is no error when walking it, so the answer is the end of the list; asking for
    // a default that does not exist is a failure.
    EXPECT_EQ(host.ToManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_ENDOFLIST);
    EXPECT_EQ(host.ToManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_FAILURE);
    EXPECT_EQ(host.ManagerCondition(), TWCC_NODS);
}

// A source whose manager sends no entry points reaches the manager loaded in the process.
TEST(SourceManager, IsReachedWithoutEntryPoints) {
    ASSERT_FALSE(fv::twain::HasEntryPoints());
    TW_STATUS status{};
    // A value the manager is not expected to return, so a changed field proves that the call
    // reached it and was answered.
    status.ConditionCode = 0xFFFF;
    EXPECT_EQ(fv::twain::DSM_Entry(nullptr, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status),
              TWRC_SUCCESS);
    EXPECT_NE(status.ConditionCode, 0xFFFF);
}
