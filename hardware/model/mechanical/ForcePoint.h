#pragma once

#include "core/math/Vector3T.h"

#include <string>

namespace velmora::mechanical {

// Newtons per kilogram-force: component files give loads in kilograms-force, the model keeps
// newtons.
constexpr double newtonsPerKilogramForce = 9.80665;

// A named load point in its component's own frame: pick points, connection points, corner
// points and feet. A plain value.
struct ForcePoint
{
    math::Vector3T<double> location;
    double wll = 0.0;     // working load limit, newtons
    std::string name;     // unique within one table
    std::string category; // free text from the file (pick points); empty where none is given
};

} // namespace velmora::mechanical
