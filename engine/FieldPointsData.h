#pragma once

#include "core/Lock.h"
#include "engine/FieldPoints.h"

#include <memory>

namespace velmora::measurement {
class DataSet;
}

namespace velmora::simulation {

// The result record of one (measurement, field-point set) pair: the points as they were
// calculated and their data set, which stays empty until results are assigned.
//
// The points are never written after the record is made, so a record made from a stored set's
// snapshot shares it instead of copying it: a stored set and the results of every measurement
// over it hold the points once.
class FieldPointsData
{
public:
    // Keeps a copy of the points, made under their lock.
    explicit FieldPointsData(const FieldPoints& calculated);
    // Shares the points; a null snapshot gives an empty set.
    explicit FieldPointsData(std::shared_ptr<const FieldPoints> calculated);
    FieldPointsData(const FieldPointsData&) = delete;
    FieldPointsData& operator=(const FieldPointsData&) = delete;
    ~FieldPointsData();

    const FieldPoints& getPoints() const { return *points; }

    std::shared_ptr<measurement::DataSet> getDataSet() const;
    void setDataSet(std::shared_ptr<measurement::DataSet> data);

    const Lock& getLock() const { return lock; }

private:
    const std::shared_ptr<const FieldPoints> points; // never null
    Lock lock;
    std::shared_ptr<measurement::DataSet> dataSet;
};

} // namespace velmora::simulation
