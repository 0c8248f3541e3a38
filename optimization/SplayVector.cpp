/*
 * Keeps a line array's allowed splays by name with their angles, and the chosen names in joint
 * order, all under one lock. setAllowedSplays fills the name-to-angle map from a component, and
 * addSplayValue appends only names already in that map. at and getSplay resolve a chosen name to
 * its angle when read, so replacing the allowed map can make an earlier choice throw.
 */
#include "optimization/SplayVector.h"

#include "core/ScopedLockPair.h"
#include "hardware/model/HardwareComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace velmora::optimization {

namespace {

// The sort key of a splay name: its leading number, or none (hardware files may name a splay
// "Wide"). A NaN is no number to order by.
struct SplayNameKey
{
    bool numeric = false;
    double value = 0.0;
    // Points into the caller's name list, which must outlive the key and must not reallocate while
    // any key exists.
    const std::string* name = nullptr;
};

SplayNameKey splayNameKey(const std::string& name)
{
    const char* begin = name.c_str();
    char* end = nullptr;
    // strtod reads only the leading number: "12.5 deg" gives 12.5, while "Wide" leaves end at
    // begin and counts as non-numeric.
    const double value = std::strtod(begin, &end);
    if (end == begin || std::isnan(value))
        return { false, 0.0, &name };
    return { true, value, &name };
}

bool splayNameBefore(const SplayNameKey& a, const SplayNameKey& b)
{
    // Numeric keys come first; equal numbers and non-numeric pairs fall back to text order, so
    // "2", "2.0", "10" and "Wide" sort in that sequence.
    if (a.numeric != b.numeric)
        return a.numeric;
    if (a.numeric && a.value != b.value)
        return a.value < b.value;
    return *a.name < *b.name;
}

} // namespace

SplayVector::SplayVector(const SplayVector& other)
{
    ScopedLockPair both(other.lock, lock);
    splayValues = other.splayValues;
    allowedSplays = other.allowedSplays;
}

SplayVector& SplayVector::operator=(const SplayVector& other)
{
    ScopedLockPair both(other.lock, lock);
    splayValues = other.splayValues;
    allowedSplays = other.allowedSplays;
    return *this;
}

void SplayVector::setAllowedSplays(const std::shared_ptr<hardware::HardwareComponent>& component)
{
    if (!component)
        return;
    // The component is queried before the lock is taken; a mode with no entry in the options
    // leaves the allowed map empty.
    const auto mode = static_cast<std::size_t>(component->getSplayMode());
    const auto maps = component->getSplayAngleOptions();
    std::lock_guard<const Lock> guard(lock);
    allowedSplays.clear();
    if (mode < maps.size())
        allowedSplays.insert(maps[mode].begin(), maps[mode].end());
}

void SplayVector::addSplayValue(const std::string& name)
{
    std::lock_guard<const Lock> guard(lock);
    // Duplicates are appended, since each entry stands for one joint.
    if (allowedSplays.count(name) != 0)
        splayValues.push_back(name);
}

math::Angle SplayVector::angleOf(const std::string& name) const
{
    const auto found = allowedSplays.find(name);
    if (found == allowedSplays.end())
        throw std::out_of_range("unordered_map::at: key not found");
    return found->second;
}

math::Angle SplayVector::at(std::size_t index) const
{
    std::lock_guard<const Lock> guard(lock);
    return index < splayValues.size() ? angleOf(splayValues[index]) : math::Angle(0.0);
}

std::pair<std::string, math::Angle> SplayVector::getSplay(std::size_t index) const
{
    std::lock_guard<const Lock> guard(lock);
    if (index >= splayValues.size())
        return { std::string(), math::Angle(0.0) };
    return { splayValues[index], angleOf(splayValues[index]) };
}

std::size_t SplayVector::size() const
{
    std::lock_guard<const Lock> guard(lock);
    return splayValues.size();
}

std::vector<std::string> SplayVector::getAllowedSplays() const
{
    std::vector<std::string> names;
    {
        std::lock_guard<const Lock> guard(lock);
        names.reserve(allowedSplays.size());
        for (const auto& entry : allowedSplays)
            names.push_back(entry.first);
    }
    // Sorting runs outside the lock on the copied names; names is reserved beforehand and left
    // unchanged afterwards, so the key pointers stay valid.
    std::vector<SplayNameKey> keys;
    keys.reserve(names.size());
    for (const auto& name : names)
        keys.push_back(splayNameKey(name));
    std::sort(keys.begin(), keys.end(), splayNameBefore);
    std::vector<std::string> ordered;
    ordered.reserve(keys.size());
    for (const auto& key : keys)
        ordered.push_back(*key.name);
    return ordered;
}

} // namespace velmora::optimization
