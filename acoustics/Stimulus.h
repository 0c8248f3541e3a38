#pragma once

#include "acoustics/MemoryBlock.h"
#include "core/Lock.h"

#include <memory>
#include <string>

namespace velmora::measurement {

// A level correction in dB per frequency, the stimulus: the spectrum of the programme signal assumed to drive the loudspeakers. Its curve is computed once for a grid
// (setFreqs) and then added to value arrays on that grid. Every public operation holds the
// object's lock, so one object may be shared between threads.
class Stimulus
{
public:
    virtual ~Stimulus() = default;

    virtual std::unique_ptr<Stimulus> clone() const = 0;

    // The kind's curve in dB at the given frequencies (Hz). Takes no lock.
    virtual MemoryBlock<double> curve(const MemoryBlock<double>& freqs) const = 0;

    // Keeps the grid and computes its curve; a curve that does not fit a non-empty grid empties
    // both.
    void setFreqs(MemoryBlock<double> freqs);

    // values[i] += curve[i] when values is non-empty and as long as the curve; otherwise the
    // values stay as they are. The second argument has no effect.
    void apply(MemoryBlock<double>& values, Stimulus* = nullptr) const;

    std::string getName() const;
    MemoryBlock<double> getFreqs() const;
    MemoryBlock<double> getCurve() const;

protected:
    explicit Stimulus(std::string name);
    // A new object with its own lock; name, grid and curve are copied under the source's lock.
    Stimulus(const Stimulus& other);
    Stimulus& operator=(const Stimulus&) = delete;

private:
    Lock lock;
    std::string name;
    MemoryBlock<double> freqs;  // Hz
    MemoryBlock<double> levels; // dB, one per grid point
};

} // namespace velmora::measurement
