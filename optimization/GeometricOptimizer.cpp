/*
 * Chooses the splay angles of a loudspeaker cluster from geometry alone. A call to runOptimization
 * first places the top cabinets on an overshoot keel and turns it towards the audience. It then
 * bars splays narrower than a floor and runs coreRunner, which picks one splay per remaining
 * cabinet so that each front points along the theoretical keel. runUndershootLoop then repeats
 * coreRunner with a changing undershoot until the measured undershoot settles near its target, and
 * fillResult writes the cabinets, splays and pitch into the result. The keels, aim curves,
 * excluded splays and result are shared members read through the locked getters.
 */
#include "optimization/GeometricOptimizer.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "core/math/Tolerance.h"
#include "core/math/Units.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/AngleXZ.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/ArrayKeel.h"
#include "optimization/CoverageAreas.h"
#include "optimization/CoverageTarget.h"
#include "optimization/Interpolation.h"
#include "optimization/KeelSamplesPerCabinet.h"
#include "optimization/OptimizationParams.h"
#include "optimization/OvershootKeel.h"
#include "optimization/SpeakerKeel.h"
#include "optimization/SplayVector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

namespace velmora::optimization {

namespace {

// Used only to wrap angles in intoHalfTurns.
constexpr double geometricPi = 3.141592653589793;
// As a size_t, so it can scale target indices in coreRunner without casts.
constexpr auto cabinetSamples = static_cast<std::size_t>(KeelSamplesPerCabinet);
// A splay floor wider than this many degrees is brought down to it.
constexpr double widestSplayFloor = 1.0;

using Children = std::deque<std::shared_ptr<hardware::HardwareComponent>>;

// Into [-pi, pi); zero, subnormal, infinite and NaN angles as they are.
double intoHalfTurns(double angle)
{
    // An angle already in range still passes through the fmod below and comes back unchanged.
    if (!std::isnormal(angle))
        return angle;
    // Shifting by pi before fmod and back after maps 4.0 to fmod(7.1416, 6.2832) - pi = -2.2832,
    // that is 4 - 2pi; an angle of exactly pi comes out as -pi.
    double wrapped = std::fmod(angle + geometricPi, 2.0 * geometricPi);
    // fmod keeps the sign of its first argument: -4.0 gives -0.8584, which becomes 5.4248 here and
    // 2.2832 after the shift.
    if (wrapped < 0.0)
        wrapped += 2.0 * geometricPi;
    return wrapped - geometricPi;
}

// Plain distance in the XZ plane; hypot avoids overflow when squaring large coordinates.
double pointDistance(PointXZ a, PointXZ b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The leading number of a splay name; empty when the text does not start with one.
std::optional<double> leadingNumber(const std::string& name)
{
    const char* begin = name.c_str();
    char* end = nullptr;
    // strtod skips leading blanks and reads as much of a number as it can, so "10 deg" gives 10;
    // end stays at begin when no digits start the text.
    const double value = std::strtod(begin, &end);
    // strtod also accepts "nan", which would make every comparison with the floor false, so it
    // counts as no number.
    if (end == begin || std::isnan(value))
        return std::nullopt;
    return value;
}

// Empty when there are no areas or no segments, or when findIntersection finds no crossing for the
// ray.
std::optional<TrimPoint> hitOnAudience(const std::shared_ptr<CoverageAreas>& areas, const RayXZ& ray)
{
    const std::shared_ptr<AreaCrossSegments> segments = areas ? areas->getSegments() : nullptr;
    if (!segments)
        return std::nullopt;
    return segments->findIntersection(ray.getDirection(), ray.getOrigin());
}

// The end point of the last audience segment, read under the segments' lock; the origin when there
// is none.
PointXZ endOfAudience(const std::shared_ptr<CoverageAreas>& areas)
{
    const std::shared_ptr<AreaCrossSegments> segments = areas ? areas->getSegments() : nullptr;
    if (!segments)
        return {};
    std::lock_guard<const Lock> guard(segments->lock);
    return segments->segments.empty() ? PointXZ{} : segments->segments.back().endXZ;
}

// The splay window around the previous joint, in steps of the sorted names.
struct SplayWindow
{
    // Both are added to the previous splay's position in the names: from = position + down, to =
    // position + up + 1.
    int64_t up = 0;
    int64_t down = 0;
};

// Three bands by the farthest aim distance; a distance equal to a bound falls in the nearer band.
SplayWindow windowFor(double farthestAim, const TuningParams& tuning)
{
    if (farthestAim > tuning.farAimDistance)
        return { tuning.splayWindowFarUp, tuning.splayWindowFarDown };
    if (farthestAim > tuning.nearAimDistance)
        return { tuning.splayWindowMidUp, tuning.splayWindowMidDown };
    return { tuning.splayWindowNearUp, tuning.splayWindowNearDown };
}

// How far the desired outline is pulled towards the cabinet above: more for near audiences.
double blendWeight(double farthestAim, const TuningParams& tuning)
{
    // q runs from 0 at or below nearAimDistance to 1 at or beyond farAimDistance: near 10, far 30
    // and aim 20 give q = 0.5 and a weight halfway between the two.
    const double span = tuning.farAimDistance - tuning.nearAimDistance;
    // A zero span, or no aim distances at all (farthestAim stays -DBL_MAX), gives q = 0 and so
    // nearBlendWeight.
    const double q = span == 0.0
        ? 0.0
        : std::max(0.0, std::min(farthestAim, tuning.farAimDistance) - tuning.nearAimDistance) / span;
    return tuning.farBlendWeight + (tuning.nearBlendWeight - tuning.farBlendWeight) * (1.0 - q);
}

} // namespace

// A fresh empty overshoot keel lets getOvershootKeel return a keel before the first pass; runPass
// replaces it in any case.
GeometricOptimizer::GeometricOptimizer(std::shared_ptr<OptimizationParams> params_,
                                       std::shared_ptr<CoverageTarget> coverageTarget_,
                                       std::shared_ptr<model::LoudspeakerCluster> cluster_, PointXZ keelOrigin_)
    : params(std::move(params_))
    , coverageTarget(std::move(coverageTarget_))
    , cluster(std::move(cluster_))
    , keelOrigin(keelOrigin_)
    , overshootKeel(std::make_shared<OvershootKeel>())
{
}

// candidates must not be empty. The returned reference points into candidates, so it is only valid
// while that vector lives.
const GeometricOptimizer::NamedAngle& GeometricOptimizer::chooseSplay(const std::vector<NamedAngle>& candidates,
                                                                      double desiredDegrees)
{
    const NamedAngle* widest = &candidates.front();
    const NamedAngle* narrowest = &candidates.front();
    for (const NamedAngle& candidate : candidates)
    {
        if (candidate.degrees > widest->degrees)
            widest = &candidate;
        if (candidate.degrees < narrowest->degrees)
            narrowest = &candidate;
    }
    // A desired angle beyond either end takes that end; only between them does the nearest count.
    if (desiredDegrees > widest->degrees)
        return *widest;
    if (narrowest->degrees > desiredDegrees)
        return *narrowest;
    const NamedAngle* nearest = &candidates.front();
    for (const NamedAngle& candidate : candidates)
        if (std::fabs(desiredDegrees - candidate.degrees) < std::fabs(desiredDegrees - nearest->degrees))
            nearest = &candidate;
    return *nearest;
}

// history holds (undershoot tried, undershoot measured) pairs; the result is the tried value whose
// measurement is nearest the goal.
double GeometricOptimizer::bestUndershoot(const std::vector<std::pair<double, double>>& history, double goal)
{
    double best = 0.0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& tried : history)
    {
        const double distance = std::fabs(tried.second - goal);
        // Because of the <=, a later pair wins a tie; a NaN measurement never compares, so it is
        // never chosen, and with no usable pair the result is 0.
        if (distance <= bestDistance)
        {
            best = tried.first;
            bestDistance = distance;
        }
    }
    return best;
}

double GeometricOptimizer::undershootStep(double actual, double goal, double gain, double between)
{
    // The change is added to the undershoot, so the space between shrinks by it. Space 5, goal 1,
    // gain 1: a measurement of 4 gives 3, leaving 2; a measurement of 5 would leave 1, so it is
    // cut to 3.
    const double change = (actual - goal) * gain;
    return between - change < 2.0 ? between - 2.0 : change;
}

void GeometricOptimizer::runOptimization()
{
    // The lock is held for the whole pass, so the getters never see a half-built keel or result.
    std::lock_guard<const Lock> guard(lock);
    // Without params or cluster the previous result stays as it was.
    if (!params || !cluster)
        return;
    try
    {
        runPass();
    }
    catch (...)
    {
        // A lookup that fails in the middle of a pass (a splay name the hardware no longer allows,
        // a child removed meanwhile) ends the pass unfinished, not the request.
        result = AutoSplayResult();
    }
}

void GeometricOptimizer::runPass()
{
    // Cleared first, so a pass that stops early leaves a default result rather than the previous
    // pass's cabinets.
    result = AutoSplayResult();
    theoreticalKeel.setPoints({});
    uniformKeel.setPoints({});
    if (!buildOvershootKeel())
        return;
    // Must run after buildOvershootKeel, whose kept splays set the floor, and before coreRunner,
    // which skips the excluded names.
    excludeSplaysBelowFloor();
    // This first run only decides whether the loop is worth starting; the loop begins again from
    // an undershoot of 0.
    params->setUndershoot(0.0);
    if (!coreRunner())
        return;
    runUndershootLoop();
}

bool GeometricOptimizer::buildOvershootKeel()
{
    // Rebuilt from the cluster on each pass; the array keel of the previous pass is dropped so
    // coreRunner cannot reuse it by mistake.
    overshootKeel = std::make_shared<OvershootKeel>();
    arrayKeel.reset();
    overshootKeel->setPivot(cluster->getPivot());
    overshootKeel->setPitch(cluster->getOrientation().pitch);
    overshootKeel->setLocationXZ(keelOrigin);

    const Children children = cluster->getChildren<hardware::HardwareComponent>();
    std::size_t first = 0;
    // A top grid before the first loudspeaker sets the array origin. The search stops at the first
    // loudspeaker, so first stays 0 when there is none.
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->getComponentType() == hardware::ComponentType::topgrid)
            overshootKeel->setArrayOrigin(Placement::fromMatrix(children[i]->getTransform()));
        if (std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[i]))
        {
            first = i;
            break;
        }
    }

    const std::shared_ptr<CoverageAreas> areas = coverageTarget ? coverageTarget->getCoverageAreas() : nullptr;
    if (params->getLockTop())
    {
        // Cabinets are added one by one from the top until one's ray reaches the audience; each
        // one that misses stays on the keel.
        for (std::size_t i = first; i < children.size(); ++i)
        {
            const auto speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[i]);
            if (!speaker)
                continue;
            overshootKeel->addSpeaker(speaker, true);
            const std::size_t cabinet = overshootKeel->getSpeakerCount() - 1;
            const std::optional<TrimPoint> hit = hitOnAudience(areas, overshootKeel->getSpeakerRay(cabinet));
            if (!hit)
                continue;
            // The audience ends where the first cabinet that reaches it lands.
            if (areas)
            {
                // The target that moved to the hit is the farthest one, found before the cut,
                // whatever the rows' order.
                const std::optional<std::size_t> farthest = coverageTarget->farthestTarget();
                areas->endAt(*hit);
                if (farthest)
                    coverageTarget->moveTargetTo(*farthest, hit->xz);
            }
            // The constraint sits half a cabinet into the first one that lands: cabinet 2 gives
            // 2.5, and the overshoot covers ceil(samples per cabinet × 2.5) samples.
            const double top = static_cast<double>(cabinet) + 0.5;
            params->setTopConstraint(true, top);
            overshootKeel->setOvershootSamples(
                static_cast<uint64_t>(std::ceil(static_cast<double>(KeelSamplesPerCabinet) * top)));
            break;
        }
        // True as long as some cabinet was added, even when none reached the audience.
        return overshootKeel->getSpeakerCount() > 0;
    }

    const double top = params->getTopOvershootCabinets();
    // A top of 1.6 cabinets gives 1 whole cabinet and 2 cabinets on the keel, never more than the
    // cluster has children.
    const double wholeTop = std::isfinite(top) && top > 0.0 ? std::floor(top) : 0.0;
    const double cabinets = wholeTop + 1.0;
    const auto count = static_cast<std::size_t>(std::min(cabinets, static_cast<double>(children.size())));
    for (std::size_t i = first; i < children.size() && i < first + count; ++i)
        overshootKeel->addSpeaker(std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[i]), false);
    overshootKeel->syncNeighbors();
    if (overshootKeel->getSpeakerCount() == 0)
        return false;

    const std::vector<PointXZ> outline = overshootKeel->getKeelXZ(true);
    // The share of the keel's outline taken up by the top overshoot: 1.6 over 2 cabinets is 0.8; a
    // zero or non-finite top gives 0 and so the first segment.
    const double share = (top == 0.0 || !std::isfinite(top)) ? 0.0 : top / cabinets;
    // A top just below a whole number of cabinets rounds onto the last outline point, which
    // starts no segment: keep to the last segment.
    const int64_t lastSegment = static_cast<int64_t>(outline.size()) - 2;
    // With 9 outline points and a share of 0.8, round(10 × 0.8) = 8 is clamped to segment 7, the
    // last one.
    const auto index = static_cast<std::size_t>(
        std::clamp<int64_t>(roundToCount(static_cast<double>(outline.size() + 1) * share), 0, lastSegment));
    const RayXZ ray = SegmentXZ{ outline[index], outline[index + 1] }.getSegmentRay();
    const PointXZ end = endOfAudience(areas);
    const PointXZ origin = ray.getOrigin();
    const double toEnd = angleXZ({ end.x - origin.x, end.z - origin.z });
    const double along = angleXZ(ray.getDirection());
    // The pitch changes by the angle between that segment's direction and the line from its start
    // to the end of the audience.
    overshootKeel->setPitch(overshootKeel->getPitch() - (toEnd - along));
    // The outline the theoretical keel starts from must show the turn.
    overshootKeel->syncNeighbors();
    // The overshoot ends at the chosen outline point.
    overshootKeel->setOvershootSamples(static_cast<uint64_t>(index));
    return true;
}

