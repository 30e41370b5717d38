// Descriptors, lists, Apple events, coercion and dispatch within one process.
#include "toolbox/AppleEvents.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Copies n raw bytes in the machine's own order, the form in which the descriptors are given
// numbers and return them in these tests.
std::vector<uint8_t> BytesOf(const void* p, size_t n) {
    return {static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n};
}

// T decides the width of the result: Of<int32_t>(1) gives four bytes and Of<int16_t>(-5) gives
// two. Callers name T outright because the size is part of what is compared.
template <typename T>
std::vector<uint8_t> Of(T v) {
    return BytesOf(&v, sizeof v);
}

std::vector<uint8_t> TextBytes(const std::string& s) {
    // The characters alone, without a terminating zero, so the size of a text descriptor equals
    // the length of its text.
    return BytesOf(s.data(), s.size());
}

// A descriptor disposed at the end of the scope.
struct Desc {
    // Starting as typeNull marks the descriptor as empty, so tests can check that a failed call
    // left nothing in it.
    AEDesc d{typeNull, nullptr};
    ~Desc() { AEDisposeDesc(&d); }
    AEDesc* operator&() { return &d; }
};

std::vector<uint8_t> DataOf(const AEDesc& d) {
    // The size is asked for first and the buffer made to fit, so the copy below takes the whole
    // data.
    std::vector<uint8_t> out(size_t(AEGetDescDataSize(&d)));
    EXPECT_EQ(AEGetDescData(&d, out.data(), Size(out.size())), noErr);
    return out;
}

// A high long of zero with kCurrentProcess in the low one means the calling process, without
// knowing its id. The caller owns the descriptor; the tests store it in a Desc, which disposes of
// it.
AEAddressDesc CurrentProcessAddress() {
    const ProcessSerialNumber self = {0, kCurrentProcess};
    AEAddressDesc address{typeNull, nullptr};
    EXPECT_EQ(AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &address), noErr);
    return address;
}

} // namespace

