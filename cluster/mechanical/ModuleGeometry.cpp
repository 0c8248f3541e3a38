/*
 * Chooses named connection points on one module, for the mask's side and end. sidePoints supplies
 * a side's points, either stored or with joint overrides. endGroup keeps those at the extreme x.
 * majorConnectionPoint accepts that group only when it has one member. minorConnectionPoint
 * narrows it further by y. A chosen point passes through toTilted. Any ambiguity writes a text
 * block to standard error and yields an empty result. corner and majorCornerPoint read the
 * component's named corners instead.
 */
#include "cluster/mechanical/ModuleGeometry.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "core/logger/StandardErrorWriter.h"
#include "core/math/Tolerance.h"
#include "hardware/model/HardwareComponent.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace velmora::mechanical::geometry {

namespace {

using Mask = ClusterConfig::PointBitmask;
using Group = std::vector<ForcePoint>;

bool has(uint32_t mask, uint32_t bit)
{
    return (mask & bit) != 0;
}

const char* sideWord(uint32_t mask)
{
    return has(mask, Mask::upper) ? "upper" : "lower";
}

const char* endWord(uint32_t mask)
{
    return has(mask, Mask::front) ? "front" : "rear";
}

// The points of the side whose x is approximately the greatest (front) or least (rear), in name
// order; empty without a side or an end.
Group endGroup(const hardware::HardwareComponent& module, uint32_t mask, bool withOverrides)
{
    // Both an end bit and a side bit are needed: sidePoints returns an empty map without a side,
    // and this returns an empty group without an end.
    if (!has(mask, Mask::front) && !has(mask, Mask::rear))
        return {};
    const auto points = sidePoints(module, mask, withOverrides);
    if (points.empty())
        return {};
    const bool front = has(mask, Mask::front);
    // The reference starts at the first point in name order and becomes the extreme x. For
    // example, front with x values 0.5, 0.5 and -0.2 gives a reference of 0.5 and a group of two.
    double reference = points.begin()->second.location.x;
    for (const auto& [name, point] : points)
        reference = front ? std::max(reference, point.location.x) : std::min(reference, point.location.x);
    Group group;
    // The match is by tolerance, not exact equality, so several points can end up in the group.
    for (const auto& [name, point] : points)
        if (math::almostEqual(point.location.x, reference))
            group.push_back(point);
    return group;
}

ForcePoint tilted(const hardware::HardwareComponent& module, const math::Mat4& rollPitch, ForcePoint point)
{
    point.location = toTilted(module, rollPitch, point.location);
    return point;
}

// One candidate line of the minor-point diagnostics: tab, name, "(", x, ", ", y, ", ", z, newline,
// in the component's frame and the stream's default number format.
void writeCandidates(std::ostream& out, const Group& points)
{
    // Locations here are the untilted ones, because callers pass groups from endGroup, not the
    // tilted results.
    for (const auto& point : points)
        out << '\t' << point.name << '(' << point.location.x << ", " << point.location.y << ", " << point.location.z
            << '\n';
}

void emit(const std::ostringstream& text)
{
    StandardErrorWriter::write(text.str());
}

// The irregular spacing of the rear left and rear centre candidates lists is part of the text.
const char* minorCandidatesSuffix(uint32_t mask)
{
    // A mask that also has right never gets the rear left/centre spacing.
    const bool rearLeftOrCenter = has(mask, Mask::rear) && (has(mask, Mask::left) || has(mask, Mask::center))
        && !has(mask, Mask::right);
    return rearLeftOrCenter ? ". Candidates:\n " : ". Candidates: \n";
}

void reportAmbiguousMinor(const hardware::HardwareComponent& module, uint32_t mask, const char* lateral,
                          const Group& candidates)
{
    std::ostringstream text;
    text << "Ambiguous " << sideWord(mask) << ' ' << endWord(mask) << ' ' << lateral << " connection point for "
         << module.getName() << minorCandidatesSuffix(mask);
    writeCandidates(text, candidates);
    emit(text);
}

std::optional<ForcePoint> selectByY(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                    uint32_t mask, const Group& group, bool greatest)
{
    // An empty group returns empty without writing anything, unlike the even-count case in
    // selectCenter.
    if (group.empty())
        return std::nullopt;
    double reference = group.front().location.y;
    for (const auto& point : group)
        reference = greatest ? std::max(reference, point.location.y) : std::min(reference, point.location.y);
    Group selected;
    for (const auto& point : group)
        if (math::almostEqual(point.location.y, reference))
            selected.push_back(point);
    // Only a unique extreme y is accepted. Two points within tolerance of the greatest y give a
    // "right" diagnostic that lists both.
    if (selected.size() == 1)
        return tilted(module, rollPitch, selected.front());
    reportAmbiguousMinor(module, mask, greatest ? "right" : "left", selected);
    return std::nullopt;
}

std::optional<ForcePoint> selectCenter(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                       uint32_t mask, const Group& group)
{
    // A centre needs an odd count so that one median exists. With 3 points the median index is (3
    // - 1) / 2 = 1.
    if (group.size() % 2 == 0)
    {
        std::ostringstream text;
        text << "Even number of " << sideWord(mask) << ' ' << endWord(mask)
             << " Major connection points. Cannot have a center point. Major Points:"
             << (has(mask, Mask::front) ? "\n" : " \n");
        writeCandidates(text, group);
        emit(text);
        return std::nullopt;
    }
    // nth_element reorders a copy, so matches and the diagnostic keep the group's name order.
    Group byY = group;
    const auto median = byY.begin() + static_cast<std::ptrdiff_t>((byY.size() - 1) / 2);
    std::nth_element(byY.begin(), median, byY.end(),
                     [](const ForcePoint& a, const ForcePoint& b) { return a.location.y < b.location.y; });
    const ForcePoint candidate = *median;
    Group matches;
    // The median itself always matches, so a size of 1 means no other point shares its y within
    // tolerance.
    for (const auto& point : group)
        if (math::almostEqual(point.location.y, candidate.location.y))
            matches.push_back(point);
    if (matches.size() == 1)
        return tilted(module, rollPitch, candidate);
    reportAmbiguousMinor(module, mask, "center", matches);
    return std::nullopt;
}

} // namespace

