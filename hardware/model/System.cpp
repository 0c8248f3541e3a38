/*
 * Implements the model root's settings and lifetime under the node's lock: stimulus and drive
 * level are read and written whole under it, and clearAll removes the children under it too.
 */
#include "hardware/model/System.h"

#include <mutex>

namespace velmora::model {

System::System() = default;

System::System(const System& other) : Node(other), acoustics::FilterInterface(other)
{
    // The base copies run first; the source's lock then covers only the two settings.
    std::lock_guard<const Lock> guard(other.lock);
    stimulus = other.stimulus;
    driveLeveldBu = other.driveLeveldBu;
}

System::~System()
{
    // Empties the tree through clearAll, which takes the node's lock.
    clearAll();
}

void System::clearAll()
{
    std::lock_guard<const Lock> guard(lock);
    for (const auto& child : getChildren<Node>())
        removeChild(child);
}

std::string System::getStimulus() const
{
    std::lock_guard<const Lock> guard(lock);
    return stimulus;
}

void System::setStimulus(const std::string& name)
{
    std::lock_guard<const Lock> guard(lock);
    stimulus = name;
}

double System::getDriveLeveldBu() const
{
    std::lock_guard<const Lock> guard(lock);
    return driveLeveldBu;
}

void System::setDriveLeveldBu(double dBu)
{
    std::lock_guard<const Lock> guard(lock);
    driveLeveldBu = dBu;
}

} // namespace velmora::model