void GeometricOptimizer::excludeSplaysBelowFloor()
{
    const Children children = cluster->getChildren<hardware::HardwareComponent>();
    // first stays at children.size() when no child is a loudspeaker, and then nothing is done.
    std::size_t first = children.size();
    for (std::size_t i = 0; i < children.size() && first == children.size(); ++i)
        if (std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[i]))
            first = i;
    const auto top = first < children.size() ? std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[first])
                                             : nullptr;
    if (!top)
        return;

    std::optional<std::string> floorName;
    SplayVector& kept = overshootKeel->getSplays();
    if (kept.size() > 0)
    {
        double narrowest = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < kept.size(); ++j)
        {
            const std::pair<std::string, math::Angle> splay = kept.getSplay(j);
            // The first kept splay always becomes the floor; after that only a strictly narrower
            // one replaces it.
            if (!floorName || splay.second < narrowest)
            {
                narrowest = splay.second;
                floorName = splay.first;
            }
        }
    }
    else if (first + 1 < children.size())
    {
        if (const auto next = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[first + 1]))
            floorName = next->getSplayAngle();
    }

    excludedSplays.clear();
    // No floor, or one that is no number, excludes nothing.
    const std::optional<double> floorValue = floorName ? leadingNumber(*floorName) : std::nullopt;
    if (!floorValue)
        return;
    // A throwaway vector allowed the top cabinet's splays, used only to turn names into angles.
    SplayVector scratch;
    scratch.setAllowedSplays(top);
    // A wider floor comes down to the widest floor as an angle: the hardware need not name a splay
    // of exactly that width, nor spell it any one way.
    double floorDegrees = widestSplayFloor;
    // The leading number is taken as degrees: "0.5" is parsed into an angle through the hardware's
    // own name, while "5" gives a floor of exactly widestSplayFloor.
    if (!(*floorValue > widestSplayFloor))
    {
        scratch.addSplayValue(*floorName);
        floorDegrees = scratch.at(0) * math::degreesPerRadian;
    }
    for (const std::string& name : scratch.getAllowedSplays())
    {
        const std::optional<math::Angle> angle = scratch.allowedAngle(name);
        if (!angle)
            continue;
        const double degrees = *angle * math::degreesPerRadian;
        // A name at the floor, however its angle was rounded on the way in, stays allowed.
        if (degrees < floorDegrees && !math::almostEqual(degrees, floorDegrees))
            excludedSplays.push_back(name);
    }
}

