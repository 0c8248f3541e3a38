#pragma once

#include <cstdint>
#include <memory>

namespace velmora::hardware {
class HardwareComponent;
}

namespace velmora::data::options {

// What a typed option does when a component activates it.
class IHardwareUpdatableOption
{
public:
    virtual ~IHardwareUpdatableOption() = default;

    // Applies the option. Whenever it answers true it has set changeAspect to the tag the
    // component broadcasts; false: nothing applied, nothing broadcast.
    virtual bool UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                         std::uint64_t& changeAspect) = 0;
    // Whether the option may become active on the component.
    virtual bool CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const = 0;
};

} // namespace velmora::data::options
