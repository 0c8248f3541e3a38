/*
 * Holds a shared header and parameter map behind the message's lock; copying shares both pointers.
 * serialize writes the header block, then the parameters, then rewinds to rewrite the header with
 * the measured ParamSize. unserialize reads the header, accepts the payload only when its length
 * is 36 + ParamSize, then reads the parameters.
 */
#include "api/communication/data/ApiClientMessage.h"

#include "core/ScopedLockPair.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace velmora::communication::data {

ApiClientMessage::ApiClientMessage()
    : header(std::make_shared<ApiClientHeader>())
{
    std::lock_guard<const Lock> guard(lock);
    params = std::make_shared<PropertiesEx>();
}

// Each getter takes the other message's lock for its own read.
ApiClientMessage::ApiClientMessage(const ApiClientMessage& other)
    : header(other.getHeader()), params(other.getParams())
{
}

ApiClientMessage& ApiClientMessage::operator=(const ApiClientMessage& other)
{
    if (this == &other)
        return *this;
    // Both locks are held while the pointers are replaced.
    ScopedLockPair locks(other.lock, lock);
    header = other.header;
    params = other.params;
    return *this;
}

std::shared_ptr<ApiClientHeader> ApiClientMessage::getHeader() const
{
    std::lock_guard<const Lock> guard(lock);
    return header;
}

std::shared_ptr<PropertiesEx> ApiClientMessage::getParams() const
{
    std::lock_guard<const Lock> guard(lock);
    return params;
}

std::uint64_t ApiClientMessage::getSerializationSize() const
{
    std::lock_guard<const Lock> guard(lock);
    return ApiClientHeader::recordSize;
}

void ApiClientMessage::serialize(juce::MemoryOutputStream& stream) const
{
    std::lock_guard<const Lock> guard(lock);
    // The parameters are encoded once, straight into the stream's block, which grows once to an
    // upper bound of the whole message; ParamSize is then patched into the header written first.
    const auto start = static_cast<std::size_t>(stream.getPosition());
    stream.preallocate(start + ApiClientHeader::blockSize + params->estimateSerializationSize());
    header->serialize(stream);
    params->serialize(stream);
    const auto end = static_cast<std::size_t>(stream.getPosition());
    // Example: a start of 100 and 64 parameter bytes give an end of 200, a ParamSize of 200 - 100
    // - 36 = 64 and a PacketSize of 64 + 44 = 108.
    const auto paramSize = static_cast<std::uint32_t>(end - start - ApiClientHeader::blockSize);
    header->setParamSize(paramSize);
    header->setPacketSize(paramSize + ApiClientHeader::recordSize);
    // The header block is always 36 bytes, so rewriting it in place leaves the parameter bytes
    // untouched.
    stream.setPosition(static_cast<juce::int64>(start));
    header->serialize(stream);
    stream.setPosition(static_cast<juce::int64>(end));
}

std::uint64_t ApiClientMessage::unserialize(juce::MemoryInputStream& stream, unsigned long size)
{
    std::lock_guard<const Lock> guard(lock);
    // The limit never stops the header reader; the length of the stream does.
    const std::uint64_t headerBytes = header->unserialize(stream, ApiClientHeader::recordSize);
    const std::uint64_t paramSize = header->getParamSize();
    // With ParamSize 64, only a size of 100 passes; 99 or 101 return 0.
    if (headerBytes == 0 || paramSize + ApiClientHeader::blockSize != size)
        return 0;
    // An empty parameter block is not read at all.
    if (paramSize == 0)
        return ApiClientHeader::blockSize;
    const std::uint64_t paramBytes = params->unserialize(stream, static_cast<unsigned long>(paramSize));
    // A parameter block the map cannot read fails the whole message.
    return paramBytes == 0 ? 0 : ApiClientHeader::blockSize + paramBytes;
}

std::string ApiClientMessage::toString() const
{
    std::lock_guard<const Lock> guard(lock);
    return "{" + header->toString() + ", " + params->toString() + "}";
}

} // namespace velmora::communication::data
