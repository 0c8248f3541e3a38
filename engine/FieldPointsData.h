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
class FieldPointsData
{
public:
    explicit FieldPointsData(const FieldPoints& calculated);
    FieldPointsData(const FieldPointsData&) = delete;
    FieldPointsData& operator=(const FieldPointsData&) = delete;
    ~FieldPointsData();

    const FieldPoints& getPoints() const { return points; }

    std::shared_ptr<measurement::DataSet> getDataSet() const;
    void setDataSet(std::shared_ptr<measurement::DataSet> data);

    const Lock& getLock() const { return lock; }

private:
    const FieldPoints points;
    Lock lock;
    std::shared_ptr<measurement::DataSet> dataSet;
};

} // namespace velmora::simulation