TEST(AppleEventDescriptors, Coercions) {
    // One row of the table. Rows that expect an error leave resultType at 0 and result empty,
    // because the loop doesn't compare them after a failure.
    struct Case {
        const char* name;
        DescType from;
        std::vector<uint8_t> data;
        DescType to;
        OSErr err;
        DescType resultType;
        std::vector<uint8_t> result;
    };
    // Far larger than a long, so reading it as a number must fail, while the wildcard must pass it
    // through byte for byte.
    const std::vector<uint8_t> record152(152, 0x5A);
    // The rows cover both sides of each rule. A long becomes a Boolean only when it is 0 or 1, so
    // 2 fails; 70000 is above 32767, the largest short; -1 has no unsigned value; and text must be
    // a number to its last character, so "4x" fails where "-42" works.
    const Case cases[] = {
        {"long 1 to bool", typeSInt32, Of<int32_t>(1), typeBoolean, noErr, typeBoolean, {1}},
        {"long 0 to bool", typeSInt32, Of<int32_t>(0), typeBoolean, noErr, typeBoolean, {0}},
        {"long 2 is no bool", typeSInt32, Of<int32_t>(2), typeBoolean, errAECoercionFail, 0, {}},
        {"bool to long", typeBoolean, {1}, typeSInt32, noErr, typeSInt32, Of<int32_t>(1)},
        {"true to bool", typeTrue, {}, typeBoolean, noErr, typeBoolean, {1}},
        {"short to long", typeSInt16, Of<int16_t>(-5), typeSInt32, noErr, typeSInt32,
         Of<int32_t>(-5)},
        {"long too big for short",
         typeSInt32,
         Of<int32_t>(70000),
         typeSInt16,
         errAECoercionFail,
         0,
         {}},
        {"negative long to unsigned",
         typeSInt32,
         Of<int32_t>(-1),
         typeUInt32,
         errAECoercionFail,
         0,
         {}},
        {"text to long", typeChar, TextBytes("-42"), typeSInt32, noErr, typeSInt32,
         Of<int32_t>(-42)},
        {"text that is no number", typeChar, TextBytes("4x"), typeSInt32, errAECoercionFail, 0, {}},
        {"long to text", typeSInt32, Of<int32_t>(2000), typeChar, noErr, typeChar,
         TextBytes("2000")},
        {"bool to text", typeBoolean, {0}, typeChar, noErr, typeChar, TextBytes("false")},
        {"a long of the wrong size", typeSInt32, record152, typeBoolean, errAECoercionFail, 0, {}},
        {"any type to the wildcard", typeSInt32, record152, typeWildCard, noErr, typeSInt32,
         record152},
        {"a type of its own to itself", 'Butt', {1, 2, 3}, 'Butt', noErr, 'Butt', {1, 2, 3}},
        {"no coercion between unrelated types",
         'Butt',
         {1, 2, 3},
         typeSInt32,
         errAECoercionFail,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desc from;
        ASSERT_EQ(AECreateDesc(c.from, c.data.data(), Size(c.data.size()), &from), noErr);
        Desc to;
        ASSERT_EQ(AECoerceDesc(&from.d, c.to, &to), c.err);
        if (c.err != noErr) {
            // A failed coercion must leave the result empty, so that nothing stale is read or
            // disposed of.
            EXPECT_EQ(to.d.descriptorType, typeNull);
            continue;
        }
        // With the wildcard as target the result keeps the type of its source, so this can differ
        // from the type asked for.
        EXPECT_EQ(to.d.descriptorType, c.resultType);
        EXPECT_EQ(DataOf(to.d), c.result);
    }
}

TEST(AppleEventDescriptors, ListsPutReplaceAndRead) {
    Desc list;
    // The false asks for a plain list, whose items go by position; the record further down passes
    // true and goes by keyword.
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    const int32_t a = 7, b = -3, c = 1;
    ASSERT_EQ(AEPutPtr(&list, 0, typeSInt32, &a, 4), noErr);  // appends
    ASSERT_EQ(AEPutPtr(&list, 2, typeSInt32, &b, 4), noErr);  // one past the end appends
    ASSERT_EQ(AEPutPtr(&list, 1, typeBoolean, &c, 1), noErr); // replaces the first
    // Two items are present, so index 3 would still append. Index 4 would leave a gap and is
    // refused, and the count below stays 2.
    EXPECT_EQ(AEPutPtr(&list, 4, typeSInt32, &a, 4), errAEIllegalIndex);
    long count = 0;
    ASSERT_EQ(AECountItems(&list.d, &count), noErr);
    EXPECT_EQ(count, 2);

    // The first item, a Boolean now, read as a long; the second cut to two bytes.
    AEKeyword key = 0;
    DescType type = 0;
    int32_t value = 0;
    Size actual = 0;
    // The type handed back is the one after the coercion, typeSInt32, although the item is stored
    // as a Boolean.
    ASSERT_EQ(AEGetNthPtr(&list.d, 1, typeSInt32, &key, &type, &value, 4, &actual), noErr);
    // Items of a plain list have no keyword, so typeWildCard is reported in its place.
    EXPECT_EQ(key, AEKeyword(typeWildCard));
    EXPECT_EQ(type, DescType(typeSInt32));
    EXPECT_EQ(value, 1);
    // The filler makes a write past the two bytes asked for visible in the third.
    uint8_t part[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(AEGetNthPtr(&list.d, 2, typeWildCard, nullptr, nullptr, part, 2, &actual), noErr);
    // The full size of the item is reported even though only two bytes were copied, which is how a
    // caller notices that its buffer was too small.
    EXPECT_EQ(actual, 4);
    EXPECT_EQ(std::memcmp(part, &b, 2), 0);
    EXPECT_EQ(part[2], 0xEE) << "nothing written past the buffer";
    // Positions count from 1. With two items, 0, 3 and -1 are all outside the list.
    for (long index : {0L, 3L, -1L})
        EXPECT_EQ(AEGetNthPtr(&list.d, index, typeWildCard, nullptr, nullptr, part, 4, &actual),
                  errAEIllegalIndex)
            << index;

    // A plain descriptor is no list; a record takes keyed items only.
    Desc plain;
    ASSERT_EQ(AECreateDesc(typeSInt32, &a, 4, &plain), noErr);
    EXPECT_EQ(AECountItems(&plain.d, &count), errAEWrongDataType);
    Desc record;
    ASSERT_EQ(AECreateList(nullptr, 0, true, &record), noErr);
    EXPECT_EQ(AEPutPtr(&record, 0, typeSInt32, &a, 4), errAEWrongDataType);
    ASSERT_EQ(AEPutKeyPtr(&record, 'numb', typeSInt32, &a, 4), noErr);
    ASSERT_EQ(AEGetKeyPtr(&record.d, 'numb', typeSInt32, nullptr, &value, 4, nullptr), noErr);
    EXPECT_EQ(value, 7);
    Desc notAList;
    // A list can't be made out of raw bytes, since four bytes have no list structure; AECreateList
    // is the way to make one.
    EXPECT_EQ(AECreateDesc(typeAEList, &a, 4, &notAList), errAEWrongDataType);
}

TEST(AppleEventDescriptors, AppleEventAttributesAndParameters) {
    Desc address;
    address.d = CurrentProcessAddress();
    Desc event;
    // The return id is left to the library here, and the check on keyReturnIDAttr below expects a
    // positive one.
    ASSERT_EQ(AECreateAppleEvent('CFV%', 'FVOp', &address.d, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event),
              noErr);
    EXPECT_EQ(event.d.descriptorType, DescType(typeAppleEvent));
    OSType code = 0;
    ASSERT_EQ(AEGetAttributePtr(&event.d, keyEventClassAttr, typeType, nullptr, &code, 4, nullptr),
              noErr);
    EXPECT_EQ(code, OSType('CFV%'));
    ASSERT_EQ(AEGetAttributePtr(&event.d, keyEventIDAttr, typeType, nullptr, &code, 4, nullptr),
              noErr);
    EXPECT_EQ(code, OSType('FVOp'));
    AEReturnID returnID = 0;
    // A return id is a 16-bit value, hence typeSInt16 and a size of 2.
    ASSERT_EQ(
        AEGetAttributePtr(&event.d, keyReturnIDAttr, typeSInt16, nullptr, &returnID, 2, nullptr),
        noErr);
    EXPECT_GT(returnID, 0) << "a generated return id";

    const Boolean flag = true;
    ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeBoolean, &flag, 1), noErr);
    Boolean out = false;
    DescType actualType = 0;
    ASSERT_EQ(AEGetParamPtr(&event.d, keyDirectObject, typeBoolean, &actualType, &out, 1, nullptr),
              noErr);
    EXPECT_TRUE(out);
    EXPECT_EQ(AEGetParamPtr(&event.d, 'none', typeBoolean, nullptr, &out, 1, nullptr),
              errAEDescNotFound);

    // A duplicate owns its own data.
    Desc copy;
    ASSERT_EQ(AEDuplicateDesc(&event.d, &copy), noErr);
    // The original goes first, so the read that follows can only succeed from the copy's own data.
    AEDisposeDesc(&event);
    EXPECT_EQ(event.d.descriptorType, typeNull);
    // Reset, because the earlier read left it true and a failed read could otherwise pass
    // unnoticed.
    out = false;
    ASSERT_EQ(AEGetParamPtr(&copy.d, keyDirectObject, typeBoolean, nullptr, &out, 1, nullptr),
              noErr);
    EXPECT_TRUE(out);

    // Only a process serial number addresses an event.
    Desc wrong;
    const int32_t pid = 1;
    // Making the descriptor succeeds, as the type is just a label at this stage. The refusal comes
    // when it is used as an event's address.
    ASSERT_EQ(AECreateDesc('kpid', &pid, 4, &wrong), noErr);
    Desc refused;
    EXPECT_EQ(AECreateAppleEvent('CFV%', 'FVOp', &wrong.d, kAutoGenerateReturnID, kAnyTransactionID,
                                 &refused),
              errAEUnknownAddressType);
}

