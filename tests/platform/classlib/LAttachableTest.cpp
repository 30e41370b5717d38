/*
 * Tests how a host runs its attachments and who deletes them. Each Probe writes its name and the
 * message number to a shared trace, so the order of calls can be read as one string. The flags
 * passed to a Probe decide which messages reach it and whether the host carries on afterwards.
 */
#include "classlib/LAttachable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The Boolean is passed to LAttachment: true lets the host continue, false ends the run there and
// makes ExecuteAttachments return false. `deleted` is set by the destructor, so it must outlive
// the Probe.
struct Probe : LAttachment {
    std::string name;
    std::string* trace;
    bool* deleted;
    Probe(std::string n, std::string* t, MessageT m, Boolean host, bool* d = nullptr)
        : LAttachment(m, host), name(std::move(n)), trace(t), deleted(d) {}
    ~Probe() override {
        if (deleted)
            *deleted = true;
    }
    void ExecuteSelf(MessageT message, void*) override {
        *trace += name + std::to_string(message);
    }
};

TEST(LAttachable, AttachmentsAnswerInOrderUntilOneTakesOver) {
    std::string trace;
    LAttachable host;
    // With nobody to object, the host is told to carry on.
    EXPECT_TRUE(host.ExecuteAttachments(810, nullptr));

    auto* any = new Probe("any", &trace, msg_AnyMessage, true);
    auto* only = new Probe("only", &trace, 810, false);
    auto* last = new Probe("last", &trace, msg_AnyMessage, true);
    host.AddAttachment(only);
    host.AddAttachment(last);
    host.AddAttachment(any, only); // in front of `only`

    // `only` answers to 810 alone, so 900 passes it by and the result stays true.
    EXPECT_TRUE(host.ExecuteAttachments(900, nullptr));
    EXPECT_EQ(trace, "any900last900");
    trace.clear();
    EXPECT_FALSE(host.ExecuteAttachments(810, nullptr));
    EXPECT_EQ(trace, "any810only810"); // `only` did the work: `last` is not asked
}

TEST(LAttachable, OwnedAttachmentsGoWithTheHost) {
    std::string trace;
    bool ownedGone = false, borrowedGone = false, selfGone = false;
    // Declared before the host's block so that it outlives the host. It lives on the stack, so it
    // is added with `false` for ownership; a host that deleted it would corrupt memory.
    Probe borrowed("b", &trace, msg_AnyMessage, true, &borrowedGone);
    {
        LAttachable host;
        host.AddAttachment(new Probe("o", &trace, msg_AnyMessage, true, &ownedGone));
        host.AddAttachment(&borrowed, nullptr, false);
        auto* leaving = new Probe("s", &trace, msg_AnyMessage, true, &selfGone);
        host.AddAttachment(leaving);
        // Must unlink itself first, or the host would later delete it a second time. The count of
        // 2 is the owned and the borrowed probe.
        delete leaving; // leaves its host on the way
        EXPECT_EQ(host.GetAttachments().GetCount(), 2u);
        EXPECT_EQ(borrowed.GetOwnerHost(), nullptr);
    }
    EXPECT_TRUE(ownedGone);
    EXPECT_TRUE(selfGone);
    EXPECT_FALSE(borrowedGone);
}

} // namespace
