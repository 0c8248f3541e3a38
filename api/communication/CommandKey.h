#pragma once

#include "api/CommandProperty.h"
#include "api/CommandSubject.h"

#include <cstddef>
#include <cstdint>

namespace velmora::communication {

// The registry key of a command: (CommandSubject, CommandProperty) as carried in the header.
struct CommandKey
{
    std::uint32_t subject = 0;
    std::uint32_t property = 0;

    constexpr CommandKey() = default;
    constexpr CommandKey(std::uint32_t subject, std::uint32_t property) : subject(subject), property(property) {}
    constexpr CommandKey(CommandSubject subject, CommandProperty property)
        : subject(static_cast<std::uint32_t>(subject)), property(static_cast<std::uint32_t>(property))
    {
    }

    constexpr bool operator==(const CommandKey& other) const
    {
        return subject == other.subject && property == other.property;
    }
    constexpr bool operator!=(const CommandKey& other) const { return !(*this == other); }

    // The packed key, used unmixed as the bucket hash: distinct keys never collide.
    struct Hash
    {
        constexpr std::size_t operator()(const CommandKey& key) const
        {
            return static_cast<std::size_t>((static_cast<std::uint64_t>(key.subject) << 32) | key.property);
        }
    };
};

} // namespace velmora::communication