// The monitor's launch parameters: an open-application event whose direct object is a list of
// one 'long' descriptor holding a 152-byte record, coerced to 'appa' and read back.
TEST(AppleEventDescriptors, LaunchParametersCarryTheEvent) {
    // Multiplying by 7 gives 152 different byte values, because 7 shares no factor with 256: index
    // 36 gives 252 and index 37 wraps to 3. A shifted, repeated or cut copy would therefore not
    // compare equal.
    std::vector<uint8_t> record(152);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7);
    Desc address;
    address.d = CurrentProcessAddress();
    Desc event;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenApplication, &address.d,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    Desc list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    // Putting an item doesn't check its size against its type, so 152 bytes may be labelled as a
    // long. Only a coercion looks at the size.
    ASSERT_EQ(AEPutPtr(&list, 0, typeSInt32, record.data(), 152), noErr);
    // The list is added to the event by copying its descriptor's data, so it keeps its nesting:
    // event, direct object, list, record.
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &list.d), noErr);

    Desc launch;
    ASSERT_EQ(AECoerceDesc(&event.d, typeAppParameters, &launch), noErr);
    EXPECT_EQ(launch.d.descriptorType, DescType(typeAppParameters));
    // The flat form holds the record plus what is needed to rebuild the event around it, so it
    // must be larger than the record alone.
    EXPECT_GT(AEGetDescDataSize(&launch.d), 152);

    Desc back;
    ASSERT_EQ(AECoerceDesc(&launch.d, typeAppleEvent, &back), noErr);
    OSType id = 0;
    ASSERT_EQ(AEGetAttributePtr(&back.d, keyEventIDAttr, typeType, nullptr, &id, 4, nullptr),
              noErr);
    EXPECT_EQ(id, OSType(kAEOpenApplication));
    Desc items;
    ASSERT_EQ(AEGetParamDesc(&back.d, keyDirectObject, typeAEList, &items), noErr);
    // Eight bytes longer than the record, so an actual size of 152 is the item's own size and not
    // the limit of the buffer.
    std::vector<uint8_t> got(160);
    Size actual = 0;
    DescType type = 0;
    // Read with the wildcard because asking for typeSInt32 would start from a 152-byte long, which
    // the coercion table shows failing for its wrong size.
    ASSERT_EQ(AEGetNthPtr(&items.d, 1, typeWildCard, nullptr, &type, got.data(), Size(got.size()),
                          &actual),
              noErr);
    EXPECT_EQ(type, DescType(typeSInt32));
    ASSERT_EQ(actual, 152);
    got.resize(152);
    EXPECT_EQ(got, record);

    // Launch parameters that are damaged are no event.
    Desc damaged;
    std::vector<uint8_t> bytes = DataOf(launch.d);
    // One byte short is enough. The descriptor can still be created from the cut data, and the
    // damage shows only when it is turned back into an event.
    bytes.pop_back();
    ASSERT_EQ(AECreateDesc(typeAppParameters, bytes.data(), Size(bytes.size()), &damaged), noErr);
    Desc none;
    EXPECT_EQ(AECoerceDesc(&damaged.d, typeAppleEvent, &none), errAECoercionFail);
}

