#pragma once

#include "core/Lock.h"
#include "core/Uid.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace velmora::acoustics {
class PointArrivals;
}
namespace velmora::simulation {
class FieldPointsData;
}

namespace velmora::measurement {

class CalcModelView;
class DataSetImpl;
struct GroupRows;
class ScopedFuncs;
class gate;

// The shared record of one part of one field-point set of one measurement in one calculation:
// every job of the part holds it, and it lives until the last of them lets go. Its fields are
// filled in by the calculation start before the part's first job is queued and read by the
// stages under lock.
//
// On destruction the group storage goes first, then the field-set gate, then the result and the
// field points, then the measurement's scope and last the calculation step's scope: a
// measurement's end comes before the end of the step it ran in, and a caller woken by the end of
// the calculation finds nothing of it still held by a record.
class FieldCalcMembers : public Uid
{
public:
    FieldCalcMembers(std::shared_ptr<CalcModelView> model, std::shared_ptr<DataSetImpl> result,
                     std::shared_ptr<simulation::FieldPointsData> fieldPoints, std::size_t start, std::size_t count,
                     std::size_t end, std::shared_ptr<gate> fieldSetGate);
    ~FieldCalcMembers() override;

    FieldCalcMembers(const FieldCalcMembers&) = delete;
    FieldCalcMembers& operator=(const FieldCalcMembers&) = delete;

    int getAccelMode() const;
    bool getCancel() const;
    std::shared_ptr<std::atomic<bool>> getCancelRef() const;
    // The band count of the first arrival of the first point; 0 without one.
    uint64_t getBinSize(std::shared_ptr<std::vector<acoustics::PointArrivals>> arrivals) const;
    // -1 for no points, 3 (third octave) when the first point has an arrival, else 0.
    int getBW(std::shared_ptr<std::vector<acoustics::PointArrivals>> arrivals) const;

    const Lock& getLock() const { return lock; }

    // Guarded by lock.
    std::shared_ptr<CalcModelView> model;
    std::shared_ptr<DataSetImpl> result;
    std::shared_ptr<simulation::FieldPointsData> fieldPoints;
    uint64_t measurementId = 0;
    uint64_t fieldId = 0;
    std::shared_ptr<ScopedFuncs> calcStep;
    std::shared_ptr<ScopedFuncs> measurementScope;
    uint64_t totalArrivals = 0;
    std::size_t count = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::unordered_set<uint64_t> sources; // cluster uids; empty: every cluster
    int accelMode = 1;
    std::shared_ptr<std::atomic<bool>> cancel;
    // Shared by the parts of the field set; the result store raises it when it stores the set's
    // result of this run. Null: nobody asks.
    std::shared_ptr<std::atomic<bool>> stored;
    bool collectStats = false;
    int hitTestMode = 0;
    std::shared_ptr<gate> fieldSetGate;
    std::vector<uint64_t> ignoreMuteIds;
    // The storage the part's groups are collected into when they are summed from rows; made with
    // the first group, null otherwise.
    std::shared_ptr<GroupRows> groupRows;

private:
    Lock lock;
};

} // namespace velmora::measurement
