/*
 * Tests the command chain, in which each commander has a superior and one of them is the target.
 * Commands and keys start at a given node and climb until one handles them, while duty spreads
 * from the target up to the top. Node logs each call by name, so the traces show both who was
 * asked and in what order. The target is shared by the whole program, so tests that set it reset
 * it to null at the end.
 */
#include "classlib/LCommander.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Handles one command and the key matching the first letter of its name. The rest goes to
// LCommander, which passes it up, so dropping those base calls would cut the chain.
struct Node : LCommander {
    std::string name;
    std::string* trace;
    CommandT obeys;
    bool refuseToLeave = false;
    bool* deleted = nullptr;
    Node(std::string n, std::string* t, LCommander* super, CommandT cmd)
        : LCommander(super), name(std::move(n)), trace(t), obeys(cmd) {}
    ~Node() override {
        if (deleted)
            *deleted = true;
    }
    Boolean ObeyCommand(CommandT command, void* param) override {
        *trace += name;
        if (command == obeys)
            return true;
        return LCommander::ObeyCommand(command, param);
    }
    Boolean HandleKeyPress(const EventRecord& key) override {
        *trace += name + "k";
        if ((key.message & charCodeMask) == UInt32(name[0]))
            return true;
        return LCommander::HandleKeyPress(key);
    }
    Boolean AllowDontBeTarget(LCommander*) override { return !refuseToLeave; }
    void BeTarget() override { *trace += "+" + name; }
    void DontBeTarget() override { *trace += "-" + name; }
};

// Passes false for the host flag, so once it has run for 'Scan' its host does not process the
// command itself.
struct Taker : LAttachment {
    Taker() : LAttachment('Scan', false) {}
};

TEST(LCommander, TargetChainDutyAndRestore) {
    std::string trace;
    // Superiors are declared before their subs so that the subs are destroyed first. A commander
    // deletes the subs it still has, which must not happen to nodes on the stack.
    Node top("t", &trace, nullptr, 'Quit');
    LCommander::SetTopCommander(&top);
    Node window("w", &trace, &top, 'Clos');
    Node field("f", &trace, &window, 'Copy');
    Node other("o", &trace, &top, 0);

    EXPECT_TRUE(LCommander::SwitchTarget(&field));
    EXPECT_TRUE(field.IsOnDuty() && window.IsOnDuty() && top.IsOnDuty());
    EXPECT_FALSE(other.IsOnDuty());

    EXPECT_TRUE(LCommander::SwitchTarget(&other));
    // The old target leaves before the new one takes over. `window` leaves no mark, since these
    // calls go to targets and not to everyone on the chain.
    EXPECT_EQ(trace, "+f-f+o");
    // Latent marks the branch that was last active, while `top` stays on duty because it is also
    // above `other`.
    EXPECT_EQ(field.GetOnDuty(), triState_Latent);
    EXPECT_EQ(window.GetOnDuty(), triState_Latent);
    EXPECT_TRUE(top.IsOnDuty());

    LCommander::SwitchTarget(nullptr);
    EXPECT_EQ(LCommander::GetTarget(), nullptr);
    // Builds the path by hand; RestoreTarget then follows the latent subs from `top` through
    // `window` to `field`.
    window.SetLatentSub(&field);
    top.SetLatentSub(&window);
    top.RestoreTarget();
    EXPECT_EQ(LCommander::GetTarget(), &field);

    trace.clear();
    // A refusal stops the switch before either node is told, hence the empty trace.
    field.refuseToLeave = true;
    EXPECT_FALSE(LCommander::SwitchTarget(&other));
    EXPECT_EQ(LCommander::GetTarget(), &field);
    EXPECT_EQ(trace, "");
    field.refuseToLeave = false;
    LCommander::SwitchTarget(nullptr);
}

TEST(LCommander, CommandsAndKeysClimbTheChain) {
    std::string trace;
    Node top("t", &trace, nullptr, 'Quit');
    Node window("w", &trace, &top, 'Clos');
    Node field("f", &trace, &window, 'Copy');

    EXPECT_TRUE(field.ProcessCommand('Clos'));
    EXPECT_EQ(trace, "fw");
    trace.clear();
    EXPECT_FALSE(field.ProcessCommand('Nope'));
    EXPECT_EQ(trace, "fwt");

    trace.clear();
    window.AddAttachment(new Taker);
    // The trace holds just "f": `field` is asked and passes the command up, and the attachment
    // acts before the window's ObeyCommand can log.
    EXPECT_TRUE(field.ProcessCommand('Scan')); // the window's attachment takes it over
    EXPECT_EQ(trace, "f");

    trace.clear();
    EventRecord key{};
    key.what = keyDown;
    // The character code sits in the low bits of the message. Neither "f" nor "w" matches 't', so
    // the key climbs to `top`.
    key.message = 't';
    EXPECT_TRUE(field.ProcessKeyPress(key));
    EXPECT_EQ(trace, "fkwktk");
}

TEST(LCommander, DeletingACommanderMovesTheTargetUpAndDeletesItsSubs) {
    std::string trace;
    Node top("t", &trace, nullptr, 0);
    auto* window = new Node("w", &trace, &top, 0);
    auto* field = new Node("f", &trace, window, 0);
    bool fieldGone = false;
    // `field` dangles once the window is deleted, so its fate is read from this flag instead.
    field->deleted = &fieldGone;
    LCommander::SwitchTarget(field);
    delete window;
    EXPECT_TRUE(fieldGone);
    // The target must move to a living superior, or the next command would go to freed memory.
    EXPECT_EQ(LCommander::GetTarget(), &top);
    EXPECT_TRUE(top.IsOnDuty());
    EXPECT_EQ(top.GetSubCommanders().GetCount(), 0u);
    EXPECT_EQ(top.GetLatentSub(), nullptr);
    LCommander::SwitchTarget(nullptr);
}

} // namespace
