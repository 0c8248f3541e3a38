/*
 * Decides which pick points carry a flown cluster and at what pitch it then hangs. updateConfig is
 * the entry point: it checks the request, clears the pitch and the active points when the action
 * picks new ones, then finds the points from the defaults, the client's names or a search. The
 * search (getOptimalSinglePickPoint) rates each point by getPickPointPitch, which may briefly
 * install trial connection offsets. updateConfig then activates the chosen option and points,
 * stores the pitch (keeping or levelling the roll) and lets the cluster roll. refreshConfig
 * replays the last request by the stored update type, and every refusal is reported as one line on
 * standard error.
 */
#include "cluster/mechanical/ClusterConfigFlown.h"

#include "cluster/mechanical/RestingHang.h"
#include "cluster/mechanical/RiggedCluster.h"
#include "core/Node.h"
#include "core/Orientation.h"
#include "core/Placement.h"
#include "core/logger/StandardErrorWriter.h"
#include "core/math/Tolerance.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/HardwareComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

// The flown pick-point configuration: which pick points carry the cluster, and the pitch at which
// it then hangs.

namespace velmora::mechanical {

namespace {

using Names = std::map<uint64_t, std::vector<std::string>>;

void report(const char* text)
{
    StandardErrorWriter::writeLine(text);
}

std::size_t countNames(const Names& names)
{
    // Counts names across all components, not components: {7: {"1", "2"}, 9: {"3"}} gives 3, which
    // updateConfig checks against the one or two names that setPickpoints allows.
    std::size_t count = 0;
    for (const auto& [uid, list] : names)
        count += list.size();
    return count;
}

bool isDecimal(const std::string& text)
{
    // Accepts ASCII digits only, with no sign, space or decimal point, so the later std::stoull
    // cannot fail on the form of the text.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names are exactly "1" ... "n" in some order. An empty name is no number and fails.
bool isNumberedOneToN(const std::map<std::string, ForcePoint>& points)
{
    // Catches distinct texts with one value: {"1", "01"} has n = 2, but "01" gives 1 again and
    // fails.
    std::set<uint64_t> seen;
    const uint64_t n = points.size();
    for (const auto& [name, point] : points)
    {
        // Longer texts cannot name a point of a real grid and would overflow.
        if (!isDecimal(name) || name.size() > 18)
            return false;
        const uint64_t value = std::stoull(name);
        // The values must lie in 1..n and be distinct, so n names must be exactly 1..n. For
        // example {"1", "3"} fails because 3 > 2.
        if (value < 1 || value > n || !seen.insert(value).second)
            return false;
    }
    return true;
}

// Every entry names a component that has pick points and only names it has (masked included).
bool isKnownRequest(const Names& request, const Names& available)
{
    // An empty request passes here; updateConfig refuses it through its own ok flag instead.
    for (const auto& [uid, list] : request)
    {
        const auto entry = available.find(uid);
        if (entry == available.end())
            return false;
        for (const auto& name : list)
            if (std::find(entry->second.begin(), entry->second.end(), name) == entry->second.end())
                return false;
    }
    return true;
}

} // namespace

double ClusterConfigFlown::getPickPointPitch(math::Vector3T<double> pickPoint, std::vector<math::Matrix4x4T<double>> offsets)
{
    // With trial offsets, the current offsets are saved and installed around the single
    // centre-of-gravity query. They are restored and the neighbour transforms synced again before
    // the pitch is computed, so the trial never outlives the call.
    ClusterHold hold(*this);
    const bool trial = !offsets.empty();
    std::vector<math::Matrix4x4T<double>> saved;
    if (trial)
    {
        saved = getConnectionOffsets();
        setConnectionOffsets(std::move(offsets));
        cluster->syncNeighborTransforms();
    }
    const auto cog = getClusterCenterOfGravity(true);
    if (trial)
    {
        setConnectionOffsets(std::move(saved));
        cluster->syncNeighborTransforms();
    }
    // The pitch that brings the centre of gravity straight below the point. With dx = 0.3 and dz =
    // -1, atan(0.3) is about 0.29 rad. atan keeps the result inside +-pi/2, and an exact 0 in
    // either difference gives 0, which also avoids dividing by zero.
    const double dx = cog.x - pickPoint.x;
    const double dz = cog.z - pickPoint.z;
    if (dx == 0.0 || dz == 0.0)
        return 0.0;
    return std::atan(-dx / dz);
}

ClusterConfigFlown::SinglePickPoint ClusterConfigFlown::getOptimalSinglePickPoint(math::Angle pitch, double lateralOffset,
                                                                                  bool)
{
    ClusterHold hold(*this);
    SinglePickPoint result;
    if (cluster->getNumComponents() == 0)
        return result;
    // Only topgrid and slider components count as candidates. The first of each kind in UID order
    // is kept, so points.at below always finds the chosen candidate's entry.
    const auto points = cluster->getPickPoints(false);
    std::shared_ptr<hardware::HardwareComponent> firstGrid;
    std::shared_ptr<hardware::HardwareComponent> firstSlider;
    std::size_t candidates = 0;
    for (const auto& [uid, byName] : points)
    {
        const auto component = cluster->moduleStack().getChild<hardware::HardwareComponent>(uid);
        if (!component)
            continue;
        const auto type = component->getComponentType();
        if (type != hardware::ComponentType::topgrid && type != hardware::ComponentType::slider)
            continue;
        candidates += byName.size();
        if (type == hardware::ComponentType::topgrid && !firstGrid)
            firstGrid = component;
        if (type == hardware::ComponentType::slider && !firstSlider)
            firstSlider = component;
    }
    // Without any candidate points the default result is returned: UID 0, no option and an empty
    // point.
    if (candidates == 0)
        return result;
    // A slider is searched in every position its options allow; a grid as it hangs.
    const auto candidate = cluster->hasSlider() && firstSlider ? firstSlider : firstGrid;
    if (!candidate)
        return result;
    // A slider is tried once per available connection option. A grid, or a slider without options,
    // gets one pass with no option, that is, under the present connection offsets.
    std::vector<std::optional<ConnectionOption>> passes;
    if (candidate == firstSlider)
        for (auto& option : candidate->getAvailableConnectionOptions(All))
            passes.emplace_back(std::move(option));
    if (passes.empty())
        passes.emplace_back(std::nullopt);

    const auto& pointsOfCandidate = points.at(candidate->getUid());
    double best = std::numeric_limits<double>::max();
    for (const auto& option : passes)
    {
        std::vector<math::Matrix4x4T<double>> trial;
        // The trial list sets an identity matrix and then the option's parent offset as the
        // connection offsets for the pitch question.
        if (option && option->getParent())
            trial = { math::Matrix4x4T<double>(), option->getParent()->getOffset().getTransform() };
        double passBest = std::numeric_limits<double>::max();
        const ForcePoint* chosen = nullptr;
        for (const auto& [name, point] : pointsOfCandidate)
        {
            // Only points at the lateral offset of the present hang qualify, so the search stays
            // on the same side of the centre plane.
            if (!math::almostEqual(point.location.y, lateralOffset))
                continue;
            const double difference = pitch - getPickPointPitch(point.location, trial);
            const double distance = std::fabs(difference);
            // A NaN pitch is skipped. The strict comparisons keep the first point, in name order,
            // and the first option that reaches the best distance.
            if (distance < passBest && !std::isnan(difference))
            {
                chosen = &point;
                passBest = distance;
            }
        }
        if (chosen != nullptr && passBest < best)
        {
            best = passBest;
            result = SinglePickPoint{ candidate->getUid(), option, *chosen };
        }
    }
    return result;
}

Names ClusterConfigFlown::clientPickPointNames() const
{
    // Active names that the component's available list lacks are dropped, as are components
    // missing from that list altogether.
    const auto available = cluster->getAvailablePickPoints(true);
    Names result;
    for (const auto& [uid, names] : cluster->getActivePickPointNames())
    {
        const auto own = available.find(uid);
        if (own == available.end())
            continue;
        for (const auto& name : names)
            if (std::find(own->second.begin(), own->second.end(), name) != own->second.end())
                result[uid].push_back(name);
    }
    return result;
}

bool ClusterConfigFlown::hangsFromOneRow(const std::map<uint64_t, std::vector<ForcePoint>>& active)
{
    const auto locations = pickPointLocations(active);
    // No active points counts as not one row.
    return !locations.empty() && pickPointRows(locations).size() == 1;
}

double ClusterConfigFlown::lateralOffsetOfActivePickPoints() const
{
    // Takes the last point with a positive y in map and list order. A point at negative y never
    // counts, so a lateral pair yields its positive member.
    double offset = 0.0;
    for (const auto& [uid, list] : cluster->getActivePickPoints())
        for (const auto& point : list)
            if (point.location.y > 0.0)
                offset = point.location.y;
    return offset;
}

double ClusterConfigFlown::currentPitch() const
{
    return cluster->clusterPlacement().getOrientation().pitch;
}

bool ClusterConfigFlown::setClusterPitch(double pitch, std::optional<double> keptRoll) const
{
    // A pitch that cannot be computed (a centre of gravity that is not finite) is never stored.
    if (!std::isfinite(pitch))
        return false;
    const Orientation current = cluster->clusterPlacement().getOrientation();
    double roll = current.roll;
    // The roll is levelled only when a roll before the request is given and the stack does not
    // roll itself. It is also levelled when either that earlier roll or the present one would, at
    // the new pitch, turn the grid over. The reset call in updateConfig passes no earlier roll, so
    // the roll stays.
    if (keptRoll && !freeToRoll() && (turnsGridOver(*keptRoll, pitch) || turnsGridOver(roll, pitch)))
        roll = 0.0;
    return cluster->clusterPlacement().setOrientation(Orientation(roll, pitch, current.yaw));
}

bool ClusterConfigFlown::freeToRoll() const
{
    ClusterHold hold(*this);
    const auto top = cluster->hasSlider() ? cluster->getSlider() : cluster->getGrid();
    if (!top)
        return false;
    const auto points = top->getActivePickPoints();
    // An empty list is not free to roll. A y counts as central when it is exactly 0 or its
    // magnitude is below math::toleranceLimit.
    return !points.empty() && std::all_of(points.begin(), points.end(), [](const ForcePoint& point) {
        return point.location.y == 0.0 || std::fabs(point.location.y) < math::toleranceLimit;
    });
}

bool ClusterConfigFlown::turnsGridOver(double roll, double pitch) const
{
    const auto grid = cluster->getGrid();
    if (!grid)
        return false;
    const auto transform = grid->getTransform();
    // Subtracting the transformed origin cancels the translation, leaving the grid's turned z
    // axis.
    const math::Vector3T<double> up =
        transform.transformPoint({ 0.0, 0.0, 1.0 }) - transform.transformPoint({ 0.0, 0.0, 0.0 });
    return pointsDown(up, roll, pitch);
}

double ClusterConfigFlown::pitchOfSearchResult(const SinglePickPoint& found, bool inverseParentOffset)
{
    // Without an option, or without a parent, the list stays empty and the present offsets are
    // used. updateConfig passes true only for a single named point with a pitch, and there the
    // inverse parent offset alone is installed.
    std::vector<math::Matrix4x4T<double>> trial;
    if (found.option && found.option->getParent())
    {
        const auto parentOffset = found.option->getParent()->getOffset().getTransform();
        if (inverseParentOffset)
            trial = { parentOffset.inverse() };
        else
            trial = { math::Matrix4x4T<double>(), parentOffset };
    }
    return getPickPointPitch(found.point.location, trial);
}

void ClusterConfigFlown::substituteMaskedGridPoints(Names& names) const
{
    const auto grid = cluster->getGrid();
    const auto slider = cluster->getSlider();
    // Acts only when the request names the grid and both a grid and a slider exist.
    if (!grid || !slider || names.count(grid->getUid()) == 0)
        return;
    const auto gridPoints = grid->getPickPoints(true);
    const auto sliderPoints = slider->getPickPoints(true);
    // Both numberings must be exactly 1..n. Otherwise nothing moves, which also keeps std::stod
    // and std::stoull below on plain numbers.
    if (!isNumberedOneToN(gridPoints) || !isNumberedOneToN(sliderPoints))
        return;
    // With 8 grid points, half is 4: a masked "6" moves to the slider's last point, for example
    // "3" on a 3-point slider, and a masked "2" moves to "1".
    const double half = static_cast<double>(gridPoints.size()) / 2.0;
    const std::string lastSliderPoint = std::to_string(sliderPoints.size());
    const auto unmasked = grid->getPickPoints(false);
    auto gridNames = names[grid->getUid()];
    std::vector<std::string> sliderNames;
    if (const auto entry = names.find(slider->getUid()); entry != names.end())
        sliderNames = entry->second;
    std::vector<std::string> moved;
    for (const auto& name : gridNames)
    {
        if (unmasked.count(name) != 0)
            continue;
        // A masked grid point of the upper half of the numbering moves to the slider's last
        // point, of the lower half to its first; an end already taken gives the other end.
        std::string replacement = std::stod(name) > half ? lastSliderPoint : std::string("1");
        if (std::find(sliderNames.begin(), sliderNames.end(), replacement) != sliderNames.end())
            replacement = replacement == "1" ? lastSliderPoint : std::string("1");
        sliderNames.push_back(replacement);
        moved.push_back(name);
    }
    for (const auto& name : moved)
        gridNames.erase(std::remove(gridNames.begin(), gridNames.end(), name), gridNames.end());
    // The sort is numeric, so "10" comes after "2" rather than before it.
    std::sort(sliderNames.begin(), sliderNames.end(),
              [](const std::string& a, const std::string& b) { return std::stoull(a) < std::stoull(b); });
    // Both entries are rebuilt, and an empty list is left out, so a grid whose names all moved
    // disappears from the request.
    names.erase(grid->getUid());
    names.erase(slider->getUid());
    if (!sliderNames.empty())
        names[slider->getUid()] = sliderNames;
    if (!gridNames.empty())
        names[grid->getUid()] = gridNames;
}

bool ClusterConfigFlown::passesArgumentChecks(uint64_t action, bool hasPitch, std::size_t requested, bool ok) const
{
    const bool bySearchOrDefaults = action == optimalPickpointForPitch || action == defaultPickpoints;
    // A search or default request that failed the lone-point check was already reported there, so
    // it is refused silently.
    if (bySearchOrDefaults && !ok)
        return false;
    if (bySearchOrDefaults && requested != 0)
    {
        report("Wrong params: updateConfig, wrong action - using default or finding optimal points yet trying to set a "
               "pickpoint?");
        return false;
    }
    if (bySearchOrDefaults && !hasPitch)
    {
        report("Wrong params: updateConfig, must provide pitch if requesting pick points for pitch");
        return false;
    }
    if (action == updatePitch && requested != 0)
    {
        report("Wrong params: updateConfig, updating pitch preserving active pick points, does not allow for changing "
               "pick point");
        return false;
    }
    if (action == setPickpoints && requested != 1 && requested != 2)
    {
        report("Wrong params: updateConfig, must provide 1x or 2x pickpoints if using configAction::setPickpoints");
        return false;
    }
    // The checks run in this order, so each request gets at most one message: the first check that
    // fails reports and stops.
    if (action == defaultPickpoints && cluster->getDefaultPickPoints().empty())
    {
        report("Cluster does not have a default pickpoint for flown");
        return false;
    }
    if (action == updatePitch && cluster->getNumActivePickPoints() == 0)
    {
        // The message depends on whether a pitch came with the request.
        report(hasPitch ? "Wrong params: updateConfig, updating pitch preserving active pick points, must have active "
                          "pickpoints"
                        : "Wrong params: updateConfig, must provide pitch if updating pitch");
        return false;
    }
    return true;
}

bool ClusterConfigFlown::updateConfig(uint64_t action, std::optional<math::Angle> pitch, Names request)
{
    ClusterHold hold(*this);
    const std::size_t requested = countNames(request);
    Names working = clientPickPointNames();
    // The lateral offset and the roll are read before any reset, so a later search and roll
    // decision see the hang the request started from.
    const double lateralOffset = lateralOffsetOfActivePickPoints();
    double workingPitch = pitch ? static_cast<double>(*pitch) : 0.0;
    const double rollBeforeRequest = cluster->clusterPlacement().getOrientation().roll;
    bool proceed = false;
    bool ok = false;

    switch (action)
    {
    case updatePitch:
        // Keeps the active pick points; without any it is refused, so it never resets.
        ok = true;
        break;
    case defaultPickpoints:
        working = cluster->getDefaultPickPoints();
        proceed = ok = true;
        break;
    case setPickpoints:
    {
        // Two named points with no pitch keep the present pitch. setClusterPitch stores it again
        // after the points are activated.
        if (!pitch && requested >= 2)
            workingPitch = currentPitch();
        working = request;
        const bool valid = isKnownRequest(request, cluster->getAvailablePickPoints(true));
        proceed = valid;
        // An empty request still counts as valid for proceeding, but ok is false.
        // passesArgumentChecks then refuses it for having no names.
        ok = valid && !request.empty();
        break;
    }
    case optimalPickpointForPitch:
        proceed = ok = true;
        break;
    // An unknown action is refused without a message.
    default:
        return false;
    }

    // A single pick point must exist and be allowed to carry the cluster alone.
    if (working.size() == 1 && working.begin()->second.size() == 1)
    {
        // Applies to whatever working holds at this point: the defaults, the request, or for
        // updatePitch the client's active names.
        const auto component = cluster->moduleStack().getChild<hardware::HardwareComponent>(working.begin()->first);
        if (!component)
        {
            report("Trying to set a pick point to active on a hardware component that does not exist");
            proceed = ok = false;
        }
        else if (!component->getCanProvideLonePickPoint())
        {
            report("Component cannot provide lone pick point");
            proceed = ok = false;
        }
    }

    // A request refused by its arguments, or by a rigging that already decides the refusal, is
    // refused before the reset: it changes nothing.
    if (!passesArgumentChecks(action, pitch.has_value(), requested, ok))
        return false;
    if (proceed)
    {
        // Only defaults, the search and a valid setPickpoints reset. Pitch 0 is stored without a
        // kept roll, so the roll is untouched, and the active points are cleared.
        setClusterPitch(0.0);
        cluster->clearActivePickPoints();
    }

    std::optional<std::pair<uint64_t, ConnectionOption>> optionToActivate;
    // Replaces the working names by the one point found and its hanging pitch, and records the
    // option to activate later. When nothing was found, this is UID 0 with an empty name.
    const auto searchForPitch = [&](bool inverseParentOffset) {
        const SinglePickPoint found = getOptimalSinglePickPoint(workingPitch, lateralOffset);
        workingPitch = pitchOfSearchResult(found, inverseParentOffset);
        if (found.option)
            optionToActivate.emplace(found.uid, *found.option);
        working = { { found.uid, { found.point.name } } };
    };

    switch (action)
    {
    case optimalPickpointForPitch:
        searchForPitch(false);
        setType(byPitch);
        break;
    case defaultPickpoints:
        setType(byPitch);
        break;
    case updatePitch:
    {
        const auto active = cluster->getActivePickPoints();
        if (pitch)
        {
            // One point named by the client (a lateral pair is one point and its mirror): the
            // pitch picks the point, at the same lateral offset, whose hang comes closest.
            if (working.size() == 1 && working.begin()->second.size() == 1)
            {
                searchForPitch(false);
                setType(byPitch);
            }
            else if (hangsFromOneRow(active))
            {
                // Several points in one row cannot hold a pitch: the stack swings back under
                // them. Refused before anything changes.
                return false;
            }
            break;
        }
        // Without a pitch, the new pitch is the hang from the first point of the one active
        // component. working is cleared, so the active points are left as they are.
        if (active.size() != 1)
        {
            report("Wrong params: updateConfig, must provide pitch if updating pitch");
            return false;
        }
        workingPitch = getPickPointPitch(active.begin()->second.front().location, {});
        setType(byPitch);
        working.clear();
        break;
    }
    case setPickpoints:
        if (requested == 2)
        {
            if (ok)
                substituteMaskedGridPoints(working);
            break;
        }
        if (pitch)
        {
            setType(byPitch);
            searchForPitch(true);
            break;
        }
        setType(byPickpoints);
        {
            const auto& [uid, names] = *request.begin();
            if (names.empty())
            {
                report("Pick Point in args does not exist.");
                ok = false;
                break;
            }
            bool found = false;
            bool masked = false;
            // The pitch is computed even for a point that was not found; ok then turns false, so
            // it is never stored.
            const ForcePoint point = cluster->getPickPoint(uid, names.front(), found, &masked);
            workingPitch = getPickPointPitch(point.location, {});
            if (!found)
            {
                report("Pick Point in args does not exist.");
                ok = false;
            }
            else if (masked)
            {
                // The slider's option masks the grid point: the slider's point closest in pitch
                // takes its place.
                const auto slider = cluster->getSlider();
                if (!slider)
                    ok = false;
                else
                {
                    // The slider point whose hang is nearest the grid point's hang wins, with the
                    // first in name order on ties. Without slider points the name stays empty and
                    // the pitch unchanged.
                    const auto sliderPoints = cluster->getPickPoints(false)[slider->getUid()];
                    std::string closest;
                    double closestPitch = workingPitch;
                    double distance = std::numeric_limits<double>::infinity();
                    for (const auto& [name, sliderPoint] : sliderPoints)
                    {
                        const double candidatePitch = getPickPointPitch(sliderPoint.location, {});
                        if (std::fabs(candidatePitch - workingPitch) < distance)
                        {
                            distance = std::fabs(candidatePitch - workingPitch);
                            closest = name;
                            closestPitch = candidatePitch;
                        }
                    }
                    working = { { slider->getUid(), { closest } } };
                    workingPitch = closestPitch;
                }
            }
        }
        break;
    default:
        break;
    }

    // A refusal at this point comes after any reset: nothing is activated and no pitch is stored.
    if (!ok)
        return false;
    if (optionToActivate)
    {
        const auto component = cluster->moduleStack().getChild<hardware::HardwareComponent>(optionToActivate->first);
        if (!component)
            ok = false;
        else
            cluster->SetActiveComponentConnectionOption(component, optionToActivate->second.getPosition(),
                                                        optionToActivate->second.getName());
    }
    if (!working.empty())
        ok = cluster->setPickPointsActive(working, true) && ok;
    // A stack hung from points that hold its roll keeps the roll it had, unless that would leave
    // it turned over (a client's write, or an earlier hang): no chain holds a grid upside down, so
    // the request starts from level across. The roll before the request counts, not one that the
    // activation of the points one component at a time passed through. Points on the centre plane
    // roll the stack themselves.
    ok = setClusterPitch(workingPitch, rollBeforeRequest) && ok;
    // The pitch above is the hang of the stack without its roll; the stack now settles under the
    // points it hangs from, with its roll.
    cluster->rollIfNecessary();
    return ok;
}

bool ClusterConfigFlown::refreshConfig()
{
    ClusterHold hold(*this);
    // byPickpoints replays the client's names with no pitch. byPitch with one active point
    // recomputes its hang, with two or more keeps the present pitch, and with none returns to the
    // defaults at that pitch. Any other type, such as a fresh clone's 0, is refused.
    switch (getType())
    {
    case byPickpoints:
        return updateConfig(setPickpoints, std::nullopt, clientPickPointNames());
    case byPitch:
    {
        const uint64_t active = cluster->getNumActivePickPoints();
        if (active == 1)
            return updateConfig(updatePitch, std::nullopt, {});
        if (active >= 2)
            return updateConfig(updatePitch, math::Angle(currentPitch()), {});
        return updateConfig(defaultPickpoints, math::Angle(currentPitch()), {});
    }
    default:
        return false;
    }
}

} // namespace velmora::mechanical
