#pragma once

#include "core/SaferVector.h"
#include "core/math/Vector3T.h"

#include <atomic>
#include <chrono>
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
class ScopedFuncs;
class gate;

// The stages of a calculation after its start, for one part of one field-point set (one
// FieldCalcMembers record): the part is walked in point groups of at most 32 points; for each
// group the taking-part clusters are collected in at most one job per pool thread
// ("arrivalChunkWorkerFn", a run of neighbouring clusters each), the last
// of them to finish queues the summation ("sumArrivalsWorkerFn"), which sums the group in chunks
// on the CPU pool ("sumChunkWorkerFn"); the last chunk goes on with the next group or, after the
// part's last group, hands the part off; the last part of a field set publishes it. On the CPU
// path a field set has one part per pool thread (at most one per 32 points), so that while one
// part's group waits for its slowest chunk the groups of the other parts keep the pool busy.
//
// A level measurement summed on the CPU collects each group as rows by value (GroupRows): one
// block per cluster, in storage that the part reuses from group to group, instead of one arrival
// object per point and source in per-point lists; the sum reads the rows of a point block by
// block. Other measurements, and groups the GPUs may take, keep the arrival objects.
//
// In acceleration mode 0, once a GPU is ready, the summation hands the group to the GPU job pool
// instead ("gpuSumFn"): the job waits for a free GPU, sums the group there in one run and stores
// the result; its completion goes on with the next group, or sums the same group in CPU chunks
// when the GPU did not deliver it (too many arrivals, no usable GPU, a failed or rejected run,
// a granted CPU assist, a wait that ran out).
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
    // Set non-zero by a GPU attempt that did not deliver its group.
    using Fallback = std::shared_ptr<unsigned char>;
    // Holds the CPU assist a GPU attempt was granted, ending it when the last holder lets go.
    using AssistSlot = std::shared_ptr<std::shared_ptr<ScopedFuncs>>;

    static constexpr std::size_t maxGroupPoints = 32;
    // A GPU holds at most 1,536 arrivals per point; larger models are summed on the CPU.
    static constexpr uint64_t maxGPUTotalArrivals = 1535;
    static constexpr unsigned char notDelivered = 2;
    // A GPU job looks for a free device this often, and gives the group to the CPU when none
    // was free for this long.
    static constexpr std::chrono::milliseconds devicePoll{ 5 };
    static constexpr std::chrono::milliseconds longestDeviceWait{ 3000 };

    // Body of "collectPointArrivalsWorkerFn", the first job of a part.
    static void collectPointArrivalsWorker(CancelFlag jobCancel, Record record, JobIds jobIds);
    // Sets up the group of n points from start and queues its arrival jobs. A group that no
    // cluster takes part in is summed at once from its empty lists (every slot gets its point's
    // id and zero power) and the walk goes on with the next group, in a loop.
    static void prepareNextPointGroupClusterArrivals(const Record& record, const JobIds& jobIds, std::size_t start,
                                                     std::size_t n, GatePtr groupGate);
    // Body of "arrivalChunkWorkerFn": the arrivals of a run of the group's clusters (slots
    // firstSlot, firstSlot + 1, ...), one after the other; a group has at most one such job per
    // pool thread.
    static void arrivalChunkWorker(CancelFlag jobCancel, Record record, JobIds jobIds, GroupArrivals arrivals,
                                   std::vector<math::Vector3T<double>> centres,
                                   std::vector<std::shared_ptr<ArrivalSource>> clusters, std::size_t start,
                                   std::size_t n, GatePtr clusterGate, std::size_t firstSlot);
    // One cluster's arrivals at the group's points, into the points' lists or, when the part's
    // groups are summed from rows, into block `slot` of the part's group storage; counts the
    // cluster gate down once, also when it cannot work.
    static void clusterArrivals(const CancelFlag& jobCancel, const Record& record, const JobIds& jobIds,
                                const GroupArrivals& arrivals, math::Vector3T<double> centre,
                                const std::shared_ptr<ArrivalSource>& cluster, std::size_t start, std::size_t n,
                                const GatePtr& clusterGate, std::size_t slot);
    // Completion of "arrivalChunkWorkerFn": the first to find every cluster in queues the sum.
    static void arrivalNextChunkWorker(Record record, JobIds jobIds, GroupArrivals arrivals, std::size_t start,
                                       std::size_t n, GatePtr clusterGate, GatePtr groupGate);
    // Body of "sumArrivalsWorkerFn".
    static void sumArrivalsWorker(CancelFlag jobCancel, Record record, GroupArrivals arrivals, std::size_t start,
                                  std::size_t n, JobIds jobIds, GatePtr groupGate);
    // Totals over the process's GPU summation jobs, for measurements of the GPU route: time in
    // job bodies, the part of it spent waiting for a device, and groups delivered.
    struct GPUJobTotals
    {
        std::atomic<uint64_t> jobNs{ 0 };
        std::atomic<uint64_t> waitNs{ 0 };
        std::atomic<uint64_t> delivered{ 0 };
    };
    static GPUJobTotals& gpuJobTotals();

    // Body of "gpuSumFn" on the GPU job pool: the device wait, one run on the GPU taken, the
    // result stored and the group gate counted down; sets *fallback when it did not deliver.
    // A granted CPU assist also sets it and leaves the assist in the slot.
    static void gpuSum(Record record, GroupArrivals arrivals, std::size_t start, std::size_t n, Fallback fallback,
                       GatePtr groupGate, AssistSlot assist);
    // Completion of "gpuSumFn": the next group, or the same group in CPU chunks when the GPU did
    // not deliver it. Stops when the summation job or the record is cancelled.
    static void gpuSumNext(CancelFlag sumCancel, GroupArrivals arrivals, Fallback fallback, std::size_t start,
                           std::size_t n, Record record, JobIds jobIds, GatePtr groupGate, AssistSlot assist);
    // Queues one "sumChunkWorkerFn" per chunk of the group. Each chunk job holds `hold` until its
    // body has run or the job is dropped.
    static void cpuSum(const Record& record, const JobIds& jobIds, const GroupArrivals& arrivals, std::size_t start,
                       std::size_t n, GatePtr groupGate, std::shared_ptr<ScopedFuncs> hold = nullptr);
    // Body of "sumChunkWorkerFn": group points offset .. offset + size - 1 into the result.
    static void sumChunkWorker(CancelFlag jobCancel, Record record, JobIds jobIds, GroupArrivals arrivals,
                               std::size_t offset, std::size_t size, GatePtr chunkGate, std::size_t start,
                               std::size_t n, GatePtr groupGate, std::shared_ptr<ScopedFuncs> hold);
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