bool GeometricOptimizer::coreRunner()
{
    // Taken again here, because the undershoot loop calls coreRunner for each try.
    std::lock_guard<const Lock> guard(lock);
    if (!coverageTarget || !params)
        return false;
    const TuningParams tuning = params->getTuningParams();
    const int64_t remaining = params->getRemainingSamples();
    // A negative sample count is treated as none.
    coverageTarget->buildAimPoints(static_cast<std::size_t>(std::max<int64_t>(0, remaining)), aimAngles, tuning);
    constructTheoreticalKeel();
    // A keel the theoretical construction cannot reach ends the pass.
    if (result.getState() == keelUnreachable)
        return false;

    const std::vector<Keel::KeelPoint> targets = uniformKeel.getPoints();
    if (!overshootKeel || !cluster || theoreticalKeel.getPoints().empty() || targets.empty() || !aimDistances)
        return arrayKeel != nullptr;

    // The array keel starts as a copy of the overshoot keel, so the top cabinets and their splays
    // stay as placed.
    const auto keel = std::make_shared<ArrayKeel>(*overshootKeel);
    arrayKeel = keel;
    const auto cabinets = cluster->getChildren<hardware::LoudspeakerImpl>();
    const std::size_t kept = overshootKeel->getSpeakerCount();
    const std::shared_ptr<SpeakerKeel> top = keel->getSpeaker(0);
    // Every loudspeaker went away while the pass ran.
    if (!top || cabinets.empty())
        return false;

    const SegmentXZ topFront = top->getSpeakerAsSegment();
    const double frontLength = pointDistance(topFront.first, topFront.second);
    // reach is one front length less half a sample, the distance along the targets each new
    // cabinet is aimed over.
    const double sampleLength = frontLength == 0.0 ? 0.0 : frontLength / static_cast<double>(KeelSamplesPerCabinet);
    const double reach = frontLength - 0.5 * sampleLength;

    double farthestAim = -DBL_MAX;
    for (const CurveValue& sample : aimDistances->getSamples())
        if (!std::isnan(sample.value))
            farthestAim = std::max(farthestAim, sample.value);
    const SplayWindow window = windowFor(farthestAim, tuning);
    const double blend = blendWeight(farthestAim, tuning);

    SplayVector& splays = keel->getSplays();
    const std::vector<std::string> names = keel->getAllowedSplays();
    // Cabinets from this index on count as undershoot: they are not re-aimed and reuse the last
    // desired angle, 0 if none was computed.
    const int64_t undershootLimit =
        static_cast<int64_t>(params->getCabinetCount()) - roundToCount(params->getUndershootCabinets());

    double desired = 0.0;
    for (std::size_t i = kept; i < cabinets.size(); ++i)
    {
        if (static_cast<int64_t>(i) < undershootLimit)
        {
            const SegmentXZ front = keel->getSpeaker(i - 1)->getSpeakerAsSegment();
            // Each cabinet starts from the targets of the cabinet above it, clamped to the last
            // target.
            const std::size_t start = std::min(cabinetSamples * (i - 1), targets.size() - 1);
            const PointXZ target{ targets[start].x, targets[start].z };
            // The start target is pulled towards the lower end of the front above by the blend
            // weight.
            const PointXZ pulled = lerp(target, front.second, blend);
            std::size_t j = start;
            // Walk along the targets until one lies at least reach away from the pulled point, or
            // the targets end.
            while (j + 1 < targets.size() && pointDistance({ targets[j].x, targets[j].z }, pulled) < reach)
                ++j;
            const PointXZ aim{ targets[j].x, targets[j].z };
            const double edge = intoHalfTurns(angleXZ({ front.second.x - front.first.x, front.second.z - front.first.z }));
            const double wanted = intoHalfTurns(angleXZ({ aim.x - pulled.x, aim.z - pulled.z }));
            // The splay wanted at this joint is the turn from the front above to the line from the
            // pulled point to the aim, wrapped into [-pi, pi).
            desired = intoHalfTurns(edge - wanted);
        }

        std::size_t from = 0;
        std::size_t to = names.size();
        // From the third cabinet on, only names near the previous joint's splay may be used:
        // position 5, down -2 and up 3 allow names 3 to 8; a name not in the list puts the
        // position past its end.
        if (i >= 2)
        {
            const std::string previous = splays.getSplay(i - 2).first;
            const auto found = std::find(names.begin(), names.end(), previous);
            const auto p = static_cast<int64_t>(found - names.begin());
            from = static_cast<std::size_t>(std::max<int64_t>(0, p + window.down));
            to = static_cast<std::size_t>(std::clamp<int64_t>(p + window.up + 1, 0, static_cast<int64_t>(names.size())));
        }
        std::vector<NamedAngle> candidates;
        for (std::size_t k = from; k < to; ++k)
        {
            if (std::find(excludedSplays.begin(), excludedSplays.end(), names[k]) != excludedSplays.end())
                continue;
            // Names the splay vector gives no angle for are left out.
            if (const std::optional<math::Angle> angle = splays.allowedAngle(names[k]))
                candidates.push_back({ names[k], *angle * math::degreesPerRadian });
        }
        // No splay the hardware allows fits here: the pass cannot finish.
        if (candidates.empty())
            return false;

        // The desired angle is in radians and the candidates in degrees.
        splays.addSplayValue(chooseSplay(candidates, desired * math::degreesPerRadian).name);
        keel->appendCabinet(std::allocate_shared<SpeakerKeel>(std::allocator<SpeakerKeel>(), cabinets[i]));
        // Syncing before the next cabinet lets getSpeaker(i - 1) show the joint just chosen.
        keel->syncNeighbors();
    }
    return true;
}

