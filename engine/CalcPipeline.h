#pragma once

#include "core/SaferVector.h"
#include "core/math/Vector3T.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::acoustics {
class PointArrivals;
}

namespace velmora::measurement {

class ArrivalSource;
class FieldCalcMembers;
class gate;

// The stages of a calculation after its start, for one part of one field-point set (one
// FieldCalcMembers record): the part is walked in point groups of at most 32 points; for each
// group one job per taking-part cluster collects the arrivals ("arrivalChunkWorkerFn"), the last
// of them to finish queues the summation ("sumArrivalsWorkerFn"), which sums the group in chunks
// on the CPU pool ("sumChunkWorkerFn"); the last chunk goes on with the next group or, after the
// part's last group, hands the part off; the last part of a field set publishes it.
//
// The stages see the record and, through it, the engine's narrow view (CalcModelView): the
// clusters as arrival sources, the occlusion test, the job queue and the result store. Each stage
// body runs inside a calculation step of the result store, checks the job's and the record's
// cancel flags before it works, and queues nothing more once one is raised.
class CalcPipeline
{
public:
    using Record = std::shared_ptr<FieldCalcMembers>;
    using JobIds = std::shared_ptr<SaferVector<uint64_t>>;
    using GroupArrivals = std::shared_ptr<std::vector<acoustics::PointArrivals>>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    using GatePtr = std::shared_ptr<gate>;

    static constexpr std::size_t maxGroupPoints = 32;

    // Body of "collectPointArrivalsWorkerFn", the first job of a part.
    static void collectPointArrivalsWorker(CancelFlag jobCancel, Record record, JobIds jobIds);
    // Sets up the group of n points from start and queues its arrival jobs. A group that no
    // cluster takes part in is summed at once from its empty lists (every slot gets its point's
    // id and zero power) and the walk goes on with the next group, in a loop.
    static void prepareNextPointGroupClusterArrivals(const Record& record, const JobIds& jobIds, std::size_t start,
                                                     std::size_t n, GatePtr groupGate);
    // Body of "arrivalChunkWorkerFn": one cluster's arrivals at the group's points.
    static void arrivalChunkWorker(CancelFlag jobCancel, Record record, JobIds jobIds, GroupArrivals arrivals,
                                   math::Vector3T<double> centre, std::shared_ptr<ArrivalSource> cluster,
                                   std::size_t start, std::size_t n, GatePtr clusterGate);
    // Completion of "arrivalChunkWorkerFn": the first to find every cluster in queues the sum.
    static void arrivalNextChunkWorker(Record record, JobIds jobIds, GroupArrivals arrivals, std::size_t start,
                                       std::size_t n, GatePtr clusterGate, GatePtr groupGate);
    // Body of "sumArrivalsWorkerFn".
    static void sumArrivalsWorker(CancelFlag jobCancel, Record record, GroupArrivals arrivals, std::size_t start,
                                  std::size_t n, JobIds jobIds, GatePtr groupGate);
    // Queues one "sumChunkWorkerFn" per chunk of the group.
    static void cpuSum(const Record& record, const JobIds& jobIds, const GroupArrivals& arrivals, std::size_t start,
                       std::size_t n, GatePtr groupGate);
    // Body of "sumChunkWorkerFn": group points offset .. offset + size - 1 into the result.
    static void sumChunkWorker(CancelFlag jobCancel, Record record, JobIds jobIds, GroupArrivals arrivals,
                               std::size_t offset, std::size_t size, GatePtr chunkGate, std::size_t start,
                               std::size_t n, GatePtr groupGate);
    // After a summed group: the next group, or the hand-off after the last.
    static void sumNextWorker(const Record& record, const JobIds& jobIds, std::size_t start, std::size_t n,
                              const GatePtr& groupGate);
    // Hand-off of a part; the last part of the field set publishes the result and sends
    // OnCalcData. A cancelled part publishes nothing. nothingSummed tells that the part's last
    // group had nothing to collect; its slots already hold zero power, so it changes nothing.
    static void assignAndSignal(const Record& record, bool nothingSummed);

    // Points per chunk of a group of n points over the given worker threads: n / threads, at
    // least 1; 1 when either is 0.
    static std::size_t chunkSize(std::size_t n, int threads);
    // The number of chunks (or groups) of that size: n / size rounded up.
    static std::size_t countOf(std::size_t n, std::size_t size);
    // Whether the stages of the record may still work: the engine keeps its model root,
    // surfaces and engine thread, the record holds its field points and is not cancelled.
    static bool isLive(const FieldCalcMembers& record);
};

} // namespace velmora::measurement
