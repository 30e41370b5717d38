/*
 * Tests message delivery from a broadcaster to its listeners and the links between them. Each Ear
 * logs what it hears and can run a callback in the middle of a broadcast, which lets a listener
 * disappear while the message is still going round. Links are held on both sides, so whichever
 * object dies first must remove itself from the other.
 */
#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Ear : LListener {
    std::string name;
    std::string* trace;
    std::function<void()> onMessage;
    Ear(std::string n, std::string* t) : name(std::move(n)), trace(t) {}
    void ListenToMessage(MessageT message, void*) override {
        *trace += name + std::to_string(message);
        if (onMessage)
            onMessage();
    }
};

TEST(LBroadcaster, ListenersHearInOrderWhileSwitchedOn) {
    std::string trace;
    LBroadcaster radio;
    Ear a("a", &trace), b("b", &trace);
    auto* c = new Ear("c", &trace);
    radio.AddListener(&a);
    radio.AddListener(&b);
    radio.AddListener(c);
    radio.AddListener(&a); // once only
    // `c` is next in line after `b` when `a` deletes it, so the broadcast must not rely on a list
    // taken at the start.
    a.onMessage = [&] { delete c; };
    radio.BroadcastMessage(7);
    EXPECT_EQ(trace, "a7b7");

    trace.clear();
    // Cleared because a second run would delete `c` again.
    a.onMessage = nullptr;
    b.StopListening();
    radio.BroadcastMessage(8);
    radio.StopBroadcasting();
    radio.BroadcastMessage(9);
    EXPECT_EQ(trace, "a8");
}

TEST(LBroadcaster, LinksAreUndoneFromEitherSide) {
    std::string trace;
    Ear ear("e", &trace);
    {
        LBroadcaster radio;
        radio.AddListener(&ear);
        EXPECT_TRUE(ear.HasBroadcaster(&radio));
    }
    EXPECT_EQ(ear.HasBroadcaster(nullptr), false);
    // Now the listener dies first; a link left behind would make the broadcast call a destroyed
    // object.
    LBroadcaster radio;
    {
        Ear gone("g", &trace);
        radio.AddListener(&gone);
    }
    radio.BroadcastMessage(1);
    EXPECT_EQ(trace, "");
}

} // namespace