double GeometricOptimizer::computeActualUndershoot()
{
    std::lock_guard<const Lock> guard(lock);
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::shared_ptr<CoverageAreas> areas = coverageTarget ? coverageTarget->getCoverageAreas() : nullptr;
    if (!arrayKeel || !areas || !params)
        return notANumber;
    const double rounding = params->getTuningParams().undershootRounding;

    const std::size_t count = arrayKeel->getSpeakerCount();
    // The s at which each cabinet's ray meets the audience; empty where it misses.
    std::vector<std::optional<double>> hits(count);
    for (std::size_t i = 0; i < count; ++i)
        if (const std::optional<TrimPoint> hit = hitOnAudience(areas, arrayKeel->getSpeakerRay(i)))
            hits[i] = hit->s;
    // With fewer than two cabinets no spacing per cabinet can be measured.
    if (count < 2)
        return -0.5;

    std::size_t lowest = count - 1;
    std::size_t skipped = 0;
    // Skip cabinets at the bottom that miss the audience, counting them, but keep at least two
    // cabinets to compare.
    while (lowest > 1 && !hits[lowest])
    {
        --lowest;
        ++skipped;
    }
    if (!hits[lowest] || !hits[lowest - 1])
        return -0.5;
    // When the lowest cabinet hits, the array keel's bottom of coverage is used; otherwise the s
    // of the lowest cabinet that hits.
    const double bottom = skipped == 0 ? arrayKeel->getBottomOfCoverageS(areas) : *hits[lowest];
    const double perCabinet = *hits[lowest - 1] - *hits[lowest];
    // bottom is expressed in cabinets, using the spacing in s of the two lowest hits.
    const double cabinets = (bottom == 0.0 || perCabinet == 0.0) ? 0.0 : bottom / perCabinet;
    const double steps = std::round(cabinets * rounding);
    // Rounded to steps of 1/rounding: rounding 10, bottom 3 and spacing 2 give 1.5; each skipped
    // cabinet then takes one off, so one skipped gives 0.5.
    const double rounded = (steps == 0.0 || rounding == 0.0) ? 0.0 : steps / rounding;
    return rounded - static_cast<double>(skipped);
}