namespace {

// What a handler saw, passed to it as the refcon. The object lives in the test, so it can be
// checked once the send has returned.
struct SeenHandlers {
    int calls = 0;
    OSType id = 0;
    int32_t number = 0;
};

OSErr AnswerOpen(const AppleEvent* event, AppleEvent* reply, SRefCon refcon) {
    auto* seen = static_cast<SeenHandlers*>(refcon);
    ++seen->calls;
    // Stored as read and left unchecked: if the attribute or number is missing, the zeros remain
    // and the test's comparisons fail.
    AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &seen->id, 4, nullptr);
    AEGetParamPtr(event, 'numb', typeSInt32, nullptr, &seen->number, 4, nullptr);
    // Only 42 gives true, so a true answer shows that the number arrived unchanged.
    const Boolean released = seen->number == 42;
    return AEPutParamPtr(reply, keyDirectObject, typeBoolean, &released, 1);
}

OSErr Refuse(const AppleEvent*, AppleEvent*, SRefCon refcon) {
    ++static_cast<SeenHandlers*>(refcon)->calls;
    // A value that no other check here expects, so finding it in the reply shows that it came from
    // this handler.
    return -4321;
}

class AppleEventDispatch : public ::testing::Test {
protected:
    // The handlers' refcons point to locals of the test that has just ended, so they must be gone
    // before another event is dispatched. A null handler removes whichever one is installed, and
    // the result is ignored because a test may have removed its own already.
    void TearDown() override {
        AERemoveEventHandler('CFV%', 'FVOp', nullptr, false);
        AERemoveEventHandler('CFV%', typeWildCard, nullptr, false);
        fv::appleevents::CloseEventChannel();
    }

