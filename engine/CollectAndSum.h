#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {
class ScopedBool;
class TAVOImpl;
}

namespace velmora::measurement {

// Entry of the calculation pipeline.
//
// Stand-in until the acoustic simulation is built: it does all the bookkeeping of a calculation
// run for real (the calculation step, busy flags, job ids and cancel flags, one job per
// field-point set of each measurement on the engine thread, the result records and the events)
// and stores for each set a data set of the measurement's type, delay and reference cluster, each
// point summed from an empty arrival list: what the model's clusters deliver until they have
// loudspeakers. The measurement's sources are not read yet.
class CollectAndSum
{
public:
    // Begins a calculation step and queues the work of the listed measurements as jobs on the
    // engine thread, then returns. The step ends when the last queued job has ended (run, or
    // removed by a cancellation), or on return when nothing was queued. When the jobs of a
    // measurement have ended its busy flag is cleared, and if this run stored a result for every
    // one of its field-point sets without being cancelled, OnMeasurementComplete(id, false) goes
    // to the listeners first. A null engine does nothing.
    static void maybeCalcWorker(TAVOImpl* engine, std::shared_ptr<ScopedBool> calculating,
                                std::vector<uint64_t>& measurementIds);

    // The clusters (sources) and field-point sets (fields) that member UIDs stand for, groups
    // expanded recursively, each UID once; groups that contain themselves end the walk.
    static void getSourcesAndFieldsFromMembers(TAVOImpl* engine, std::vector<uint64_t> members,
                                               std::vector<uint64_t>& sources, std::vector<uint64_t>& fields);
};

} // namespace velmora::measurement
