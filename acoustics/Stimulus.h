#pragma once

#include "acoustics/LevelCurve.h"

#include <memory>
#include <string>
#include <utility>

namespace velmora::measurement {

// The stimulus: the spectrum of the programme signal assumed to drive the loudspeakers, as a
// level correction in dB per frequency (see LevelCurve).
class Stimulus : public LevelCurve
{
public:
    virtual std::unique_ptr<Stimulus> clone() const = 0;

    // values[i] += curve[i] when values is non-empty and as long as the curve; otherwise the
    // values stay as they are. The second argument has no effect.
    void apply(MemoryBlock<double>& values, Stimulus* = nullptr) const { addTo(values); }

protected:
    explicit Stimulus(std::string name) : LevelCurve(std::move(name)) {}
    Stimulus(const Stimulus& other) = default;
};

} // namespace velmora::measurement
