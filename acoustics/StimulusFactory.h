#pragma once

#include "acoustics/Stimulus.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora::measurement {

class StimulusFactory
{
public:
    // "AES2", "IEC268", "EIA426B", in this order.
    static std::vector<std::string> getNames();

    // A new stimulus without grid for an exact (case-sensitive) name; empty for any other.
    static std::unique_ptr<Stimulus> getStimulus(std::string name);
};

} // namespace velmora::measurement
