/*
 * Searches near-field corrections for the cabinets of a cluster and its optional twin by asking a
 * level probe for levels at probe points. engageClusters saves the clusters' orientations, cabinet
 * orientations and correction presets once, then applies the working pitch, splay angles and
 * corrections stored by setWorkingResult. computeNFCs works only while engaged, and restore puts
 * the saved state back. computeNFCs first measures, one group at a time, how the levels change per
 * correction step, then runs rounds that predict by superposition and check each prediction with
 * one fresh calculation. Every public method takes the same lock, and nested calls such as
 * buildGroups and runSPLComputation take it again.
 */
#include "optimization/AcousticOptimizer.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/NFCGroup.h"
#include "optimization/NFCUtils.h"
#include "optimization/OptimizationParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

namespace velmora::optimization {

namespace {

using Guard = std::lock_guard<const Lock>;
using Speakers = std::deque<std::shared_ptr<hardware::LoudspeakerImpl>>;

// Corrections run in whole steps from -10 up to 0; searchIncrement never leaves this range, and at
// either end it can move only inward.
constexpr double nfcLowest = -10.0;
constexpr double nfcHighest = 0.0;
// NaN stands for a missing level and, in a cabinet's nfc, for no correction.
constexpr double noLevel = std::numeric_limits<double>::quiet_NaN();

Speakers loudspeakersOf(const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster)
{
    return cluster ? cluster->getChildren<hardware::LoudspeakerImpl>() : Speakers{};
}

// The number a correction's name stands for; NaN when the name is no number as a whole.
double nfcValueOf(const std::string& name)
{
    const char* begin = name.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Examples: "-3" gives -3, "-3 dB" gives NaN because text is left over, and an empty name
    // gives NaN because nothing is read.
    return end == begin || *end != '\0' ? noLevel : value;
}

double largestValue(const CurveAlongS& curve)
{
    // With no level at all the result stays the lowest double, which fails any sensitivity
    // threshold above it.
    double largest = std::numeric_limits<double>::lowest();
    for (const auto& sample : curve.getSamples())
        if (!std::isnan(sample.value) && sample.value > largest)
            largest = sample.value;
    return largest;
}

bool hasAnyLevel(const CurveAlongS& curve)
{
    for (const auto& sample : curve.getSamples())
        if (!std::isnan(sample.value))
            return true;
    return false;
}

// The mean distance of levels + change * step from the target, over the probe points where the
// target is defined: a point beyond the target's ends is left out rather than making the whole
// error NaN. NaN when the target is defined at no point, or a level is missing where it is.
// The three curves hold the probe points in one order; an empty change adds nothing.
double targetError(const CurveAlongS& levels, const CurveAlongS& target, const CurveAlongS& change = CurveAlongS(),
                   double step = 0.0)
{
    const std::vector<CurveValue> level = levels.getSamples();
    const std::vector<CurveValue> wanted = target.getSamples();
    const std::vector<CurveValue> delta = change.getSamples();
    // Curves of different lengths cannot be matched point for point, so they give NaN.
    if (level.size() != wanted.size() || (!delta.empty() && delta.size() != level.size()))
        return noLevel;
    // Example: levels 0 and 2, target 1 and 1, and change 0.5 and 0.5 at step -2 predict -1 and 1,
    // so the errors are 2 and 0 and the mean is 1; a target NaN at a third point would leave that
    // point out.
    double sum = 0.0;
    std::size_t defined = 0;
    for (std::size_t i = 0; i < level.size(); ++i)
    {
        if (std::isnan(wanted[i].value))
            continue;
        const double predicted = delta.empty() ? level[i].value : level[i].value + delta[i].value * step;
        sum += std::fabs(predicted - wanted[i].value);
        ++defined;
    }
    if (defined == 0)
        return noLevel;
    return sum == 0.0 ? 0.0 : sum / static_cast<double>(defined);
}

// The increment of one group's correction that the superposed levels predict best. predicted:
// the levels with the increments already chosen for earlier groups of this round.
double searchIncrement(const NFCGroup& group, const CurveAlongS& predicted, const CurveAlongS& target)
{
    const double x0 = group.nfc;
    // Direction: upward from the lowest value, downward from the highest. In between it goes
    // upward when one step down would leave the predicted levels with the larger mean absolute
    // value.
    double direction = -1.0;
    if (x0 == nfcLowest)
        direction = 1.0;
    else if (x0 != nfcHighest &&
             (predicted - group.sensitivity).absMean() > (predicted + group.sensitivity).absMean())
        direction = 1.0;

    const double startError = targetError(predicted, target);
    // With no usable starting error there is nothing to compare, so the group keeps its value.
    if (std::isnan(startError))
        return 0.0;
    double x = 0.0;
    double best = 0.0;
    double bestError = startError;
    double previousError = startError;
    // Walks one step at a time while the new value stays in range, keeps the step with the lowest
    // error, and stops at the first step whose error rises; equal errors continue. Example: from
    // -2 downward it takes at most 8 steps, reaching -10.
    while (x0 + x + direction >= nfcLowest && x0 + x + direction <= nfcHighest)
    {
        x += direction;
        const double error = targetError(predicted, target, group.sensitivity, x);
        if (std::isnan(error))
            break;
        if (error < bestError)
        {
            best = x;
            bestError = error;
        }
        if (previousError < error)
            break;
        previousError = error;
    }
    return best;
}

std::vector<CabinetConfig> withNFCs(std::vector<CabinetConfig> cabinets, const std::vector<NFCGroup>& groups)
{
    for (const auto& group : groups)
        for (const uint64_t i : group.cabinetIndices)
            if (i < cabinets.size())
                cabinets[i].nfc = group.nfc;
    return cabinets;
}

// Marks every cabinet as having no correction, the answer when a calculation brings no levels.
std::vector<CabinetConfig> withoutNFCs(std::vector<CabinetConfig> cabinets)
{
    for (auto& cabinet : cabinets)
        cabinet.nfc = noLevel;
    return cabinets;
}

} // namespace

AcousticOptimizer::AcousticOptimizer(LevelProbe probe, std::shared_ptr<model::LoudspeakerClusterImpl> optimised,
                                     std::shared_ptr<model::LoudspeakerClusterImpl> twin)
    : computeLevels(std::move(probe)), cluster(std::move(optimised)), partnerCluster(std::move(twin))
{
}

void AcousticOptimizer::setParams(std::shared_ptr<OptimizationParams> value)
{
    Guard guard(lock);
    params = std::move(value);
}

void AcousticOptimizer::setTargetCurve(CurveAlongS curve)
{
    Guard guard(lock);
    targetCurve = std::move(curve);
}

void AcousticOptimizer::setReferenceS(double s)
{
    Guard guard(lock);
    referenceS = s;
}

void AcousticOptimizer::setProbePoints(std::vector<AutoSplayFieldpoint> points)
{
    Guard guard(lock);
    probePoints = std::move(points);
}

void AcousticOptimizer::setOtherClusterIds(std::vector<uint64_t> ids)
{
    Guard guard(lock);
    otherClusterIds = std::move(ids);
}

std::vector<AutoSplayFieldpoint> AcousticOptimizer::getProbePoints() const
{
    Guard guard(lock);
    return probePoints;
}

bool AcousticOptimizer::isEngaged() const
{
    Guard guard(lock);
    return engaged;
}

std::vector<CabinetConfig> AcousticOptimizer::getSavedCabinets() const
{
    Guard guard(lock);
    return savedCabinets;
}

Orientation AcousticOptimizer::getSavedOrientation() const
{
    Guard guard(lock);
    return savedOrientation;
}

void AcousticOptimizer::setWorkingResult(std::vector<CabinetConfig> cabinets, math::Angle pitch)
{
    Guard guard(lock);
    // A result whose length differs from the cluster's current cabinet count is ignored without
    // notice, so an accepted result matches the cluster as it was when set.
    if (!cluster || cabinets.size() != loudspeakersOf(cluster).size())
        return;
    workingCabinets = std::move(cabinets);
    workingPitch = pitch;
}

// Called with the lock held from engageClusters. A missing cluster or twin records an empty state.
void AcousticOptimizer::saveState()
{
    const auto record = [](const std::shared_ptr<model::LoudspeakerClusterImpl>& target) {
        SavedCluster saved;
        if (!target)
            return saved;
        saved.orientation = target->getOrientation();
        for (const auto& speaker : loudspeakersOf(target))
            saved.cabinets.push_back({ speaker, speaker->getOrientation(), NFCUtils::getCurrentNFC(speaker) });
        return saved;
    };
    savedClusterState = record(cluster);
    savedPartnerState = record(partnerCluster);

    savedOrientation = savedClusterState.orientation;
    // savedCabinets mirrors the cluster's record: the uid, the correction read as a number from
    // the preset name, and splay data only from the second cabinet on, the first keeping its
    // default values.
    savedCabinets.assign(savedClusterState.cabinets.size(), CabinetConfig{});
    for (std::size_t j = 0; j < savedCabinets.size(); ++j)
    {
        const auto& speaker = savedClusterState.cabinets[j].speaker;
        savedCabinets[j].uid = speaker->getUid();
        savedCabinets[j].nfc = nfcValueOf(savedClusterState.cabinets[j].nfcPreset);
        if (j >= 1)
        {
            savedCabinets[j].splay = speaker->getSplayAngle();
            savedCabinets[j].angle = speaker->getSplayValue();
        }
    }
}

void AcousticOptimizer::engage(const std::shared_ptr<model::LoudspeakerClusterImpl>& target, const Orientation& own)
{
    // The cluster keeps its saved roll and yaw and takes the working pitch.
    target->setOrientation(Orientation(own.roll, workingPitch, own.yaw));
    const auto speakers = loudspeakersOf(target);
    // A cluster may have lost cabinets meanwhile, or a twin have more than the cluster: only
    // cabinets with an entry are touched.
    for (std::size_t j = 0; j < speakers.size() && j < workingCabinets.size(); ++j)
    {
        NFCUtils::setNFC(speakers[j], workingCabinets[j].nfc);
        // The first cabinet keeps its orientation; each later one gets the working angle as its
        // pitch, with zero roll and yaw.
        if (j >= 1)
            speakers[j]->setOrientation(Orientation(0.0, workingCabinets[j].angle, 0.0));
    }
    target->syncNeighborTransforms();
}

void AcousticOptimizer::engageClusters()
{
    Guard guard(lock);
    if (!cluster)
        return;
    // Saving only on the first engage keeps a second call from recording the working state as the
    // one to restore.
    if (!engaged)
        saveState();
    engage(cluster, savedClusterState.orientation);
    if (partnerCluster)
        engage(partnerCluster, savedPartnerState.orientation);
    engaged = true;
}

void AcousticOptimizer::restoreCluster(const std::shared_ptr<model::LoudspeakerClusterImpl>& target,
                                       const SavedCluster& saved, std::exception_ptr& firstFailure)
{
    // Each setter on its own: one that refuses must not leave the rest in the working state.
    const auto attempt = [&firstFailure](auto&& step) {
        try
        {
            step();
        }
        catch (...)
        {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    };
    attempt([&] { target->setOrientation(saved.orientation); });
    Speakers current;
    // If reading the cabinets fails, current stays empty and no cabinet is restored.
    attempt([&] { current = loudspeakersOf(target); });
    for (const auto& cabinet : saved.cabinets)
    {
        // Cabinets removed since saving are skipped; cabinets added since are left as they are.
        if (std::find(current.begin(), current.end(), cabinet.speaker) == current.end())
            continue;
        attempt([&] { cabinet.speaker->setOrientation(cabinet.orientation); });
        attempt([&] { NFCUtils::setNFCPreset(cabinet.speaker, cabinet.nfcPreset); });
    }
    attempt([&] { target->syncNeighborTransforms(); });
}

void AcousticOptimizer::restore()
{
    Guard guard(lock);
    if (!engaged || !cluster)
        return;
    std::exception_ptr firstFailure;
    restoreCluster(cluster, savedClusterState, firstFailure);
    if (partnerCluster)
        restoreCluster(partnerCluster, savedPartnerState, firstFailure);
    // The saved state is dropped and engaged cleared even when a step failed, so the next engage
    // saves afresh; only then is the first failure rethrown.
    savedCabinets.clear();
    savedClusterState = {};
    savedPartnerState = {};
    engaged = false;
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

CurveAlongS AcousticOptimizer::runSPLComputation(bool withOtherClusters)
{
    Guard guard(lock);
    if (!cluster)
        return CurveAlongS();
    // The probe gets the other clusters' ids when asked, then the cluster's, then the twin's.
    std::vector<uint64_t> ids = withOtherClusters ? otherClusterIds : std::vector<uint64_t>{};
    ids.push_back(cluster->getUid());
    if (partnerCluster)
        ids.push_back(partnerCluster->getUid());
    // A probe that brings no result must not leave the levels of an earlier one as if fresh.
    for (auto& point : probePoints)
        point.level = noLevel;
    computeLevels(std::move(ids), probePoints);

    std::vector<CurveValue> samples;
    samples.reserve(probePoints.size());
    // Levels are read back from the probe points after the call.
    for (const auto& point : probePoints)
        samples.push_back({ point.s, point.level, point.xz });
    return CurveAlongS(std::move(samples));
}

std::vector<NFCGroup> AcousticOptimizer::buildGroups() const
{
    Guard guard(lock);
    if (!params)
        return {};
    const std::vector<uint64_t> grouping = params->getGrouping();
    const std::size_t count = workingCabinets.size();
    // Summed with a guard: an entry above the cabinet count, or entries whose sum would wrap,
    // describe no cluster.
    uint64_t total = 0;
    for (const uint64_t size : grouping)
    {
        // Written as total > count - size so the check cannot overflow. Example with 8 cabinets:
        // grouping 3,5 passes; grouping 3,6 fails at 6 because 3 > 8 - 6.
        if (size > count || total > count - size)
            return {};
        total += size;
    }
    if (total != count)
        return {};

    const Speakers speakers = loudspeakersOf(cluster);
    const Speakers twinSpeakers = loudspeakersOf(partnerCluster);
    std::vector<NFCGroup> groups;
    uint64_t next = 0;
    // Groups cover consecutive cabinets in grouping order. Each holds the cluster's and the twin's
    // cabinet at the same index, so both get one correction.
    for (const uint64_t size : grouping)
    {
        NFCGroup group;
        group.maxSensitivity = 0.0;
        for (uint64_t k = 0; k < size; ++k, ++next)
        {
            group.cabinetIndices.push_back(next);
            if (next < speakers.size())
                group.speakers.push_back(speakers[next]);
            if (next < twinSpeakers.size())
                group.speakers.push_back(twinSpeakers[next]);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<CabinetConfig> AcousticOptimizer::computeNFCs()
{
    Guard guard(lock);
    if (!cluster || !computeLevels || !params)
        return {};
    const TuningParams tuning = params->getTuningParams();
    // Before engageClusters the loudspeakers do not hold the working result, so it comes back
    // unchanged.
    if (!engaged)
        return workingCabinets;
    std::vector<NFCGroup> groups = buildGroups();
    if (groups.empty())
        return workingCabinets;

    // Phase 1: the baseline without corrections and each group's level change per step.
    NFCUtils::setClusterNFCs(groups);
    CurveAlongS levels = runSPLComputation(true);
    if (!hasAnyLevel(levels))
        return withoutNFCs(workingCabinets);
    const double probe = tuning.nfcProbeValue;
    // Sensitivity is the level change per step upward: probing at -3 with levels 1.5 lower gives
    // (-1.5) * (-1/3) = 0.5. A probe value of 0 gives zero sensitivity.
    const double perStep = probe == 0.0 ? 0.0 : 1.0 / probe;
    for (auto& group : groups)
    {
        group.nfc = probe;
        for (const auto& speaker : group.speakers)
            NFCUtils::setNFC(speaker, probe);
        const CurveAlongS probed = runSPLComputation(true);
        if (!hasAnyLevel(probed))
            return withoutNFCs(workingCabinets);
        group.sensitivity = (probed - levels) * perStep;
        group.maxSensitivity = largestValue(group.sensitivity);
        // Reset before the next group is probed, so each change is measured with every other group
        // at 0.
        group.nfc = 0.0;
        for (const auto& speaker : group.speakers)
            NFCUtils::setNFC(speaker, 0.0);
    }

    // Phase 2: rounds of a superposition search, each checked by one calculation.
    const double reference = levels.findValForS(referenceS);
    // All levels become relative to the level at referenceS, measured without corrections.
    levels = levels - reference;
    // The target at every probe point, NaN only where the target curve is not defined (a level
    // the engine did not deliver is no reason to leave the point out).
    std::vector<CurveValue> probed;
    probed.reserve(probePoints.size());
    for (const auto& point : probePoints)
        probed.push_back({ point.s, 0.0, point.xz });
    // The target is interpolated at each probe point's s.
    const CurveAlongS target = targetCurve.lerp(CurveAlongS(std::move(probed)));
    double error = targetError(levels, target);
    // At most maxNfcIterations rounds; a NaN error ends the search.
    for (int round = 0; !std::isnan(error) && round < maxNfcIterations; ++round)
    {
        std::vector<double> increments(groups.size(), 0.0);
        CurveAlongS predicted = levels;
        bool anyChange = false;
        for (std::size_t b = 0; b < groups.size(); ++b)
        {
            // NaN counts as not sensitive enough.
            if (!(groups[b].maxSensitivity > tuning.nfcSensitivityThreshold))
                continue;
            increments[b] = searchIncrement(groups[b], predicted, target);
            if (increments[b] != 0.0)
            {
                // Later groups search against a prediction that already includes the earlier
                // groups' increments.
                predicted = predicted + groups[b].sensitivity * increments[b];
                anyChange = true;
            }
        }
        // No group moved, so another round would change nothing.
        if (!anyChange)
            break;
        for (std::size_t b = 0; b < groups.size(); ++b)
            groups[b].nfc += increments[b];
        NFCUtils::setClusterNFCs(groups);
        const CurveAlongS measured = runSPLComputation(true);
        if (!hasAnyLevel(measured))
            return withoutNFCs(workingCabinets);
        levels = measured - reference;
        // A NaN new error is not greater, so this round's values stay and the loop ends at its
        // condition.
        const double newError = targetError(levels, target);
        if (newError > error)
        {
            // The loudspeakers keep this round's values; the answer goes back to the last round
            // that did not make the error worse.
            for (std::size_t b = 0; b < groups.size(); ++b)
                groups[b].nfc -= increments[b];
            break;
        }
        error = newError;
    }
    // Each group's value is copied to its cabinets; uid and splay data come from the working
    // result.
    return withNFCs(workingCabinets, groups);
}

} // namespace velmora::optimization
