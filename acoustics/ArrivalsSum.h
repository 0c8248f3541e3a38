#pragma once

#include "acoustics/CepstralBasis.h"
#include "acoustics/PointArrivals.h"

#include <memory>

namespace velmora::acoustics {

// A rule that adds up the arrivals at one point into 28 band powers.
class ArrivalsSum
{
public:
    virtual ~ArrivalsSum() = default;
    virtual CepstralBasis sumArrivals(const std::shared_ptr<ArrivalList>& arrivals) = 0;
};

} // namespace velmora::acoustics
