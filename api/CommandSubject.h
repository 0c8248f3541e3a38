#pragma once

#include <cstdint>

namespace velmora {

// The class of object a command addresses: the first half of a command's key.
enum class CommandSubject : std::uint32_t
{
    System = 1,
    Environment = 2,
    Factory = 3,
    Hardware = 4,
    Cluster = 5,
    Loudspeaker = 6,
    Model = 7,
    Surface = 8,
    Simulation = 9,
    Measurement = 10,
    Group = 11,
    Accessory = 12,
    Amplifier = 13,
    AmpRack = 14,
};

} // namespace velmora
