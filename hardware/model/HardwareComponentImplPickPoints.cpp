// Pick points of a component.

#include "hardware/model/HardwareComponentImpl.h"

#include "core/math/Tolerance.h"

#include <algorithm>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;
using mechanical::ConnectionOption;
using mechanical::ForcePoint;

namespace {

// Suffix of the generated mirror of a pick point off the centre plane.
constexpr const char* mirrorSuffix = "Negative";

// Exact match on wll, name and category, with locations compared within math::almostEqual's
// tolerance; setPickpointsToActive uses it to skip a point already made active.
bool samePoint(const ForcePoint& a, const ForcePoint& b)
{
    return a.wll == b.wll && math::almostEqual(a.location, b.location) && a.name == b.name && a.category == b.category;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Counts only offered points. With includeMasked false, a component whose points are all masked
// reports none, as does a quill box with something other than a compression strap below it.
bool HardwareComponentImpl::hasPickPoints(bool includeMasked) const
{
    return !getPickPoints(includeMasked).empty();
}

ForcePointMap HardwareComponentImpl::getPickPoints(bool includeMasked) const
{
    // A quill box offers pick points only while nothing, or a compression strap, is below it. The
    // neighbours are looked up before the component lock is taken (see the class comment).
    if (getComponentType() == ComponentType::quillbox)
    {
        const auto below = getNeighbors(mechanical::Below);
        // Only the first neighbour below is checked, and this refusal holds even when
        // includeMasked is set.
        if (!below.empty() && below.front()->getComponentType() != ComponentType::compressionstrap)
            return {};
    }
    Guard guard(Node::lock);
    if (includeMasked)
        return pickPoints;
    // A point is dropped when any active connection option lists its name as masked.
    const auto activeOptions = getActiveConnectionOptions();
    ForcePointMap offered;
    for (const auto& entry : pickPoints)
    {
        // A named member, not a structured binding: lambdas capture bindings only from C++20 on.
        const std::string& pointName = entry.first;
        const bool masked = std::any_of(activeOptions.begin(), activeOptions.end(), [&](const ConnectionOption& option) {
            return contains(option.getMaskedPickPoints(), pointName);
        });
        if (!masked)
            offered.emplace(pointName, entry.second);
    }
    return offered;
}

// With overrides in force and ignoreOverrides false, the overrides of every active option that has
// them are merged in option order without duplicates, each filtered only by its own option's mask,
// and the stored defaults are not looked at. Otherwise the stored defaults are kept unless any
// active option masks them; for example defaults {A, B} with one option masking B give {A}.
std::vector<std::string> HardwareComponentImpl::getDefaultPickpoints(bool ignoreOverrides) const
{
    Guard guard(Node::lock);
    std::vector<std::string> defaults;
    const auto activeOptions = getActiveConnectionOptions();
    if (!ignoreOverrides)
    {
        bool overridden = false;
        for (const auto& option : activeOptions)
        {
            if (!option.hasDefaultPickPointOverrides())
                continue;
            overridden = true;
            for (const auto& pointName : option.getDefaultPickPointOverrides())
                if (!contains(defaults, pointName) && !option.masksPickPoint(pointName))
                    defaults.push_back(pointName);
        }
        // Overrides stand even when their own option masks every one of them.
        if (overridden)
            return defaults;
    }
    for (const auto& pointName : defaultPickpoints)
    {
        const bool masked = std::any_of(activeOptions.begin(), activeOptions.end(),
                                        [&pointName](const ConnectionOption& option) { return option.masksPickPoint(pointName); });
        if (!masked)
            defaults.push_back(pointName);
    }
    return defaults;
}

std::vector<ForcePoint> HardwareComponentImpl::getActivePickPoints() const
{
    Guard guard(Node::lock);
    return activePickPoints;
}

void HardwareComponentImpl::clearActivePickPoints()
{
    Guard guard(Node::lock);
    activePickPoints.clear();
}

// Clears every earlier active point too, since it goes through setPickpointsToActive.
bool HardwareComponentImpl::setPickpointToActive(std::string pickPointName)
{
    return setPickpointsToActive({ std::move(pickPointName) });
}

// Replaces the whole active list. A name missing from pickPoints makes the result false, but the
// other names are still applied. An off-centre point also gets a mirror across y = 0 with the same
// wll and the name plus the suffix; its category is left at the default. Example: P at (1, 2, 0)
// adds P, and PNegative at (1, -2, 0).
bool HardwareComponentImpl::setPickpointsToActive(std::vector<std::string> names)
{
    Guard guard(Node::lock);
    activePickPoints.clear();
    bool allFound = true;
    for (const auto& pointName : names)
    {
        const auto found = pickPoints.find(pointName);
        if (found == pickPoints.end())
        {
            allFound = false;
            continue;
        }
        const ForcePoint& point = found->second;
        // Duplicates are checked against the points already made active, so a name listed twice is
        // applied once.
        if (std::any_of(activePickPoints.begin(), activePickPoints.end(),
                        [&point](const ForcePoint& active) { return samePoint(active, point); }))
            continue;
        activePickPoints.push_back(point);
        if (math::almostZero(point.location.y))
            continue;
        ForcePoint mirror;
        mirror.location = { point.location.x, -point.location.y, point.location.z };
        mirror.wll = point.wll;
        mirror.name = point.name + mirrorSuffix;
        activePickPoints.push_back(std::move(mirror));
    }
    return allFound;
}

bool HardwareComponentImpl::getCanProvideLonePickPoint() const
{
    Guard guard(Node::lock);
    return canProvideLonePickPoint;
}

void HardwareComponentImpl::setCanProvideLonePickPoint(bool canProvide)
{
    Guard guard(Node::lock);
    canProvideLonePickPoint = canProvide;
}

} // namespace velmora::hardware
