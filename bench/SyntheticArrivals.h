#pragma once

// Arrivals for the summation benchmarks: spread over a few milliseconds so that most pairs are
// partly coherent in the low bands and incoherent in the high ones, as at a real field point.

#include "acoustics/Arrival.h"
#include "acoustics/PointArrivals.h"

#include <cmath>
#include <memory>

namespace velmora::bench {

inline std::shared_ptr<acoustics::ArrivalList> makeArrivals(std::size_t n)
{
    using acoustics::CepstralBasis;
    auto list = std::make_shared<acoustics::ArrivalList>();
    for (std::size_t i = 0; i < n; ++i)
    {
        const double d = static_cast<double>(i);
        CepstralBasis response(CepstralBasis::decibel, CepstralBasis::delay, 0.0, 0.010 + 0.00037 * std::fmod(d * 7.0, 13.0));
        for (std::size_t k = 0; k < response.getBandCount(); ++k)
            response.getGains()[k] = -6.0 + 3.0 * std::sin(0.3 * d + 0.2 * static_cast<double>(k));
        list->push_back(std::make_shared<acoustics::Arrival>(math::Vector3T<double>{ d, 0, 0 },
                                                             math::Vector3T<double>{ 0, 10, 0 }, response, i, "", nullptr));
    }
    return list;
}

} // namespace velmora::bench
