/*
 * Holds a calculation's points, fixed at construction, and their data set, which is read and
 * replaced under the record's lock.
 */
#include "engine/FieldPointsData.h"

#include "engine/DataSet.h"

#include <mutex>
#include <utility>

namespace velmora::simulation {

FieldPointsData::FieldPointsData(const FieldPoints& calculated)
    : points(std::make_shared<const FieldPoints>(calculated))
{
}

// A null snapshot becomes a fresh empty set, so getPoints never dereferences null.
FieldPointsData::FieldPointsData(std::shared_ptr<const FieldPoints> calculated)
    : points(calculated ? std::move(calculated) : std::make_shared<const FieldPoints>())
{
}

FieldPointsData::~FieldPointsData() = default;

std::shared_ptr<measurement::DataSet> FieldPointsData::getDataSet() const
{
    std::lock_guard<const Lock> guard(lock);
    return dataSet;
}

void FieldPointsData::setDataSet(std::shared_ptr<measurement::DataSet> data)
{
    std::lock_guard<const Lock> guard(lock);
    dataSet = std::move(data);
}

} // namespace velmora::simulation
