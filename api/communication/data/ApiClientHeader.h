#pragma once

#include "api/ResultCodes.h"
#include "api/communication/data/IJSerializable.h"
#include "core/Lock.h"

#include <cstdint>

namespace velmora::communication::data {

// The header of a message. On the wire it is the 36-byte block ParamSize, MessageVersion,
// ApiVersion, MessageId (8 bytes), CommandId, CommandProperty, CommandSubject, ResultCode; in
// memory it also holds Signature and PacketSize, 44 bytes in all. Each field access takes the
// header's lock for that access alone.
class ApiClientHeader : public IJSerializable
{
public:
    static constexpr std::uint32_t magic = 0x7661766F;
    // The size of the in-memory record, used as a constant for PacketSize and the size reports.
    static constexpr std::uint32_t recordSize = 44;
    static constexpr std::uint32_t blockSize = 36;

    ApiClientHeader() = default;
    ApiClientHeader(const ApiClientHeader&) = delete;
    ApiClientHeader& operator=(const ApiClientHeader&) = delete;

    std::uint32_t getSignature() const;
    // ParamSize + 44 on a message that was written, the payload length on one that was read.
    std::uint32_t getPacketSize() const;
    std::uint32_t getParamSize() const;
    std::uint32_t getMessageVersion() const;
    std::uint32_t getApiVersion() const;
    std::uint64_t getMessageId() const;
    std::uint32_t getCommandId() const;
    std::uint32_t getCommandProperty() const;
    std::uint32_t getCommandSubject() const;
    ResultCodes getResultCode() const;

    // Always stores the framing magic; the argument is not used.
    void setSignature(unsigned int);
    void setPacketSize(unsigned int value);
    void setParamSize(unsigned int value);
    void setMessageVersion(unsigned int value);
    void setApiVersion(unsigned int value);
    void setMessageId(unsigned long long value);
    void setCommandId(unsigned int value);
    void setCommandProperty(unsigned int value);
    void setCommandSubject(unsigned int value);
    void setResultCode(ResultCodes value);

    // 44, the in-memory record, not the 36 bytes that serialize writes.
    std::uint64_t getSerializationSize() const override;
    void serialize(juce::MemoryOutputStream& stream) const override;
    // 36, or 0 with the header unchanged when the stream is too short.
    std::uint64_t unserialize(juce::MemoryInputStream& stream, unsigned long size) override;
    std::string toString() const override;

private:
    struct Record
    {
        std::uint32_t signature = magic;
        std::uint32_t packetSize = 0;
        std::uint32_t paramSize = 0;
        std::uint32_t messageVersion = 1;
        std::uint32_t apiVersion = 1;
        std::uint64_t messageId = 0;
        std::uint32_t commandId = 0;
        std::uint32_t commandProperty = 0;
        std::uint32_t commandSubject = 0;
        std::uint32_t resultCode = 0;
    };

    template <typename T>
    T read(T Record::*field) const;
    template <typename T>
    void write(T Record::*field, T value);

    Record record;
    Lock lock;
};

} // namespace velmora::communication::data