std::map<std::string, ForcePoint> sidePoints(const hardware::HardwareComponent& module, uint32_t mask,
                                             bool withOverrides)
{
    // Upper is checked first, so a mask with both side bits reads the upper side.
    const ConnectionPosition side = has(mask, Mask::upper) ? Above : has(mask, Mask::lower) ? Below : None;
    if (side == None)
        return {};
    // With overrides: the side's points as its joints in use make them (a side without a joint in
    // use, such as a grid's top, keeps its stored points). Without: the stored points alone.
    if (withOverrides)
        return module.getConnectionPoints(side, false);
    // The stored map is keyed by position, and a position that is absent gives an empty map.
    const auto stored = module.getConnectionPointMap(false);
    const auto found = stored.find(side);
    return found == stored.end() ? std::map<std::string, ForcePoint>() : found->second;
}

math::Vector3T<double> toTilted(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                const math::Vector3T<double>& p)
{
    // The module transform and rollPitch are multiplied into one matrix, which is then applied to
    // p.
    return (rollPitch * module.getTransform()).transformPoint(p);
}

std::optional<ForcePoint> majorConnectionPoint(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                               uint32_t mask, bool withOverrides)
{
    const Group group = endGroup(module, mask, withOverrides);
    // No point gives empty silently. Two or more give a diagnostic that lists only names, without
    // the coordinates the minor diagnostics print.
    if (group.size() == 1)
        return tilted(module, rollPitch, group.front());
    if (group.size() >= 2)
    {
        std::ostringstream text;
        text << "Ambiguous " << sideWord(mask) << ' ' << endWord(mask) << " connection point for " << module.getName()
             << ". Candidates: ";
        for (const auto& point : group)
            text << '\t' << point.name << '\n';
        emit(text);
    }
    return std::nullopt;
}

std::optional<ForcePoint> minorConnectionPoint(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                               uint32_t mask, bool withOverrides)
{
    // When several lateral bits are set, right wins over left and left wins over centre.
    if (!has(mask, Mask::left) && !has(mask, Mask::right) && !has(mask, Mask::center))
        return std::nullopt;
    const Group group = endGroup(module, mask, withOverrides);
    if (has(mask, Mask::right))
        return selectByY(module, rollPitch, mask, group, true);
    if (has(mask, Mask::left))
        return selectByY(module, rollPitch, mask, group, false);
    return selectCenter(module, rollPitch, mask, group);
}

std::optional<ForcePoint> corner(const hardware::HardwareComponent& module, uint32_t mask)
{
    const bool upper = has(mask, Mask::upper);
    const bool front = has(mask, Mask::front);
    // One side bit and one end bit are both required, and upper wins when both side bits are set.
    if ((!upper && !has(mask, Mask::lower)) || (!front && !has(mask, Mask::rear)))
        return std::nullopt;
    if (upper)
        return front ? module.getUpperFrontCorner() : module.getUpperRearCorner();
    return front ? module.getLowerFrontCorner() : module.getLowerRearCorner();
}

math::Vector3T<double> majorCornerPoint(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                        uint32_t mask)
{
    const auto point = corner(module, mask);
    // With no corner, the result is a default-constructed vector and is not run through toTilted.
    if (!point)
        return {};
    return toTilted(module, rollPitch, point->location);
}

} // namespace velmora::mechanical::geometry
