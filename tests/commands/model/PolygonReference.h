#pragma once

// What the polygon check's tests and benchmark share: the plain boundary walk, every edge against
// every earlier edge and then the closing edge against every edge, which the sweep must answer
// alike; and outlines that stress the sweep.

#include "core/math/Segment.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora::test {

inline bool pairwiseCrosses(const std::vector<math::Vector3T<double>>& w)
{
    using Vec = math::Vector3T<double>;
    const auto meet = [](const math::Segment& a, const math::Segment& b, Vec& onA, Vec& onB) {
        return a.intersect(b, onA, true, 1e-13) && b.intersect(a, onB, true, 1e-13);
    };
    const auto far = [](const Vec& a, const Vec& b, double limit) { return std::sqrt((a - b).lengthSquared()) >= limit; };
    const std::size_t n = w.size();
    if (n < 2)
        return false;
    std::vector<math::Segment> edges;
    bool crossing = false;
    for (std::size_t i = 1; i < n; ++i)
    {
        const math::Segment e(w[i], w[i - 1]);
        for (const math::Segment& earlier : edges)
        {
            Vec onE;
            Vec onEarlier;
            if (meet(e, earlier, onE, onEarlier) && far(onE, w[i - 1], 1e-6))
            {
                crossing = true;
                break;
            }
        }
        edges.push_back(e);
    }
    const math::Segment closing(w[0], w[n - 1]);
    for (const math::Segment& e : edges)
    {
        Vec onC;
        Vec onE;
        if (!meet(closing, e, onC, onE))
            continue;
        const bool atLast = !far(onC, w[n - 1], 1e-6) && !far(onE, w[n - 1], 1e-6);
        const bool atFirst = !far(onC, w[0], 1e-6) && !far(onE, w[0], 1e-6);
        if (!atLast && !atFirst)
            return true;
    }
    return crossing;
}

inline std::vector<math::Vector3T<double>> regular(std::size_t n, double radius)
{
    std::vector<math::Vector3T<double>> out;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        out.emplace_back(radius * std::cos(a), radius * std::sin(a), 0.0);
    }
    return out;
}

// A band that winds outwards along one spiral and back along another half a pitch outside it,
// four corners a turn on each: simple, and its long edges lie side by side.
inline std::vector<math::Vector3T<double>> spiral(int turns, double pitch)
{
    const int steps = 4 * turns;
    const auto at = [pitch](int i, double offset) {
        const double a = M_PI / 2.0 * static_cast<double>(i);
        const double r = pitch + pitch * a / (2.0 * M_PI) + offset;
        return math::Vector3T<double>(r * std::cos(a), r * std::sin(a), 0.0);
    };
    std::vector<math::Vector3T<double>> out;
    for (int i = 0; i <= steps; ++i)
        out.push_back(at(i, 0.0));
    for (int i = steps; i >= 0; --i)
        out.push_back(at(i, pitch / 2.0));
    return out;
}

// Spikes between an inner and an outer radius, every other corner inside.
inline std::vector<math::Vector3T<double>> star(std::size_t spikes, double inner, double outer)
{
    std::vector<math::Vector3T<double>> out;
    for (std::size_t i = 0; i < 2 * spikes; ++i)
    {
        const double a = M_PI * static_cast<double>(i) / static_cast<double>(spikes);
        const double r = i % 2 == 0 ? outer : inner;
        out.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    return out;
}

} // namespace velmora::test
