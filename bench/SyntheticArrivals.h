#pragma once

// Arrivals for the summation benchmarks: spread over a few milliseconds so that most pairs are
// partly coherent in the low bands and incoherent in the high ones, as at a real field point.

#include "acoustics/Arrival.h"
#include "acoustics/PointArrivals.h"

#include <cmath>
#include <memory>
#include <vector>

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

// The gains, delays in periods and initial phases of each arrival, band-major per arrival, as the
// plain-loop baselines read them: contiguous arrays with no shared pointers or bounds checks.
struct FlatArrivals
{
    std::vector<double> m, c, p;
};

inline FlatArrivals flatten(const acoustics::ArrivalList& arrivals, std::size_t bands)
{
    FlatArrivals flat;
    const std::size_t n = arrivals.size();
    flat.m.resize(n * bands);
    flat.c.resize(n * bands);
    flat.p.resize(n * bands);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < bands; ++k)
        {
            const acoustics::Arrival& a = *arrivals[i];
            flat.m[i * bands + k] = a.getResponse().getGains()[k];
            flat.c[i * bands + k] = a.getDelayPeriods()[k];
            flat.p[i * bands + k] = a.getInitialPhases()[k];
        }
    return flat;
}

} // namespace velmora::bench
