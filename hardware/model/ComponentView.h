#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace velmora::hardware {

// One picture of a component, as the component file holds it.
class ComponentView
{
public:
    // The sides a picture shows: a bit set with the bits of mechanical::ConnectionPosition.
    enum PointOfView : int32_t
    {
        above = 0x1,
        below = 0x2,
        left = 0x10,
        right = 0x20,
        front = 0x100,
        back = 0x200,
        allSides = 0x333,
    };

    ComponentView() = default;
    ComponentView(std::string pictureData, PointOfView sides) : data(std::move(pictureData)), pointOfView(sides) {}
    virtual ~ComponentView() = default;
    ComponentView(const ComponentView&) = default;
    ComponentView& operator=(const ComponentView&) = default;
    // Declared, or the virtual destructor would make every move of a list of pictures a copy.
    ComponentView(ComponentView&&) noexcept = default;
    ComponentView& operator=(ComponentView&&) noexcept = default;

    std::string data; // the complete contents of one picture entry, any bytes
    PointOfView pointOfView = static_cast<PointOfView>(0);
};

} // namespace velmora::hardware
