#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {
class ScopedBool;
class TAVOImpl;
}

namespace velmora::measurement {

class ScopedFuncs;

// The start of a calculation: it reads the engine's measurements, settings and model once, then
// hands every part of every field-point set to the pipeline (CalcPipeline) as one first job on
// the engine's CPU pool. The pipeline itself never sees the engine, only its narrow view.
//
// A measurement's run is busy from its start until its last record is released; it completes -
// OnMeasurementComplete(id, false), before busy is cleared - when the result store stored this
// run's result of every field-point set the run names and still holds data for each (a later run
// of the measurement may have replaced it since: two runs that overlap each complete once), and
// neither the run nor any of its parts was cancelled. A set the run skips keeps it from
// completing; a measurement naming no set completes at once. Results of sets the measurement no
// longer names are dropped at its start.
class CollectAndSum
{
public:
    // Above this many bytes a result set is not made: its field-point set is skipped, with one
    // line on standard error, and gets no data.
    static constexpr uint64_t maxResultBytes = uint64_t{ 8 } << 30;

    // Opens a calculation step, refreshes the engine's transducer lookup and starts the listed
    // measurements in order, then returns; the jobs carry the rest. A null engine does nothing.
    // A cancel that reaches a listed measurement at any moment of this call stops the run the
    // call makes for it.
    static void maybeCalcWorker(TAVOImpl* engine, std::shared_ptr<ScopedBool> calculating,
                                std::vector<uint64_t>& measurementIds);

    // One measurement of maybeCalcWorker: its run, its field sets largest first, their parts and
    // first jobs. cancelsAtStart is the measurement's cancel count as the start call found it: a
    // run that a cancel has reached since is made cancelled, and its parts end without work.
    static void processMeasurements(TAVOImpl* engine, const std::shared_ptr<ScopedFuncs>& calcStep,
                                    uint64_t measurementId, uint64_t cancelsAtStart, int gpuCount,
                                    uint64_t totalArrivals);

    // The clusters (sources) and field-point sets (fields) that member UIDs stand for, groups
    // expanded recursively, each UID once; groups that contain themselves end the walk.
    static void getSourcesAndFieldsFromMembers(TAVOImpl* engine, std::vector<uint64_t> members,
                                               std::vector<uint64_t>& sources, std::vector<uint64_t>& fields);

    // Rebuilds the engine's transducer lookup from the model: the world position of every
    // transducer, to the millimetre, to its cluster, loudspeaker and amplifier channel; the last
    // transducer at a position wins.
    static void refreshTransducerLookup(TAVOImpl& engine);

    // The memory a result of the measurement type over that many points takes, estimated from
    // what it keeps per point (type 4: per arrival too); saturates instead of overflowing.
    static uint64_t resultBytes(int64_t type, uint64_t points, uint64_t totalArrivals);

    // How many parts a field set of n points is split into: one per 32 points, at most one per
    // GPU when the GPUs sum it (acceleration mode 0 with GPUs), else at most one per thread of
    // the CPU pool; at least one.
    static std::size_t partCount(std::size_t n, int mode, int gpuCount, int poolThreads);

    // The parts of a field set of n points, split as evenly as whole points allow. Each entry is
    // (first point, point count).
    static std::vector<std::pair<std::size_t, std::size_t>> splitParts(std::size_t n, std::size_t parts);
};

} // namespace velmora::measurement
