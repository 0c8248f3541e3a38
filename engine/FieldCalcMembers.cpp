/*
 * Builds the record shared by one calculation part and answers the queries stages make of it under
 * its lock. The two arrival probes read only the first point's first arrival and derive the part's
 * band layout from it.
 */
#include "engine/FieldCalcMembers.h"

#include "acoustics/PointArrivals.h"
#include "engine/CalcModelView.h"
#include "engine/DataSetImpl.h"
#include "engine/FieldPointsData.h"
#include "engine/GroupRows.h"
#include "engine/ScopedFuncs.h"
#include "engine/gate.h"

#include <mutex>
#include <utility>

namespace velmora::measurement {

FieldCalcMembers::FieldCalcMembers(std::shared_ptr<CalcModelView> view, std::shared_ptr<DataSetImpl> dataSet,
                                   std::shared_ptr<simulation::FieldPointsData> points, std::size_t first,
                                   std::size_t pointCount, std::size_t last, std::shared_ptr<gate> setGate)
    : model(std::move(view)),
      result(std::move(dataSet)),
      fieldPoints(std::move(points)),
      count(pointCount),
      start(first),
      end(last),
      cancel(std::make_shared<std::atomic<bool>>(false)),
      fieldSetGate(std::move(setGate))
{
    sources.max_load_factor(1.0f);
}

FieldCalcMembers::~FieldCalcMembers()
{
    // Implicit destruction runs in reverse declaration order and would free result and fieldPoints
    // after both scopes. These resets release them first, and calcStep's scope last.
    groupRows.reset();
    fieldSetGate.reset();
    result.reset();
    fieldPoints.reset();
    measurementScope.reset();
    calcStep.reset();
}

int FieldCalcMembers::getAccelMode() const
{
    std::lock_guard<const Lock> guard(lock);
    return accelMode;
}

bool FieldCalcMembers::getCancel() const
{
    std::lock_guard<const Lock> guard(lock);
    // A null cancel flag counts as not cancelled.
    return cancel && cancel->load();
}

std::shared_ptr<std::atomic<bool>> FieldCalcMembers::getCancelRef() const
{
    std::lock_guard<const Lock> guard(lock);
    // Hands out the flag itself, so a caller can poll or raise it without taking this lock.
    return cancel;
}

uint64_t FieldCalcMembers::getBinSize(std::shared_ptr<std::vector<acoustics::PointArrivals>> arrivals) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!arrivals || arrivals->empty())
        return 0;
    const acoustics::PointArrivals& first = arrivals->front();
    // The point's lock is nested inside this record's lock.
    std::lock_guard<const Lock> pointGuard(first.getLock());
    const auto list = first.getArrivals();
    if (!list || list->empty() || !list->front())
        return 0;
    // Only the first point's first arrival is read: a response with 31 bands gives 31.
    return list->front()->getResponse().getBandCount();
}

int FieldCalcMembers::getBW(std::shared_ptr<std::vector<acoustics::PointArrivals>> arrivals) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!arrivals || arrivals->empty())
        return -1;
    const acoustics::PointArrivals& first = arrivals->front();
    std::lock_guard<const Lock> pointGuard(first.getLock());
    const auto list = first.getArrivals();
    // Only the presence of a first arrival matters, not its bands.
    return list && !list->empty() && list->front() ? 3 : 0;
}

} // namespace velmora::measurement
