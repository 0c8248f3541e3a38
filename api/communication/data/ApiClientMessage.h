#pragma once

#include "api/communication/data/ApiClientHeader.h"
#include "api/communication/data/IJSerializable.h"
#include "api/communication/data/PropertiesEx.h"
#include "core/Lock.h"

#include <cstdint>
#include <memory>

namespace velmora::communication::data {

// One request, reply or notification: a header and a parameter map. A copy shares both with its
// source, so a change through one copy is seen by all.
//
// Payload: the 36-byte header block, then the parameter block of ParamSize bytes; a payload is
// valid only when it is exactly 36 + ParamSize bytes long.
//
// Lock order: the message's lock, then the header's or the parameter map's.
class ApiClientMessage : public IJSerializable
{
public:
    ApiClientMessage();
    ApiClientMessage(const ApiClientMessage& other);
    ApiClientMessage& operator=(const ApiClientMessage& other);

    std::shared_ptr<ApiClientHeader> getHeader() const;
    std::shared_ptr<PropertiesEx> getParams() const;

    // 44 whatever the parameters hold; the bytes written are 36 + ParamSize.
    std::uint64_t getSerializationSize() const override;
    // Sets ParamSize and PacketSize (ParamSize + 44), then writes header block and parameter
    // block. The message must not change meanwhile: the parameters are sized, then encoded.
    void serialize(juce::MemoryOutputStream& stream) const override;
    // Reads a payload of size bytes: 36 + the bytes of the parameter entries read (bytes after
    // the last entry are ignored), or 0 when the payload cannot be read.
    std::uint64_t unserialize(juce::MemoryInputStream& stream, unsigned long size) override;
    std::string toString() const override;

private:
    std::shared_ptr<ApiClientHeader> header;
    std::shared_ptr<PropertiesEx> params;
    Lock lock;
};

} // namespace velmora::communication::data
