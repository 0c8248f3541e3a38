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
    // Clears the job records, then stores the flag.
    void setBusy(bool value);

    // Installs a new, empty job-id list and returns it.
    std::shared_ptr<SaferVector<uint64_t>> installJobIds();
    // A copy of the recorded job ids; empty when none are recorded.
    std::vector<uint64_t> copyJobIds() const;
    void addCancelFlag(std::shared_ptr<std::atomic<bool>> flag);
    void raiseCancelFlags();
    // Drops the job-id list and the cancel flags.
    void clearJobIds();

    const Lock& getLock() const { return lock; }

private:
    const MeasurementType type;
    MeasurementSpec spec;
    Lock lock;
    Group members;
    std::shared_ptr<SaferVector<uint64_t>> jobIds;
    SaferVector<std::shared_ptr<std::atomic<bool>>> cancelFlags;
    std::atomic<bool> busy{ false };
};

} // namespace velmora
