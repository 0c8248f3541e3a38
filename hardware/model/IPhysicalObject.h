#pragma once

namespace velmora::hardware {

// An object with size and mass: hardware components and clusters. Lookups convert model nodes
// to it; its size and weight operations come with the component model.
class IPhysicalObject
{
public:
    virtual ~IPhysicalObject() = default;
};

} // namespace velmora::hardware
