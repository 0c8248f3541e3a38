/*
 * Builds a new weighting for a one-letter name, accepting either case.
 */
#include "acoustics/WeightingFactory.h"

#include "acoustics/WeightingA.h"
#include "acoustics/WeightingC.h"
#include "acoustics/WeightingZ.h"

namespace velmora::measurement {

std::unique_ptr<Weighting> WeightingFactory::getWeighting(const std::string& name)
{
    // Anything but a single character, such as "" or "AZ", returns null before the switch.
    if (name.size() != 1)
        return nullptr;
    switch (name[0])
    {
        case 'A':
        case 'a': return std::make_unique<WeightingA>();
        case 'C':
        case 'c': return std::make_unique<WeightingC>();
        case 'Z':
        case 'z': return std::make_unique<WeightingZ>();
        default: return nullptr;
    }
}

} // namespace velmora::measurement
