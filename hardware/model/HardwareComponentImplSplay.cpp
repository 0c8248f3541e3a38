// Splay angles and splay modes of a component.

#include "hardware/model/HardwareComponentImpl.h"

#include "core/ChangeMsg.h"
#include "core/math/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;
using mechanical::Connection;

namespace {

// Starting value of the minimum search in getMinSplayAngleValue, so a map whose angles all exceed
// it reports this value.
constexpr double twoPi = 6.283185307179586;

std::size_t modeIndex(SplayMode mode)
{
    return static_cast<std::size_t>(static_cast<int64_t>(mode));
}

// Only values 0 to splayModeCount - 1 index splayAngleOptions; modeIndex is used only after this
// check passes.
bool isKnownMode(SplayMode mode)
{
    const auto value = static_cast<int64_t>(mode);
    return value >= 0 && value < static_cast<int64_t>(splayModeCount);
}

} // namespace

// For an unknown mode it returns a shared empty map, so callers can loop over the result without a
// check. The reference points into splayAngleOptions and is used here only while the node lock is
// held.
const SplayAngleMap& HardwareComponentImpl::currentSplayMap() const
{
    static const SplayAngleMap none;
    return isKnownMode(splayMode) ? splayAngleOptions[modeIndex(splayMode)] : none;
}

void HardwareComponentImpl::notifySplayChanged()
{
    ChangeMsg msg{ this, ChangeAspect(ASPECT_COMPONENT_SPLAY) };
    NotifyListeners(&msg);
}

// False when the current mode has no angles. Otherwise every connection (in use only, or all) must
// allow splay, and a component with no connections passes.
bool HardwareComponentImpl::canSplay(bool inUseOnly) const
{
    Guard guard(Node::lock);
    if (currentSplayMap().empty())
        return false;
    const auto joints = inUseOnly ? getConnectionsInUse() : getConnections();
    return std::all_of(joints.connections.begin(), joints.connections.end(),
                       [](const Connection& joint) { return joint.canSplay; });
}

// The caller holds the node lock. The change is refused when any in-use connection cannot splay or
// no entry's angle is within tolerance of the request. It is unchanged when the current splay
// already has that angle. Otherwise the entry is stored and its angle set as the orientation's
// middle component.
HardwareComponentImpl::SplayChange HardwareComponentImpl::applySplayAngle(math::Angle angle)
{
    const auto joints = getConnectionsInUse();
    if (std::any_of(joints.connections.begin(), joints.connections.end(),
                    [](const Connection& joint) { return !joint.canSplay; }))
        return SplayChange::refused;
    const auto& map = currentSplayMap();
    const auto entry = std::find_if(map.begin(), map.end(),
                                    [angle](const auto& e) { return math::almostEqual(e.second, angle); });
    if (entry == map.end())
        return SplayChange::refused;
    // Compared by angle only, so a different name with the same angle counts as unchanged and the
    // stored name stays.
    if (currentSplay && math::almostEqual(currentSplay->second, entry->second))
        return SplayChange::unchanged;
    currentSplay = *entry;
    // A placement that refuses the orientation keeps its own; the splay stays set all the same.
    setOrientation(Orientation(0.0, entry->second, 0.0));
    return SplayChange::changed;
}

math::Angle HardwareComponentImpl::closestSplayAngle(math::Angle angle) const
{
    double best = 0.0;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& [splayName, value] : currentSplayMap())
    {
        const double distance = std::fabs(angle - value);
        if (distance < bestDistance)
        {
            best = value;
            bestDistance = distance;
        }
    }
    return best;
}

bool HardwareComponentImpl::announce(SplayChange change)
{
    // Listeners (the cluster) act on other components: they hear of the change only after this
    // component's lock is released, so that no two component locks are taken in both orders. The
    // callers hold the cluster's lock (ClusterHold), which the cluster's answer takes.
    if (change == SplayChange::changed)
        notifySplayChanged();
    return change != SplayChange::refused;
}

// Returns true when the splay changed or was already at this angle, false when refused; listeners
// hear only of a real change.
bool HardwareComponentImpl::setSplayAngle(math::Angle angle)
{
    const ClusterHold cluster(*this);
    SplayChange change;
    {
        Guard guard(Node::lock);
        change = applySplayAngle(angle);
    }
    return announce(change);
}

bool HardwareComponentImpl::setSplayAngle(const std::string& splayName)
{
    const ClusterHold cluster(*this);
    SplayChange change = SplayChange::refused;
    {
        Guard guard(Node::lock);
        const auto& map = currentSplayMap();
        // Selected by value, so a name whose angle equals an earlier entry's stores that entry's
        // name.
        const auto entry =
            std::find_if(map.begin(), map.end(), [&splayName](const auto& e) { return e.first == splayName; });
        if (entry != map.end())
            change = applySplayAngle(entry->second);
    }
    return announce(change);
}

bool HardwareComponentImpl::setClosestSplayAngle(math::Angle angle)
{
    const ClusterHold cluster(*this);
    SplayChange change;
    {
        Guard guard(Node::lock);
        change = applySplayAngle(closestSplayAngle(angle));
    }
    return announce(change);
}