void GeometricOptimizer::runUndershootLoop()
{
    std::lock_guard<const Lock> guard(lock);
    if (!overshootKeel || !params || !cluster || !coverageTarget || !coverageTarget->getCoverageAreas())
        return;
    const TuningParams tuning = params->getTuningParams();
    const double goal = tuning.undershootTarget;
    const std::function<bool(double)> open = [tuning](double value) {
        // A NaN measurement compares false and so counts as within tolerance.
        return std::fabs(value - tuning.undershootTarget) > tuning.undershootTolerance;
    };
    const auto cabinets = static_cast<double>(params->getCabinetCount());

    params->setUndershoot(0.0);
    if (!coreRunner())
        return;
    double actual = computeActualUndershoot();
    std::vector<std::pair<double, double>> history{ { 0.0, actual } };
    double smoothed = actual;
    // Starting at DBL_MAX keeps the loop open until three smoothed values in a row are within
    // tolerance, which takes at least two steps.
    double smoothed1 = DBL_MAX;
    double smoothed2 = DBL_MAX;
    // What lies between the top overshoot and the undershoot, to a tenth of a cabinet.
    const auto between = [&] {
        return cabinets - params->getTopOvershootCabinets() - params->getUndershootCabinets();
    };
    // It also stops once the space between, rounded to a tenth (2.04 becomes 2.0), is no longer
    // above 2 cabinets, or when the iteration limit is reached.
    for (int64_t step = 0; (open(smoothed) || open(smoothed1) || open(smoothed2))
         && std::floor(between() * 10.0 + 0.5) / 10.0 > 2.0 && step < tuning.undershootMaxIterations;
         ++step)
    {
        const double change = undershootStep(actual, goal, tuning.undershootGain, between());
        params->setUndershoot(params->getUndershootCabinets() + change);
        if (!coreRunner())
            return;
        actual = computeActualUndershoot();
        history.emplace_back(params->getUndershootCabinets(), actual);
        smoothed2 = smoothed1;
        smoothed1 = smoothed;
        // Exponential smoothing: relaxation 0.5, smoothed 2 and a new measurement of 1 give 1.5.
        smoothed = tuning.undershootRelaxation * actual + (1.0 - tuning.undershootRelaxation) * smoothed;
    }

    const double best = bestUndershoot(history, goal);
    // The keel is rebuilt only when the best undershoot is not the one last run, so that
    // fillResult reads a keel built with it.
    if (best != params->getUndershootCabinets())
    {
        params->setUndershoot(best);
        if (!coreRunner())
            return;
    }
    fillResult();
}

