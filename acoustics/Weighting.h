#pragma once

#include "acoustics/LevelCurve.h"

#include <memory>
#include <string>
#include <utility>

namespace velmora::measurement {

// A frequency weighting as a level correction in dB per frequency (see LevelCurve).
class Weighting : public LevelCurve
{
public:
    virtual std::unique_ptr<Weighting> clone() const = 0;

    // values[i] += curve[i] when values is non-empty and as long as the curve; otherwise the
    // values stay as they are.
    void weight(MemoryBlock<double>& values) const { addTo(values); }

protected:
    explicit Weighting(std::string name) : LevelCurve(std::move(name)) {}
    Weighting(const Weighting& other) = default;
};

} // namespace velmora::measurement
