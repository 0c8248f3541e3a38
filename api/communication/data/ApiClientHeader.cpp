/*
 * Keeps a message header in one Record behind the header's lock. Every getter and setter goes
 * through read and write, which take the lock for one field access through a pointer to member.
 * serialize writes the 36-byte wire block from the getters. unserialize fills a local Record and
 * stores it under one lock only after every check has passed, so a short stream leaves the header
 * as it was. toString renders the fields as a JSON-style fragment.
 */
#include "api/communication/data/ApiClientHeader.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace velmora::communication::data {

// Returns a copy of the field, so the caller never holds a reference into the locked record.
template <typename T>
T ApiClientHeader::read(T Record::*field) const
{
    std::lock_guard<const Lock> guard(lock);
    return record.*field;
}

template <typename T>
void ApiClientHeader::write(T Record::*field, T value)
{
    std::lock_guard<const Lock> guard(lock);
    record.*field = value;
}

std::uint32_t ApiClientHeader::getSignature() const { return read(&Record::signature); }
std::uint32_t ApiClientHeader::getPacketSize() const { return read(&Record::packetSize); }
std::uint32_t ApiClientHeader::getParamSize() const { return read(&Record::paramSize); }
std::uint32_t ApiClientHeader::getMessageVersion() const { return read(&Record::messageVersion); }
std::uint32_t ApiClientHeader::getApiVersion() const { return read(&Record::apiVersion); }
std::uint64_t ApiClientHeader::getMessageId() const { return read(&Record::messageId); }
std::uint32_t ApiClientHeader::getCommandId() const { return read(&Record::commandId); }
std::uint32_t ApiClientHeader::getCommandProperty() const { return read(&Record::commandProperty); }
std::uint32_t ApiClientHeader::getCommandSubject() const { return read(&Record::commandSubject); }
// The stored number is cast as it is; it is not checked against the enumerators.
ResultCodes ApiClientHeader::getResultCode() const { return static_cast<ResultCodes>(read(&Record::resultCode)); }

void ApiClientHeader::setSignature(unsigned int) { write(&Record::signature, magic); }
void ApiClientHeader::setPacketSize(unsigned int value) { write<std::uint32_t>(&Record::packetSize, value); }
void ApiClientHeader::setParamSize(unsigned int value) { write<std::uint32_t>(&Record::paramSize, value); }
void ApiClientHeader::setMessageVersion(unsigned int value) { write<std::uint32_t>(&Record::messageVersion, value); }
void ApiClientHeader::setApiVersion(unsigned int value) { write<std::uint32_t>(&Record::apiVersion, value); }
void ApiClientHeader::setMessageId(unsigned long long value) { write<std::uint64_t>(&Record::messageId, value); }
void ApiClientHeader::setCommandId(unsigned int value) { write<std::uint32_t>(&Record::commandId, value); }
void ApiClientHeader::setCommandProperty(unsigned int value) { write<std::uint32_t>(&Record::commandProperty, value); }
void ApiClientHeader::setCommandSubject(unsigned int value) { write<std::uint32_t>(&Record::commandSubject, value); }

void ApiClientHeader::setResultCode(ResultCodes value)
{
    write<std::uint32_t>(&Record::resultCode, static_cast<std::uint32_t>(value));
}

std::uint64_t ApiClientHeader::getSerializationSize() const
{
    return recordSize;
}

void ApiClientHeader::serialize(juce::MemoryOutputStream& stream) const
{
    // Signature and PacketSize are not sent. juce writes each int little-endian, and the unsigned
    // values keep their bit pattern through the cast.
    stream.writeInt(static_cast<int>(getParamSize()));
    stream.writeInt(static_cast<int>(getMessageVersion()));
    stream.writeInt(static_cast<int>(getApiVersion()));
    stream.writeInt64(static_cast<juce::int64>(getMessageId()));
    stream.writeInt(static_cast<int>(getCommandId()));
    stream.writeInt(static_cast<int>(getCommandProperty()));
    stream.writeInt(static_cast<int>(getCommandSubject()));
    // Reads the raw field, which avoids a round trip through ResultCodes.
    stream.writeInt(static_cast<int>(read(&Record::resultCode)));
}

std::uint64_t ApiClientHeader::unserialize(juce::MemoryInputStream& stream, unsigned long size)
{
    // An already empty stream is rejected before any field is read.
    if (stream.isExhausted())
        return 0;
    // After each of the first seven fields at least one byte must follow and the limit must
    // cover what was read; the last field is read as it comes (zero when cut short).
    const auto more = [&stream, size](unsigned long bytesRead) { return !stream.isExhausted() && size >= bytesRead; };

    Record in;
    // Example: with size 20, the checks at 4, 8, 12 and 20 bytes pass and the one after CommandId
    // (24) returns 0. With exactly 32 unread bytes, the stream is exhausted after CommandSubject
    // and 0 is returned, so a header needs at least 33 bytes.
    in.paramSize = static_cast<std::uint32_t>(stream.readInt());
    if (!more(4))
        return 0;
    in.messageVersion = static_cast<std::uint32_t>(stream.readInt());
    if (!more(8))
        return 0;
    in.apiVersion = static_cast<std::uint32_t>(stream.readInt());
    if (!more(12))
        return 0;
    in.messageId = static_cast<std::uint64_t>(stream.readInt64());
    if (!more(20))
        return 0;
    in.commandId = static_cast<std::uint32_t>(stream.readInt());
    if (!more(24))
        return 0;
    in.commandProperty = static_cast<std::uint32_t>(stream.readInt());
    if (!more(28))
        return 0;
    in.commandSubject = static_cast<std::uint32_t>(stream.readInt());
    if (!more(32))
        return 0;
    in.resultCode = static_cast<std::uint32_t>(stream.readInt());

    // Signature is set to the magic, not read from the stream. PacketSize becomes the whole
    // stream's data size, not the bytes this header took.
    in.signature = magic;
    in.packetSize = static_cast<std::uint32_t>(stream.getDataSize());
    std::lock_guard<const Lock> guard(lock);
    record = in;
    // Returns 36 even when the last field was cut short.
    return blockSize;
}

std::string ApiClientHeader::toString() const
{
    // Formats one field as "name": value.
    const auto field = [](const char* name, auto value) { return std::string("\"") + name + "\": " + std::to_string(value); };
    return "\"header\": {" + field("Signature", getSignature()) + ", " + field("PacketSize", getPacketSize()) + ", "
           + field("ParamSize", getParamSize()) + ", " + field("MessageVersion", getMessageVersion()) + ", "
           + field("ApiVersion", getApiVersion()) + ", " + field("MessageId", getMessageId()) + ", "
           + field("CommandId", getCommandId()) + ", " + field("CommandProperty", getCommandProperty()) + ", "
           + field("CommandSubject", getCommandSubject()) + ", " + field("ResultCode", read(&Record::resultCode))
           + "}";
}

} // namespace velmora::communication::data
