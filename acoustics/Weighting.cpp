/*
 * Keeps a named weighting curve on a frequency grid behind one lock. setFreqs stores a grid and
 * fills the levels from the subclass's curve, weight adds those levels to a caller's values, and
 * the getters return name, grid and levels by value. Grid and levels are always replaced and read
 * together under the lock.
 */
#include "acoustics/Weighting.h"

#include <mutex>
#include <utility>

namespace velmora::measurement {

Weighting::Weighting(std::string name) : name(std::move(name)) {}

Weighting::Weighting(const Weighting& other)
{
    std::lock_guard<const Lock> guard(other.lock);
    name = other.name;
    freqs = other.freqs;
    levels = other.levels;
}

void Weighting::setFreqs(MemoryBlock<double> grid)
{
    std::lock_guard<const Lock> guard(lock);
    freqs = std::move(grid);
    levels = curve(freqs);
    // If curve returns another length than a non-empty grid, both are cleared, so weight
    // afterwards changes no non-empty values.
    if (!freqs.empty() && levels.size() != freqs.size())
    {
        freqs = MemoryBlock<double>();
        levels = MemoryBlock<double>();
    }
}

void Weighting::weight(MemoryBlock<double>& values) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!values.empty() && values.size() == levels.size())
        values += levels;
}

std::string Weighting::getName() const
{
    std::lock_guard<const Lock> guard(lock);
    return name;
}

MemoryBlock<double> Weighting::getFreqs() const
{
    std::lock_guard<const Lock> guard(lock);
    return freqs;
}

MemoryBlock<double> Weighting::getCurve() const
{
    std::lock_guard<const Lock> guard(lock);
    return levels;
}

} // namespace velmora::measurement