// Values are the current mode's angles sorted ascending; an unset splay counts as 0.0. Example:
// angles -0.2, 0 and 0.2 with current 0 give 0.2 going up (upper_bound) and -0.2 going down (the
// one before lower_bound). At either end the current value is returned.
math::Angle HardwareComponentImpl::getNextSplayValue(bool up) const
{
    Guard guard(Node::lock);
    if (!canSplay(true))
        return 0.0;
    const double current = currentSplay ? currentSplay->second.getRadians() : 0.0;
    std::vector<double> values;
    for (const auto& entry : currentSplayMap())
        values.push_back(entry.second);
    std::sort(values.begin(), values.end());
    if (up)
    {
        const auto above = std::upper_bound(values.begin(), values.end(), current);
        return above != values.end() ? *above : current;
    }
    const auto below = std::lower_bound(values.begin(), values.end(), current);
    return below != values.begin() ? *std::prev(below) : current;
}

// Copies all splayModeCount maps with their max_load_factor; currentSplay and the orientation are
// left as they are and no message is sent.
void HardwareComponentImpl::setSplayAngleOptions(const SplayAngleMaps& maps)
{
    Guard guard(Node::lock);
    for (std::size_t i = 0; i < splayModeCount; ++i)
    {
        splayAngleOptions[i] = maps[i];
        splayAngleOptions[i].max_load_factor(maps[i].max_load_factor());
    }
}

SplayAngleMaps HardwareComponentImpl::getSplayAngleOptions() const
{
    Guard guard(Node::lock);
    return splayAngleOptions;
}

SplayAngleMap HardwareComponentImpl::getCurrentSplayAngleOptions() const
{
    Guard guard(Node::lock);
    return canSplay(true) ? currentSplayMap() : SplayAngleMap();
}

math::Angle HardwareComponentImpl::getMinSplayAngleValue() const
{
    Guard guard(Node::lock);
    if (!canSplay(true))
        return 0.0;
    double smallest = twoPi;
    for (const auto& entry : currentSplayMap())
        smallest = std::min<double>(smallest, entry.second);
    return smallest;
}

math::Angle HardwareComponentImpl::getMaxSplayAngleValue() const
{
    Guard guard(Node::lock);
    if (!canSplay(true))
        return 0.0;
    // Starts at 0.0, so a map of only negative angles reports 0.0.
    double largest = 0.0;
    for (const auto& entry : currentSplayMap())
        largest = std::max<double>(largest, entry.second);
    return largest;
}

math::Angle HardwareComponentImpl::getSplayValue() const
{
    Guard guard(Node::lock);
    // A stored splay is reported only while canSplay(true) holds; hasSplayAngle below ignores that
    // condition.
    return canSplay(true) && currentSplay ? currentSplay->second : math::Angle(0.0);
}

std::string HardwareComponentImpl::getSplayAngle() const
{
    Guard guard(Node::lock);
    return canSplay(true) && currentSplay ? currentSplay->first : std::string("0.0");
}

bool HardwareComponentImpl::hasSplayAngle() const
{
    Guard guard(Node::lock);
    return currentSplay.has_value();
}

// Does nothing when no splay is set; otherwise clears it, zeroes the orientation and always
// announces a change.
void HardwareComponentImpl::resetSplay()
{
    const ClusterHold cluster(*this);
    {
        Guard guard(Node::lock);
        if (!currentSplay)
            return;
        currentSplay.reset();
        setOrientation(Orientation(0.0, 0.0, 0.0));
    }
    announce(SplayChange::changed);
}

bool HardwareComponentImpl::canSetSplayMode(SplayMode mode) const
{
    Guard guard(Node::lock);
    return isKnownMode(mode) && !splayAngleOptions[modeIndex(mode)].empty();
}

// Ignores an unknown or empty mode and the mode already set. The angle before the switch (0.0 when
// splay is not possible) is carried to the nearest angle of the new mode; for example 0.25 with
// new angles 0 and 0.3 becomes 0.3.
void HardwareComponentImpl::setSplayMode(SplayMode mode)
{
    const ClusterHold cluster(*this);
    SplayChange change;
    {
        Guard guard(Node::lock);
        if (!canSetSplayMode(mode) || mode == splayMode)
            return;
        const math::Angle previous = getSplayValue();
        splayMode = mode;
        // The mode stays switched even when no splay of the new mode can be set.
        change = applySplayAngle(closestSplayAngle(previous));
    }
    announce(change);
}

SplayMode HardwareComponentImpl::getSplayMode() const
{
    Guard guard(Node::lock);
    return splayMode;
}

std::vector<SplayMode> HardwareComponentImpl::getAvailableSplayModes() const
{
    Guard guard(Node::lock);
    std::vector<SplayMode> modes;
    // Only these three modes are offered, in this order, each when it has angles.
    for (const SplayMode mode : { SplayMode::compression, SplayMode::groundstack, SplayMode::hardpin })
        if (canSetSplayMode(mode))
            modes.push_back(mode);
    return modes;
}

} // namespace velmora::hardware
