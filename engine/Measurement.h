#pragma once

#include "core/Lock.h"
#include "core/SaferVector.h"
#include "core/Uid.h"
#include "engine/Group.h"
#include "engine/MeasurementSpec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// A named calculation request: its member groups, its type and settings, and the records of the
// calculations started for it (job ids and cancel flags), which cancellation reaches.
//
// A measurement may be calculated again while an earlier run of it still goes on (a compute list
// cancels nothing): every run keeps its own job-id list and cancel flags until that run ends, a
// cancel reaches every live run, and the measurement is busy while any run is live.
//
// Lock order: the measurement's lock, then the lock of one of its parts (the member group, the
// job-id list, the cancel-flag vector). The job-id list and the cancel flags are shared with the
// running jobs, which keep their own references when the measurement drops them.
class Measurement : public Uid
{
public:
    explicit Measurement(MeasurementType type);
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;
    ~Measurement() override;

    MeasurementType getType() const;
    MeasurementSpec getSpec() const;
    void setSpec(MeasurementSpec value);

    Group& getMembers() { return members; }
    const Group& getMembers() const { return members; }

    bool isBusy() const;
    // true: a run begins; false: a run ends (never below none). Busy while any run is live. The
    // job records are not touched: each run drops its own (dropJobIds).
    void setBusy(bool value);

    // How many cancels have reached the measurement so far. A start reads it before it makes
    // anything, so that a cancel coming while the start is still preparing is not lost.
    uint64_t cancelCount() const;
    // The records of a new run: returns its job-id list, empty, which also names the run. When a
    // cancel has come since the start read cancelsSeen (cancelCount), the run is installed
    // cancelled: every flag it registers goes up at once.
    std::shared_ptr<SaferVector<uint64_t>> installJobIds(uint64_t cancelsSeen);
    // The recorded job ids of every live run; empty when none are recorded.
    std::vector<uint64_t> copyJobIds() const;
    // Registers a cancel flag with the run; ignored for a run that is not recorded. A run that a
    // cancel has already reached gets the flag raised at once: its start may still be making
    // parts when the cancel comes, and a part registered after it must stop all the same.
    void addCancelFlag(const std::shared_ptr<SaferVector<uint64_t>>& run, std::shared_ptr<std::atomic<bool>> flag);
    // Raises the cancel flags of every live run and marks each run cancelled, so that the flags
    // its start registers later go up too; counts the cancel, so that a run not yet installed by
    // a start already under way is installed cancelled.
    void raiseCancelFlags();
    // Drops the job-id list and the cancel flags of one run.
    void dropJobIds(const std::shared_ptr<SaferVector<uint64_t>>& run);
    // Drops the records of every run.
    void clearJobIds();

    const Lock& getLock() const { return lock; }

private:
    const MeasurementType type;
    MeasurementSpec spec;
    Lock lock;
    Group members;
    struct Run
    {
        std::shared_ptr<SaferVector<uint64_t>> jobIds;
        std::vector<std::shared_ptr<std::atomic<bool>>> cancelFlags;
        bool cancelled = false;
    };
    std::vector<Run> runs; // under lock
    int liveRuns = 0;      // under lock
    uint64_t cancels = 0;  // under lock
};

} // namespace velmora