void GeometricOptimizer::fillResult()
{
    // One entry per loudspeaker in the cluster, in child order.
    const auto speakers = cluster->getChildren<hardware::LoudspeakerImpl>();
    SplayVector& splays = arrayKeel->getSplays();
    std::vector<CabinetConfig> configs;
    configs.reserve(speakers.size());
    for (std::size_t i = 0; i < speakers.size(); ++i)
    {
        CabinetConfig config;
        const std::shared_ptr<SpeakerKeel> cabinet = arrayKeel->getSpeaker(i);
        config.uid = cabinet ? cabinet->getLoudspeakerUid() : 0;
        // The first cabinet has no splay; cabinet i takes splay i - 1 when the vector holds that
        // many.
        if (i >= 1 && splays.size() >= i)
            config.splay = splays.getSplay(i - 1).first;
        configs.push_back(std::move(config));
    }
    result.setState(success);
    result.setClusterUid(cluster->getUid());
    result.setPitch(arrayKeel->getPitch());
    result.setCabinets(std::move(configs));
    result.setBottomOfCoverageS(arrayKeel->getBottomOfCoverageS(coverageTarget->getCoverageAreas()));
}

// Each getter takes the lock and returns a copy or a shared pointer, so a reader waits for a
// running pass to end.
AutoSplayResult GeometricOptimizer::getResult() const
{
    std::lock_guard<const Lock> guard(lock);
    return result;
}

