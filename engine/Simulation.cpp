/*
 * Keeps the measurements in a hash map keyed by UID, guarded by one lock. Every method but the
 * constructor and destructor takes that lock, looks the measurement up and forwards to it, so a
 * measurement pointer is used only while the map cannot erase it. Membership calls also take the
 * measurement's own lock, nested beneath the container's. An unknown UID falls back to a neutral
 * answer rather than failing. Run and flag objects pass through to the measurement unchanged.
 */
#include "engine/Simulation.h"

#include <mutex>
#include <utility>

namespace velmora {

Simulation::Simulation()
{
    // The map rehashes as soon as elements outnumber buckets.
    measurements.max_load_factor(1.0f);
}

Simulation::~Simulation() = default;

Measurement* Simulation::find(uint64_t id) const
{
    // The pointer stays valid only while the caller holds lock, since removal destroys the owned
    // measurement.
    const auto it = measurements.find(id);
    return it != measurements.end() ? it->second.get() : nullptr;
}

uint64_t Simulation::createMeasurement(MeasurementType type)
{
    // The measurement is built and its UID read before the lock is taken, so construction does not
    // hold up other callers.
    auto measurement = std::make_unique<Measurement>(type);
    const uint64_t id = measurement->getUid();
    std::lock_guard<const Lock> guard(lock);
    measurements.emplace(id, std::move(measurement));
    return id;
}

void Simulation::removeMeasurements(const std::vector<uint64_t>& ids)
{
    std::lock_guard<const Lock> guard(lock);
    // An unknown UID erases nothing. A removed measurement is destroyed here, under the lock,
    // through its unique_ptr.
    for (const uint64_t id : ids)
        measurements.erase(id);
}

void Simulation::removeAllMeasurements()
{
    std::lock_guard<const Lock> guard(lock);
    measurements.clear();
}

bool Simulation::hasMeasurement(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    return find(id) != nullptr;
}

std::size_t Simulation::size() const
{
    std::lock_guard<const Lock> guard(lock);
    return measurements.size();
}

std::vector<uint64_t> Simulation::getMeasurementsList(const MeasurementType* filter) const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> ids;
    // Reserves room for every measurement even when a filter keeps fewer.
    ids.reserve(measurements.size());
    for (const auto& [id, measurement] : measurements)
        if (!filter || measurement->getType() == *filter)
            ids.push_back(id);
    return ids;
}

bool Simulation::addMembers(uint64_t id, const std::vector<uint64_t>& groups)
{
    std::lock_guard<const Lock> guard(lock);
    Measurement* const measurement = find(id);
    if (!measurement)
        return false;
    // The measurement's lock nests inside the container's, in the order the header sets, and the
    // member group changes under both.
    std::lock_guard<const Lock> measurementGuard(measurement->getLock());
    measurement->getMembers().addMembers(groups);
    return true;
}

bool Simulation::removeMembers(uint64_t id, const std::vector<uint64_t>& groups)
{
    std::lock_guard<const Lock> guard(lock);
    Measurement* const measurement = find(id);
    if (!measurement)
        return false;
    std::lock_guard<const Lock> measurementGuard(measurement->getLock());
    // True only when the member group reports more than zero removals, so UIDs that were never
    // members give false.
    return measurement->getMembers().removeMembers(groups) > 0;
}

std::vector<uint64_t> Simulation::getMeasurementGroupList(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    const Measurement* const measurement = find(id);
    if (!measurement)
        return {};
    std::lock_guard<const Lock> measurementGuard(measurement->getLock());
    return measurement->getMembers().getMembers();
}

MeasurementType Simulation::getMeasurementType(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    const Measurement* const measurement = find(id);
    // An unknown UID reads as Coverage, the same as a real Coverage measurement; hasMeasurement
    // tells the two apart.
    return measurement ? measurement->getType() : MeasurementType::Coverage;
}

MeasurementSpec Simulation::getMeasurementSpec(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    const Measurement* const measurement = find(id);
    // An unknown UID yields a default-constructed MeasurementSpec.
    return measurement ? measurement->getSpec() : MeasurementSpec{};
}

void Simulation::setMeasurementSpec(uint64_t id, MeasurementSpec spec)
{
    std::lock_guard<const Lock> guard(lock);
    if (Measurement* const measurement = find(id))
        measurement->setSpec(std::move(spec));
}

bool Simulation::isBusy(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    const Measurement* const measurement = find(id);
    // False both for an idle measurement and for an unknown one.
    return measurement && measurement->isBusy();
}

void Simulation::setBusy(uint64_t id, bool busy)
{
    std::lock_guard<const Lock> guard(lock);
    if (Measurement* const measurement = find(id))
        measurement->setBusy(busy);
}

uint64_t Simulation::cancelCount(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    const Measurement* const measurement = find(id);
    return measurement ? measurement->cancelCount() : 0;
}

std::shared_ptr<SaferVector<uint64_t>> Simulation::installJobIds(uint64_t id, uint64_t cancelsSeen)
{
    std::lock_guard<const Lock> guard(lock);
    Measurement* const measurement = find(id);
    // Null tells the caller that the measurement is gone, so it has no run records to fill.
    return measurement ? measurement->installJobIds(cancelsSeen) : nullptr;
}

void Simulation::addCancelFlag(uint64_t id, const std::shared_ptr<SaferVector<uint64_t>>& run,
                               std::shared_ptr<std::atomic<bool>> flag)
{
    std::lock_guard<const Lock> guard(lock);
    // The forwarding runs under the container lock, so the measurement cannot be removed mid-call.
    // For an unknown UID the flag is simply released.
    if (Measurement* const measurement = find(id))
        measurement->addCancelFlag(run, std::move(flag));
}

void Simulation::dropJobIds(uint64_t id, const std::shared_ptr<SaferVector<uint64_t>>& run)
{
    std::lock_guard<const Lock> guard(lock);
    if (Measurement* const measurement = find(id))
        measurement->dropJobIds(run);
}

std::vector<uint64_t> Simulation::copyJobIds(uint64_t id) const
{
    std::lock_guard<const Lock> guard(lock);
    const Measurement* const measurement = find(id);
    // An unknown UID gives an empty list. Because the list is returned, the caller can act on each
    // job after the lock is released.
    return measurement ? measurement->copyJobIds() : std::vector<uint64_t>{};
}

void Simulation::raiseCancelFlags(uint64_t id)
{
    std::lock_guard<const Lock> guard(lock);
    if (Measurement* const measurement = find(id))
        measurement->raiseCancelFlags();
}

void Simulation::clearJobIds(uint64_t id)
{
    std::lock_guard<const Lock> guard(lock);
    if (Measurement* const measurement = find(id))
        measurement->clearJobIds();
}

} // namespace velmora
