#pragma once

// Builds expected parameter blocks and payloads byte by byte from the wire formats (little-endian
// numbers, zero-terminated texts, int64 counts and codes), and observes the codec's log lines.
#include "api/communication/data/CodecLog.h"
#include "api/communication/data/PropertiesEx.h"
#include "tests/api/data/ValuelessVariant.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test {

class Bytes
{
public:
    Bytes& i64(std::int64_t v) { return little(static_cast<std::uint64_t>(v), 8); }
    Bytes& u64(std::uint64_t v) { return little(v, 8); }
    Bytes& i32(std::int32_t v) { return little(static_cast<std::uint32_t>(v), 4); }
    Bytes& u32(std::uint32_t v) { return little(v, 4); }
    Bytes& boolean(bool v) { return byte(v ? 1 : 0); }
    Bytes& f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return little(bits, 4);
    }
    Bytes& f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return little(bits, 8);
    }
    // The text and its terminating zero byte.
    Bytes& text(const std::string& v) { return raw(v).byte(0); }
    Bytes& raw(const std::string& v)
    {
        data.insert(data.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& byte(std::uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& cut(std::size_t n)
    {
        data.resize(data.size() - n);
        return *this;
    }
    // The 36-byte header block followed by this parameter block, ParamSize = this block's size.
    Bytes payload(std::uint64_t messageId = 42, std::uint32_t commandId = 1, std::uint32_t property = 20,
                  std::uint32_t subject = 5) const
    {
        Bytes p;
        p.u32(static_cast<std::uint32_t>(data.size())).u32(1).u32(1).u64(messageId).u32(commandId).u32(property)
            .u32(subject).u32(0);
        return p.append(*this);
    }

    std::size_t size() const { return data.size(); }
    const std::vector<std::uint8_t>& bytes() const { return data; }

private:
    Bytes& little(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }

    std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> bytesOf(const juce::MemoryOutputStream& stream)
{
    const auto* begin = static_cast<const std::uint8_t*>(stream.getData());
    return std::vector<std::uint8_t>(begin, begin + stream.getDataSize());
}

inline std::vector<std::uint8_t> writeBlock(const communication::data::PropertiesEx& params)
{
    juce::MemoryOutputStream stream(256);
    params.serialize(stream);
    return bytesOf(stream);
}

// Reads the block with its own length as the size.
inline std::uint64_t readBlock(communication::data::PropertiesEx& params, const std::vector<std::uint8_t>& block)
{
    juce::MemoryInputStream stream(block.data(), block.size(), false);
    return params.unserialize(stream, static_cast<unsigned long>(block.size()));
}

inline std::uint64_t readBlock(communication::data::PropertiesEx& params, const Bytes& block)
{
    return readBlock(params, block.bytes());
}

// A map holding a single entry.
inline void addOne(communication::data::PropertiesEx& params, const std::string& key, PropertyVariant value)
{
    params.add(key, std::move(value));
}

// True when the map has no entry: an empty map is written as a single zero count.
inline bool isEmpty(const communication::data::PropertiesEx& params)
{
    return params.getSerializationSize() == 8;
}

// Collects the codec's log lines for its lifetime.
class LogCapture
{
public:
    LogCapture()
    {
        communication::data::CodecLog::setObserver([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { communication::data::CodecLog::setObserver({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;
};

} // namespace velmora::test
