/*
 * Keeps a named level curve on a frequency grid behind one lock. setFreqs stores a grid and fills
 * the levels from the subclass's curve, apply adds those levels to a caller's values, and the
 * getters return name, grid and levels by value. Each member holds the lock throughout, so grid
 * and levels change and are read as a pair.
 */
#include "acoustics/Stimulus.h"

#include <mutex>
#include <utility>

namespace velmora::measurement {

Stimulus::Stimulus(std::string name) : name(std::move(name)) {}

Stimulus::Stimulus(const Stimulus& other)
{
    std::lock_guard<const Lock> guard(other.lock);
    name = other.name;
    freqs = other.freqs;
    levels = other.levels;
}

void Stimulus::setFreqs(MemoryBlock<double> grid)
{
    std::lock_guard<const Lock> guard(lock);
    freqs = std::move(grid);
    levels = curve(freqs);
    // A curve whose length differs from a non-empty grid, say 30 levels for 31 frequencies,
    // empties both, so apply then leaves any non-empty values alone.
    if (!freqs.empty() && levels.size() != freqs.size())
    {
        freqs = MemoryBlock<double>();
        levels = MemoryBlock<double>();
    }
}

void Stimulus::apply(MemoryBlock<double>& values, Stimulus*) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!values.empty() && values.size() == levels.size())
        values += levels;
}

std::string Stimulus::getName() const
{
    std::lock_guard<const Lock> guard(lock);
    return name;
}

MemoryBlock<double> Stimulus::getFreqs() const
{
    std::lock_guard<const Lock> guard(lock);
    return freqs;
}

MemoryBlock<double> Stimulus::getCurve() const
{
    std::lock_guard<const Lock> guard(lock);
    return levels;
}

} // namespace velmora::measurement