    fv::test::TempDir runtime_;
    // Needs runtime_ to be constructed first, so the two members must keep this order.
    fv::test::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};

    // Sends an event to the current process with a number parameter and waits for the reply.
    OSErr Send(AEEventID id, int32_t number, Desc& reply) {
        Desc address;
        address.d = CurrentProcessAddress();
        Desc event;
        EXPECT_EQ(AECreateAppleEvent('CFV%', id, &address.d, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event),
                  noErr);
        EXPECT_EQ(AEPutParamPtr(&event, 'numb', typeSInt32, &number, 4), noErr);
        // Returns only the result of the send. An error from the handler is found in the reply,
        // through ErrorNumber. The timeout of 3000 ticks is 50 seconds.
        return AESend(&event.d, &reply, kAEWaitReply, kAENormalPriority, 3000, nullptr, nullptr);
    }
};

SInt32 ErrorNumber(const AEDesc& reply) {
    SInt32 number = 0;
    // Most replies carry no error number, and its absence is read as 0, the value of noErr.
    if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &number, 4, nullptr) != noErr)
        return 0;
    return number;
}

} // namespace

TEST_F(AppleEventDispatch, EventsToTheCurrentProcessReachTheirHandler) {
    SeenHandlers open, others;
    ASSERT_EQ(AEInstallEventHandler('CFV%', 'FVOp', AnswerOpen, &open, false), noErr);
    // Both handlers fit 'FVOp', and the exact one must win. The later check that others.calls is 1
    // would see 2 if the wildcard had been called for it as well.
    ASSERT_EQ(AEInstallEventHandler('CFV%', typeWildCard, Refuse, &others, false), noErr);

    Desc reply;
    ASSERT_EQ(Send('FVOp', 42, reply), noErr);
    EXPECT_EQ(open.calls, 1);
    EXPECT_EQ(open.id, OSType('FVOp'));
    Boolean released = false;
    ASSERT_EQ(AEGetParamPtr(&reply.d, keyDirectObject, typeBoolean, nullptr, &released, 1, nullptr),
              noErr);
    EXPECT_TRUE(released);
    OSType replyID = 0;
    AEGetAttributePtr(&reply.d, keyEventIDAttr, typeType, nullptr, &replyID, 4, nullptr);
    // A reply is an Apple event in its own right, with kAEAnswer as its id and not the id of the
    // request.
    EXPECT_EQ(replyID, OSType(kAEAnswer));

    // Another id of the class reaches the wildcard handler; its error is the reply's.
    Desc refused;
    // The send counts as successful although the handler refuses the event, because a reply did
    // come back.
    ASSERT_EQ(Send('FVCl', 0, refused), noErr);
    EXPECT_EQ(others.calls, 1);
    EXPECT_EQ(ErrorNumber(refused.d), -4321);

    // With no handler for the class the event is not handled.
    ASSERT_EQ(AERemoveEventHandler('CFV%', typeWildCard, Refuse, false), noErr);
    Desc unhandled;
    ASSERT_EQ(Send('FVCl', 0, unhandled), noErr);
    EXPECT_EQ(ErrorNumber(unhandled.d), errAEEventNotHandled);
    // Still 1 from the earlier event, so the removed handler was not called again.
    EXPECT_EQ(others.calls, 1);
    // Removing the same handler a second time reports that there is none, which confirms that the
    // first removal took effect.
    EXPECT_EQ(AERemoveEventHandler('CFV%', typeWildCard, Refuse, false), errAEHandlerNotFound);
}

TEST_F(AppleEventDispatch, BadSendArguments) {
    Desc address;
    address.d = CurrentProcessAddress();
    Desc event;
    ASSERT_EQ(AECreateAppleEvent('CFV%', 'FVOp', &address.d, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event),
              noErr);
    Desc reply;
    // Waiting for a reply without a place to put it is an error in the arguments.
    EXPECT_EQ(AESend(&event.d, nullptr, kAEWaitReply, kAENormalPriority, 60, nullptr, nullptr),
              paramErr);
    // A queued reply is not a mode this AESend supports, so it is refused even though the event
    // and the reply descriptor are fine.
    EXPECT_EQ(AESend(&event.d, &reply, kAEQueueReply, kAENormalPriority, 60, nullptr, nullptr),
              errAEUnknownSendMode);
    Desc notAnEvent;
    const int32_t v = 1;
    // A valid descriptor of another type, so the error below comes from its not being an Apple
    // event.
    ASSERT_EQ(AECreateDesc(typeSInt32, &v, 4, &notAnEvent), noErr);
    EXPECT_EQ(AESend(&notAnEvent.d, &reply, kAEWaitReply, kAENormalPriority, 60, nullptr, nullptr),
              errAENotAppleEvent);
}
