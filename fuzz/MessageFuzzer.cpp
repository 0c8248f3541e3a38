// Feeds arbitrary payloads to the message reader, then writes back what it read, renders it for
// the log and reads the written payload again, as the server does with a request and its reply.
#include "api/communication/data/ApiClientMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

using velmora::communication::data::ApiClientMessage;

namespace {

constexpr std::uint64_t emptyBlockSize = 8;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in(data, size, false);
    ApiClientMessage message;
    const std::uint64_t consumed = message.unserialize(in, static_cast<unsigned long>(size));
    if (consumed == 0)
    {
        // A payload that cannot be read leaves no parameters behind.
        require(message.getParams()->getSerializationSize() == emptyBlockSize);
        return 0;
    }
    // 36 + the bytes of the entries read, which lie inside the payload; the one exception is a
    // parameter block too short for its entry count, which reads as an empty map of 8 bytes.
    const std::uint64_t paramSize = message.getHeader()->getParamSize();
    require(consumed <= size || (paramSize < emptyBlockSize && consumed == 36 + emptyBlockSize));

    juce::MemoryOutputStream out(256);
    message.serialize(out);
    require(out.getDataSize() == 36 + static_cast<std::uint64_t>(message.getHeader()->getParamSize()));
    // The block's size is counted without writing it, and estimated without reading its texts:
    // the count must be the bytes written, the estimate never below them.
    const auto params = message.getParams();
    require(params->getSerializationSize() == message.getHeader()->getParamSize());
    require(params->estimateSerializationSize() >= params->getSerializationSize());
    (void) message.toString();

    // The written payload need not read back the same (an empty vertex list or table is written
    // shorter than the reader expects), but reading it must be as safe as reading any input.
    juce::MemoryInputStream again(out.getData(), out.getDataSize(), false);
    ApiClientMessage reread;
    reread.unserialize(again, static_cast<unsigned long>(out.getDataSize()));
    (void) reread.toString();
    return 0;
}
