/*
 * Holds a named curve's grid and levels under one lock. setFreqs computes the levels through the
 * subclass's curve for a grid, and addTo later adds them onto arrays of the same length.
 */
#include "acoustics/LevelCurve.h"

#include <mutex>
#include <utility>

namespace velmora::measurement {

LevelCurve::LevelCurve(std::string curveName) : name(std::move(curveName)) {}

LevelCurve::LevelCurve(const LevelCurve& other)
{
    // Only the source is locked, because the new object is not yet visible to other threads.
    std::lock_guard<const Lock> guard(other.lock);
    name = other.name;
    freqs = other.freqs;
    levels = other.levels;
}

void LevelCurve::setFreqs(MemoryBlock<double> grid)
{
    std::lock_guard<const Lock> guard(lock);
    freqs = std::move(grid);
    // The virtual curve runs with this object's lock held.
    levels = curve(freqs);
    if (!freqs.empty() && levels.size() != freqs.size())
    {
        freqs = MemoryBlock<double>();
        levels = MemoryBlock<double>();
    }
}

void LevelCurve::addTo(MemoryBlock<double>& values) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!values.empty() && values.size() == levels.size())
        values += levels;
}

std::string LevelCurve::getName() const
{
    std::lock_guard<const Lock> guard(lock);
    return name;
}

MemoryBlock<double> LevelCurve::getFreqs() const
{
    std::lock_guard<const Lock> guard(lock);
    return freqs;
}

MemoryBlock<double> LevelCurve::getCurve() const
{
    std::lock_guard<const Lock> guard(lock);
    return levels;
}

} // namespace velmora::measurement