void GeometricOptimizer::setSplDeviation(CurveAlongS deviation)
{
    std::lock_guard<const Lock> guard(lock);
    splDeviation = std::move(deviation);
}

std::shared_ptr<OvershootKeel> GeometricOptimizer::getOvershootKeel() const
{
    std::lock_guard<const Lock> guard(lock);
    return overshootKeel;
}

// Any keel set here is replaced at the start of the next pass.
void GeometricOptimizer::setOvershootKeel(std::shared_ptr<OvershootKeel> keel)
{
    std::lock_guard<const Lock> guard(lock);
    overshootKeel = std::move(keel);
}

std::shared_ptr<ArrayKeel> GeometricOptimizer::getArrayKeel() const
{
    std::lock_guard<const Lock> guard(lock);
    return arrayKeel;
}

std::vector<Keel::KeelPoint> GeometricOptimizer::getTheoreticalKeel() const
{
    std::lock_guard<const Lock> guard(lock);
    return theoreticalKeel.getPoints();
}

std::vector<Keel::KeelPoint> GeometricOptimizer::getUniformKeel() const
{
    std::lock_guard<const Lock> guard(lock);
    return uniformKeel.getPoints();
}

std::optional<CurveAlongS> GeometricOptimizer::getAimAngles() const
{
    std::lock_guard<const Lock> guard(lock);
    return aimAngles;
}

std::optional<CurveAlongS> GeometricOptimizer::getAimDistances() const
{
    std::lock_guard<const Lock> guard(lock);
    return aimDistances;
}

std::vector<std::string> GeometricOptimizer::getExcludedSplays() const
{
    std::lock_guard<const Lock> guard(lock);
    return excludedSplays;
}

} // namespace velmora::optimization
