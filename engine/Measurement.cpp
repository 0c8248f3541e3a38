#include "engine/Measurement.h"

#include <mutex>
#include <utility>

namespace velmora {

Measurement::Measurement(MeasurementType measurementType)
    : type(measurementType)
{
}

Measurement::~Measurement() = default;

MeasurementType Measurement::getType() const
{
    std::lock_guard<const Lock> guard(lock);
    return type;
}

MeasurementSpec Measurement::getSpec() const
{
    std::lock_guard<const Lock> guard(lock);
    return spec;
}

void Measurement::setSpec(MeasurementSpec value)
{
    std::lock_guard<const Lock> guard(lock);
    spec = std::move(value);
}

bool Measurement::isBusy() const
{
    std::lock_guard<const Lock> guard(lock);
    return busy.load();
}

void Measurement::setBusy(bool value)
{
    std::lock_guard<const Lock> guard(lock);
    clearJobIds();
    busy.store(value);
}

std::shared_ptr<SaferVector<uint64_t>> Measurement::installJobIds()
{
    std::lock_guard<const Lock> guard(lock);
    jobIds = std::make_shared<SaferVector<uint64_t>>();
    return jobIds;
}

std::vector<uint64_t> Measurement::copyJobIds() const
{
    std::lock_guard<const Lock> guard(lock);
    return jobIds ? jobIds->snapshot() : std::vector<uint64_t>{};
}

void Measurement::addCancelFlag(std::shared_ptr<std::atomic<bool>> flag)
{
    std::lock_guard<const Lock> guard(lock);
    cancelFlags.push_back(std::move(flag));
}

void Measurement::raiseCancelFlags()
{
    std::lock_guard<const Lock> guard(lock);
    for (const auto& flag : cancelFlags.snapshot())
        if (flag)
            flag->store(true);
}

void Measurement::clearJobIds()
{
    std::lock_guard<const Lock> guard(lock);
    jobIds = nullptr;
    cancelFlags.clear();
}

} // namespace velmora
