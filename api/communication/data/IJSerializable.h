#pragma once

#include <cstdint>
#include <string>

namespace juce {
class MemoryInputStream;
class MemoryOutputStream;
} // namespace juce

namespace velmora::communication::data {

// What a message, its header and its parameter map share: a little-endian binary form and a text
// form for the log.
class IJSerializable
{
public:
    virtual ~IJSerializable() = default;
    virtual std::uint64_t getSerializationSize() const = 0;
    virtual void serialize(juce::MemoryOutputStream& stream) const = 0;
    // The number of bytes consumed; 0 means the input could not be read.
    virtual std::uint64_t unserialize(juce::MemoryInputStream& stream, unsigned long size) = 0;
    virtual std::string toString() const = 0;
};

} // namespace velmora::communication::data
