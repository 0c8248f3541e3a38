#pragma once

#include "acoustics/Weighting.h"

#include <memory>
#include <string>

namespace velmora::measurement {

class WeightingFactory
{
public:
    // A new weighting without grid for the one-letter names A, C and Z in either case (named
    // in upper case); empty for anything else.
    static std::unique_ptr<Weighting> getWeighting(const std::string& name);
};

} // namespace velmora::measurement
