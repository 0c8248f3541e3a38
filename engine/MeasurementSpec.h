#pragma once

#include "engine/MeasurementType.h"

#include <cstdint>
#include <vector>

namespace velmora {

// The settings of a measurement; a new or unknown measurement reads as the zero spec.
struct MeasurementSpec
{
    double delay = 0.0;                  // handed to the result set of every field-point set
    uint64_t referenceUid = 0;           // reference cluster; 0 or unknown: none
    std::vector<uint64_t> ignoreMuteIds; // sources calculated even when muted
};

} // namespace velmora
