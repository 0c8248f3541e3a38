#pragma once

#include "acoustics/MemoryBlock.h"
#include "core/Lock.h"

#include <string>

namespace velmora::measurement {

// A named level correction in dB per frequency (a stimulus spectrum or a frequency weighting).
// Its curve is computed once for a grid (setFreqs) and then added to value arrays on that grid.
// Every public operation holds the object's lock, so one object may be shared between threads.
class LevelCurve
{
public:
    virtual ~LevelCurve() = default;

    // The kind's curve in dB at the given frequencies (Hz). Takes no lock.
    virtual MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const = 0;

    // Keeps the grid and computes its curve; a curve that does not fit a non-empty grid empties
    // both.
    void setFreqs(MemoryBlock<double> freqs);

    std::string getName() const;
    MemoryBlock<double> getFreqs() const;
    MemoryBlock<double> getCurve() const;

protected:
    explicit LevelCurve(std::string name);
    // A new object with its own lock; name, grid and curve are copied under the source's lock.
    LevelCurve(const LevelCurve& other);
    LevelCurve& operator=(const LevelCurve&) = delete;

    // values[i] += curve[i] when values is non-empty and as long as the curve; otherwise the
    // values stay as they are.
    void addTo(MemoryBlock<double>& values) const;

private:
    Lock lock;
    std::string name;
    MemoryBlock<double> freqs;  // Hz
    MemoryBlock<double> levels; // dB, one per grid point
};

} // namespace velmora::measurement
