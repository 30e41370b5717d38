// The flat form of descriptors and the channel's messages, read back and refused when damaged.
#include "toolbox/AEWire.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace fv::appleevents;

namespace {

// Writes the most significant byte first, so 0x00000102 goes out as 00 00 01 02. A four-character
// constant such as 'list' comes out as its letters in reading order.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    // The shift has to be signed: the loop ends when it reaches -8, which an unsigned counter
    // would never show.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// A flat descriptor written by hand: type, size, payload.
std::vector<uint8_t> Flat(uint32_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    Put32(out, type);
    // The size counts the payload alone, not the eight bytes of type and size before it. A 'long'
    // holding four bytes is therefore 12 bytes long and says 4.
    Put32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Used for the bare numbers between descriptors: counts and keywords, which carry no type or size
// of their own.
std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> out;
    Put32(out, v);
    return out;
}

// An Apple event with a class and id attribute and the given parameters (already flat).
std::vector<uint8_t> FlatEvent(uint32_t paramCount, const std::vector<uint8_t>& params) {
    // The payload is the attribute count 2, two keyword and descriptor pairs, then the parameter
    // count and the parameters. The count is written as given and not derived from the bytes, so
    // that a test can make the two disagree.
    return Flat('aevt', Cat({U32(2), U32('evcl'), Flat('type', {'C', 'F', 'V', '%'}), U32('evid'),
                             Flat('type', {'F', 'V', 'O', 'p'}), U32(paramCount), params}));
}

std::vector<uint8_t> Message(uint16_t kind, const std::vector<uint8_t>& body,
                             uint32_t magic = 'FVAE', uint16_t version = 1) {
    // The header takes 12 bytes: magic 4, version 2, kind 2, body size 4. The size is that of the
    // real body, so a message with a false size has to be put together by hand.
    std::vector<uint8_t> out;
    Put32(out, magic);
    out.push_back(uint8_t(version >> 8));
    out.push_back(uint8_t(version));
    out.push_back(uint8_t(kind >> 8));
    out.push_back(uint8_t(kind));
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

TEST(AppleEventWire, HandWrittenMessageReadsByteByByte) {
    // List items follow the count without keywords, unlike the parameters of an event.
    const std::vector<uint8_t> list =
        Flat('list', Cat({U32(2), Flat('long', {0, 0, 0, 7}), Flat('bool', {1})}));
    const std::vector<uint8_t> bytes =
        Message(2, FlatEvent(2, Cat({U32('----'), list, U32('name'), Flat('TEXT', {'Q'})})));
    MessageReader reader;
    // Stops one byte short of the end. Feeding single bytes puts a break at each position, inside
    // the header as well as the body, and none may be taken for a whole message or for damage.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        ASSERT_EQ(reader.Feed({&bytes[i], 1}), MessageReader::State::Incomplete) << i;
    // The last byte arrives together with a stray one. The message must still be complete, and the
    // stray byte must not become part of it.
    const uint8_t extra[] = {bytes.back(), 0xFF};
    ASSERT_EQ(reader.Feed(extra), MessageReader::State::Complete);

    MessageKind kind{};
    AEValue event;
    ASSERT_EQ(reader.Decode(kind, event), noErr);
    EXPECT_EQ(kind, MessageKind::EventWantingReply);
    // The event carries two attributes and two parameters, but the items hold just the parameters.
    ASSERT_EQ(event.items.size(), 2u);
    const AEItem* direct = FindKey(event.items, '----');
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->value.type, DescType('list'));
    ASSERT_EQ(direct->value.items.size(), 2u);
    EXPECT_EQ(direct->value.items[0].value.bytes, (std::vector<uint8_t>{0, 0, 0, 7}));
    EXPECT_EQ(direct->value.items[1].value.type, DescType('bool'));

    // Written again, the event has the same flat form.
    EXPECT_EQ(EncodeMessage(MessageKind::EventWantingReply, event), bytes);
}

TEST(AppleEventWire, DamagedMessagesAreRefused) {
    const std::vector<uint8_t> param = Cat({U32('----'), Flat('bool', {1})});
    std::vector<uint8_t> deep = Flat('long', {0, 0, 0, 1});
    // Each turn wraps the previous value in a list of one item, which ends one list beyond
    // kMaxNesting.
    for (int i = 0; i < kMaxNesting + 1; ++i)
        deep = Flat('list', Cat({U32(1), deep}));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // What Feed answers. Damage in the header, or a body of 3 bytes that cannot hold a
        // descriptor, stops the reader; faults inside the body leave it Complete and come out in
        // Decode.
        MessageReader::State state;
    };
    // The message over the limit ends after its header, so it must be refused on the stated size
    // alone, without waiting for a body.
    const Case cases[] = {
        {"wrong magic", Message(2, FlatEvent(1, param), 'FVAX'), MessageReader::State::Damaged},
        {"unknown version", Message(2, FlatEvent(1, param), 'FVAE', 2),
         MessageReader::State::Damaged},
        {"unknown kind", Message(9, FlatEvent(1, param)), MessageReader::State::Damaged},
        {"body over the limit", Cat({U32('FVAE'), {0, 1, 0, 2}, U32(kMaxMessageBody + 1)}),
         MessageReader::State::Damaged},
        {"body too short for a descriptor", Message(2, {0, 0, 0}), MessageReader::State::Damaged},
        {"body is no Apple event", Message(2, Flat('long', {0, 0, 0, 1})),
         MessageReader::State::Complete},
        {"descriptor larger than the body",
         Message(2, Cat({U32('aevt'), U32(1000), U32(0), U32(0)})), MessageReader::State::Complete},
        {"more parameters than bytes", Message(2, FlatEvent(0x10000000, param)),
         MessageReader::State::Complete},
        {"one parameter too few", Message(2, FlatEvent(2, param)), MessageReader::State::Complete},
        {"bytes left inside the event", Message(2, FlatEvent(0, param)),
         MessageReader::State::Complete},
        {"keyword given twice", Message(2, FlatEvent(2, Cat({param, param}))),
         MessageReader::State::Complete},
        {"nested too deeply", Message(2, FlatEvent(1, Cat({U32('----'), deep}))),
         MessageReader::State::Complete},
        {"list count beyond its bytes",
         Message(2, FlatEvent(1, Cat({U32('----'), Flat('list', U32(3))}))),
         MessageReader::State::Complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageReader reader;
        EXPECT_EQ(reader.Feed(c.bytes), c.state);
        MessageKind kind{};
        AEValue event;
        // Decode is called in both states: after a damaged feed it must give the error too, not an
        // event.
        EXPECT_EQ(reader.Decode(kind, event), errAECorruptData);
    }
}

TEST(AppleEventWire, FlatDescriptorsAreReadWhole) {
    AEDesc desc{typeNull, nullptr};
    const std::vector<uint8_t> list = Flat('list', Cat({U32(1), Flat('long', {0, 0, 0, 7})}));
    ASSERT_EQ(UnflattenDesc(list, &desc), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(&desc, &count), noErr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(FlattenDesc(desc), list);
    // Released here because the same descriptor is handed to the refused calls below.
    AEDisposeDesc(&desc);

    // A descriptor must fill its bytes exactly: one too many is refused just as one too few is.
    std::vector<uint8_t> trailing = list;
    trailing.push_back(0);
    EXPECT_EQ(UnflattenDesc(trailing, &desc), errAECorruptData);
    EXPECT_EQ(UnflattenDesc({list.data(), list.size() - 1}, &desc), errAECorruptData);
    // After a refusal the descriptor is null, so there is nothing left to dispose of.
    EXPECT_EQ(desc.descriptorType, typeNull);
}
