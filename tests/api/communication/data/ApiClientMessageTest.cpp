/*
 * Checks ApiClientMessage's wire format against payloads built byte by byte with Bytes. A payload
 * is a 36-byte header block (ParamSize, two fields written as 1, the message id, command id,
 * property, subject and a trailing zero) followed by the parameter block. A read must consume
 * exactly the header plus ParamSize; it returns the bytes used, or 0 on failure, and leaves an
 * empty map when the block cannot be read. PacketSize is ParamSize plus 44 on a message that was
 * written, and the payload length on one that was read.
 */
#include "api/communication/data/ApiClientMessage.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace velmora;
using velmora::communication::data::ApiClientHeader;
using velmora::communication::data::ApiClientMessage;
using velmora::test::Bytes;

namespace {

// The parameter block of the request that gets a cluster's gain: "UID" = 17.
Bytes uidBlock()
{
    // Count 1, "UID" with its terminator, code 4, value 17: 8 + 4 + 8 + 8 = 28 bytes.
    return Bytes().i64(1).text("UID").i64(4).u64(17);
}

std::vector<std::uint8_t> serialize(const ApiClientMessage& message)
{
    juce::MemoryOutputStream stream(256);
    message.serialize(stream);
    return test::bytesOf(stream);
}

std::uint64_t read(ApiClientMessage& message, const std::vector<std::uint8_t>& payload)
{
    juce::MemoryInputStream stream(payload.data(), payload.size(), false);
    // The payload length is passed as the size, which the reader requires to match exactly.
    return message.unserialize(stream, static_cast<unsigned long>(payload.size()));
}

std::vector<std::uint8_t> prefix(const Bytes& bytes, std::size_t n)
{
    return std::vector<std::uint8_t>(bytes.bytes().begin(), bytes.bytes().begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace

TEST(ApiClientMessage, RequestWithOneUidIsASeventyTwoByteFrame)
{
    ApiClientMessage message;
    auto header = message.getHeader();
    header->setMessageId(42);
    header->setCommandId(1);
    header->setCommandProperty(20);
    header->setCommandSubject(5);
    message.getParams()->add("UID", std::uint64_t(17));

    const auto payload = serialize(message);
    // 36 header bytes plus the 28-byte block make a 64-byte payload.
    const Bytes expected = Bytes().u32(28).u32(1).u32(1).u64(42).u32(1).u32(20).u32(5).u32(0).append(uidBlock());
    EXPECT_EQ(payload, expected.bytes());
    // The frame head (magic and length) that carries it makes 8 + 64 bytes.
    EXPECT_EQ(8 + payload.size(), 72u);
    EXPECT_EQ(header->getParamSize(), 28u);
    // 28 + 44 = 72, the full frame: 44 is the 36 header bytes plus the 8-byte frame head.
    EXPECT_EQ(header->getPacketSize(), 28u + 44);
}

TEST(ApiClientMessage, ReadsTheRequestFrameItWrote)
{
    ApiClientMessage message;
    const Bytes payload = uidBlock().payload(42, 1, 20, 5);
    ASSERT_EQ(read(message, payload.bytes()), 64u);
    auto header = message.getHeader();
    EXPECT_EQ(header->getSignature(), ApiClientHeader::magic);
    // Here the reader stores 64, whereas the written message showed 72.
    EXPECT_EQ(header->getPacketSize(), 64u) << "the payload length on a message that was read";
    EXPECT_EQ(header->getParamSize(), 28u);
    EXPECT_EQ(header->getMessageVersion(), 1u);
    EXPECT_EQ(header->getApiVersion(), 1u);
    EXPECT_EQ(header->getMessageId(), 42u);
    EXPECT_EQ(header->getCommandId(), 1u);
    EXPECT_EQ(header->getCommandProperty(), 20u);
    EXPECT_EQ(header->getCommandSubject(), 5u);
    std::uint64_t uid = 0;
    // The lower-case key finds "UID".
    EXPECT_TRUE(message.getParams()->getValue("uid", uid));
    EXPECT_EQ(uid, 17u);
}

TEST(ApiClientMessage, RequestWithoutParametersIsThirtySixBytes)
{
    // With ParamSize 0 the payload is the header alone, and reading it still yields an empty map.
    const Bytes payload = Bytes().payload();
    ASSERT_EQ(payload.size(), 36u);
    ApiClientMessage request;
    EXPECT_EQ(read(request, payload.bytes()), 36u);
    EXPECT_TRUE(test::isEmpty(*request.getParams()));
}

TEST(ApiClientMessage, PayloadMustBeExactlyHeaderPlusParamSize)
{
    const Bytes exact = uidBlock().payload();
    Bytes longer = uidBlock().payload();
    // One byte more or one byte less than header plus ParamSize makes the read return 0.
    longer.byte(0);
    Bytes shorter = uidBlock().payload();
    shorter.cut(1);
    ApiClientMessage message;
    EXPECT_EQ(read(message, longer.bytes()), 0u);
    EXPECT_EQ(read(message, shorter.bytes()), 0u);
    EXPECT_EQ(read(message, exact.bytes()), 64u);
}

TEST(ApiClientMessage, ParamSizeCoveringBytesAfterTheLastEntryIsAccepted)
{
    Bytes block = uidBlock();
    // Three trailing bytes raise ParamSize to 31. The read accepts them but returns 36 + 28 = 64.
    block.raw("pad");
    ApiClientMessage message;
    EXPECT_EQ(read(message, block.payload().bytes()), 36u + 28) << "the padding is not counted";
    EXPECT_TRUE(message.getParams()->contains({ "UID" }));
}

TEST(ApiClientMessage, HeaderReaderNeedsThirtyThreeBytes)
{
    const Bytes full = Bytes().payload(7);
    for (std::size_t length = 0; length <= 36; ++length)
    {
        ApiClientHeader header;
        header.setMessageId(99);
        const auto bytes = prefix(full, length);
        juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
        // The header alone reads from 33 of its 36 bytes, but a message with ParamSize 0 needs all
        // 36.
        const std::uint64_t expected = length >= 33 ? 36 : 0;
        EXPECT_EQ(header.unserialize(stream, ApiClientHeader::recordSize), expected) << length << " bytes";
        EXPECT_EQ(header.getMessageId(), expected == 0 ? 99u : 7u) << "a failed read leaves the header unchanged";

        ApiClientMessage message;
        EXPECT_EQ(read(message, bytes), length == 36 ? 36u : 0u) << length << " bytes";
    }
}

TEST(ApiClientMessage, UnreadableParameterBlockFailsTheMessage)
{
    // An entry whose code 23 is followed by no value bytes. LogCapture collects the codec's log
    // lines during the read.
    const Bytes block = Bytes().i64(1).text("X").i64(23);
    ApiClientMessage message;
    test::LogCapture log;
    EXPECT_EQ(read(message, block.payload().bytes()), 0u);
    EXPECT_TRUE(test::isEmpty(*message.getParams()));
}

TEST(ApiClientMessage, ReplyPacketSizeIsParamSizePlusFortyFourAndReadBackIsPayloadLength)
{
    ApiClientMessage reply;
    reply.getHeader()->setResultCode(ResultCodes::Ok);
    reply.getParams()->add("Names", std::vector<std::string>{ "a", "bc" });
    const auto payload = serialize(reply);
    // n is the parameter block's size, which must equal the ParamSize in the first four bytes.
    const std::uint32_t n = static_cast<std::uint32_t>(payload.size() - 36);
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 4), Bytes().u32(n).bytes());
    // The text dump shows the written message's PacketSize as n + 44.
    EXPECT_NE(reply.toString().find("\"PacketSize\": " + std::to_string(n + 44) + ","), std::string::npos);

    ApiClientMessage readBack;
    ASSERT_EQ(read(readBack, payload), payload.size());
    // After reading, the same message reports 36 + n.
    EXPECT_EQ(readBack.getHeader()->getPacketSize(), 36 + n);
    EXPECT_EQ(readBack.getHeader()->getResultCode(), ResultCodes::Ok);
}

TEST(ApiClientMessage, SignatureIsAlwaysTheMagic)
{
    ApiClientHeader header;
    EXPECT_EQ(header.getSignature(), 0x7661766Fu);
    // The setter leaves the signature unchanged.
    header.setSignature(5);
    EXPECT_EQ(header.getSignature(), 0x7661766Fu);
}

TEST(ApiClientMessage, DefaultsAndSerializationSizes)
{
    ApiClientMessage message;
    auto header = message.getHeader();
    EXPECT_EQ(header->getMessageVersion(), 1u);
    EXPECT_EQ(header->getApiVersion(), 1u);
    EXPECT_EQ(header->getPacketSize(), 0u);
    EXPECT_EQ(header->getMessageId(), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(header->getResultCode()), 0u);
    EXPECT_EQ(header->getSerializationSize(), 44u);
    message.getParams()->add("UID", std::uint64_t(1));
    // A message's size is that of its header only, so adding parameters does not change it.
    EXPECT_EQ(message.getSerializationSize(), 44u) << "whatever the parameters hold";
}

TEST(ApiClientMessage, CopySharesHeaderAndParameters)
{
    ApiClientMessage original;
    // Copying shares one header and one parameter object, so changes made through the copy appear
    // in the original.
    ApiClientMessage copy(original);
    copy.getParams()->add("Added", std::int32_t(1));
    copy.getHeader()->setMessageId(5);
    EXPECT_TRUE(original.getParams()->contains({ "Added" }));
    EXPECT_EQ(original.getHeader()->getMessageId(), 5u);

    ApiClientMessage assigned;
    assigned = original;
    // Assignment shares the same parameter object.
    EXPECT_EQ(assigned.getParams(), original.getParams());
}

TEST(ApiClientMessage, ParameterBlockTooShortForItsCountReadsAsEmpty)
{
    // Found by the fuzzer: a block of 1 to 7 bytes reads its count as 0, an empty map counted as
    // 8 bytes, so the message reports more bytes than its payload holds.
    const Bytes block = Bytes().byte(7).byte(0).byte(0).byte(0).byte(0);
    ApiClientMessage message;
    // The payload holds 36 + 5 = 41 bytes, yet the read reports 44.
    EXPECT_EQ(read(message, block.payload().bytes()), 36u + 8);
    EXPECT_TRUE(test::isEmpty(*message.getParams()));
}
