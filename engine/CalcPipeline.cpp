/*
 * Drives a field calculation as a chain of pool jobs over groups of field points.
 * collectPointArrivalsWorker starts at the record's first group, and
 * prepareNextPointGroupClusterArrivals queues arrival jobs, each for a run of clusters. The
 * completion of the last arrival job queues a sum, which runs on a GPU or in CPU chunks and moves
 * to the next group through sumNextWorker. The groups of one record are therefore worked one after
 * another, which lets them reuse the record's group storage. Counters of type gate carry the
 * hand-offs: one per group's clusters, one per CPU sum's chunks, one per record's groups, and the
 * record's field set gate before publishing. Stages read the record under its lock and recheck
 * isLive before working.
 */
#include "engine/CalcPipeline.h"

#include "acoustics/PointArrivals.h"
#include "core/concurrency/IGPUJobScheduler.h"
#include "core/concurrency/JobWrapper.h"
#include "engine/ArrivalSource.h"
#include "engine/CalcModelView.h"
#include "engine/DataSetImpl.h"
#include "engine/DataSetList.h"
#include "engine/FieldCalcMembers.h"
#include "engine/FieldPointsData.h"
#include "engine/GPUDevices.h"
#include "engine/GroupRows.h"
#include "engine/ScopedFuncs.h"
#include "engine/gate.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

namespace velmora::measurement {

namespace {

const char* const missingCancelFlag = "Reference to cancel flag cannot be null!";

// A stage that cannot work returns; only a record without a cancel flag is a fault.
void requireCancelFlag(const CalcPipeline::Record& record)
{
    if (record && !record->getCancelRef())
        throw std::runtime_error(missingCancelFlag);
}

// A step of the result store around a stage's body: the calculation ends when the last ends.
ScopedFuncs stageStep(const FieldCalcMembers& record)
{
    // Every caller has first passed isLive, which requires the model to be set.
    std::shared_ptr<CalcModelView> model;
    {
        std::lock_guard<const Lock> guard(record.getLock());
        model = record.model;
    }
    // The store pointer is captured by value in both actions. The end action belongs to the
    // returned object and so runs when the caller's scope ends.
    DataSetList* const store = &model->getResultStore();
    return ScopedFuncs([store] { store->onCalcStepStart(); }, [store] { store->onCalcStepEnd(); });
}

std::shared_ptr<CalcModelView> modelOf(const FieldCalcMembers& record)
{
    std::lock_guard<const Lock> guard(record.getLock());
    return record.model;
}

bool raised(const CalcPipeline::CancelFlag& flag)
{
    // A missing flag counts as raised, so a job handed no flag does no work.
    return !flag || flag->load();
}

void recordJob(const CalcPipeline::JobIds& jobIds, concurrency::JobId id)
{
    // An id of 0 means the pool refused the job, so it is not recorded.
    if (id != 0 && jobIds)
        jobIds->push_back(id);
}

math::Vector3T<double> positionOf(const simulation::FieldPoint& point)
{
    return { point.x, point.y, point.z };
}

// What a group needs to know of its record, read in one go under the record's lock.
struct GroupSettings
{
    // These are copies, the source set included, so a group's checks all see one snapshot of the
    // record even if the record changes while its jobs run.
    std::shared_ptr<CalcModelView> model;
    std::shared_ptr<simulation::FieldPointsData> fieldPoints;
    std::shared_ptr<DataSetImpl> result;
    std::unordered_set<uint64_t> sources;
    std::vector<uint64_t> ignoreMuteIds;
    uint64_t totalArrivals = 0;
    std::size_t end = 0;
    // Mode 0 offers the group to the GPUs, and mode 2 sums it in a single CPU job. Other values
    // sum it in one CPU chunk per pool thread.
    int accelMode = 1;
    CalcPipeline::CancelFlag cancel;
};

GroupSettings groupSettings(const FieldCalcMembers& record)
{
    std::lock_guard<const Lock> guard(record.getLock());
    return { record.model,         record.fieldPoints,   record.result, record.sources,   record.ignoreMuteIds,
             record.totalArrivals, record.end,           record.accelMode, record.cancel };
}

bool takesPart(const ArrivalSource* source, const GroupSettings& settings)
{
    if (!source)
        return false;
    const uint64_t uid = source->getUid();
    // Example: a muted source with uid 7 takes part only when 7 is in ignoreMuteIds. It then still
    // has to be in sources, unless sources is empty, which admits every source.
    if (source->getMute()
        && std::find(settings.ignoreMuteIds.begin(), settings.ignoreMuteIds.end(), uid) == settings.ignoreMuteIds.end())
        return false;
    return settings.sources.empty() || settings.sources.count(uid) != 0;
}

// The group's arrival lists, element i carrying the id of field point start + i.
CalcPipeline::GroupArrivals makeGroupArrivals(const FieldCalcMembers& record, const GroupSettings& settings,
                                              std::size_t start, std::size_t n)
{
    // Each element is set up under both the record's lock and its own. When totalArrivals is known
    // (non-zero) it is reserved up front. at() throws when start + n passes the end of the points.
    auto arrivals = std::make_shared<std::vector<acoustics::PointArrivals>>(n);
    std::lock_guard<const Lock> guard(record.getLock());
    const simulation::FieldPoints& points = settings.fieldPoints->getPoints();
    for (std::size_t i = 0; i < n; ++i)
    {
        const simulation::FieldPoint& point = points.at(start + i);
        acoustics::PointArrivals& element = arrivals->at(i);
        std::lock_guard<const Lock> pointGuard(element.getLock());
        element.setPointId(point.id);
        if (settings.totalArrivals > 0)
            element.getArrivals()->reserve(static_cast<std::size_t>(settings.totalArrivals));
    }
    return arrivals;
}

// The record's group storage readied for the group of n points from start with one block per
// source: made with the part's first group, reused by the others. Null when the part's groups are
// summed from arrival objects: the GPUs may take them (mode 0), or the result is not a level
// measurement whose rule rows give exactly.
std::shared_ptr<GroupRows> readyGroupRows(FieldCalcMembers& record, const GroupSettings& settings, std::size_t start,
                                          std::size_t n, std::size_t sources)
{
    // Rows need a result that sums rows. Mode 0 is excluded because the GPU path takes arrival
    // objects.
    if (settings.accelMode == 0 || !settings.result || !settings.result->sumsRows())
        return nullptr;
    std::lock_guard<const Lock> guard(record.getLock());
    // The storage is rebuilt only when it is missing or smaller than this group. A shorter last
    // group reuses the larger vector, and its elements past n keep their earlier contents.
    if (!record.groupRows || !record.groupRows->points || record.groupRows->points->size() < n)
    {
        record.groupRows = std::make_shared<GroupRows>();
        record.groupRows->points = std::make_shared<std::vector<acoustics::PointArrivals>>(n);
    }
    GroupRows& rows = *record.groupRows;
    const simulation::FieldPoints& points = settings.fieldPoints->getPoints();
    for (std::size_t i = 0; i < n; ++i)
        (*rows.points)[i].setPointId(points.at(start + i).id);
    rows.blocks.resize(sources);
    // The view is rebuilt after the resize because resizing can move the blocks. view[k] is then
    // the block of the k-th source that takes part.
    rows.view.clear();
    for (acoustics::ArrivalRows& block : rows.blocks)
    {
        block.clear();
        rows.view.push_back(&block);
    }
    return record.groupRows;
}

std::shared_ptr<GroupRows> groupRowsOf(const FieldCalcMembers& record)
{
    std::lock_guard<const Lock> guard(record.getLock());
    return record.groupRows;
}

// The device wait: a GPU this job took, or nothing when the group is better summed on the CPU:
// no usable GPU (none ready, all lost, none counted), no scheduler or one that stops, the
// record cancelled, a CPU assist granted (left in `assist`), or no GPU free within the longest
// wait. A GPU lost while waiting is seen at the next poll.
std::optional<std::size_t> waitForDevice(CalcModelView& model, GPUDevices& gpus, const CalcPipeline::CancelFlag& cancel,
                                         const CalcPipeline::AssistSlot& assist)
{
    // The deadline is fixed before the first poll. Each round rechecks the cancel flag and the
    // scheduler, scans every counted GPU, and then sleeps for devicePoll.
    const auto deadline = std::chrono::steady_clock::now() + CalcPipeline::longestDeviceWait;
    for (;;)
    {
        if (raised(cancel))
            return std::nullopt;
        concurrency::IGPUJobScheduler* const scheduler = model.getGPUScheduler();
        if (!scheduler || scheduler->isStopping())
            return std::nullopt;
        // With a count of 0 the scan is empty and unusable equals count, so the wait ends at once.
        const uint64_t count = scheduler->gpuComputeCount();
        uint64_t unusable = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (!gpus.shaderReady(i) || gpus.deviceLost(i))
            {
                ++unusable;
                continue;
            }
            // The first ready GPU that is not lost and whose lock succeeds is taken. A busy one is
            // passed over for this round.
            if (gpus.lockForCompute(i))
                return i;
        }
        if (unusable == count)
            return std::nullopt;
        // An assist is tried only after every usable GPU was found busy.
        if (scheduler->maybeSetCPUAssistStart())
        {
            // The group goes to the CPU; the assist ends when that sum has ended.
            if (assist)
                *assist = std::make_shared<ScopedFuncs>(nullptr, [scheduler] { scheduler->setCPUAssistEnd(); });
            else
                scheduler->setCPUAssistEnd();
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(CalcPipeline::devicePoll);
    }
}

bool sumOnGPU(const FieldCalcMembers& record, const CalcPipeline::GroupArrivals& arrivals, std::size_t start,
              std::size_t n, gate& groupGate, const CalcPipeline::AssistSlot& assist)
{
    std::shared_ptr<CalcModelView> model;
    uint64_t totalArrivals = 0;
    CalcPipeline::CancelFlag cancel;
    {
        std::lock_guard<const Lock> guard(record.getLock());
        model = record.model;
        totalArrivals = record.totalArrivals;
        cancel = record.cancel;
    }
    // Without a model, or when the total arrival count exceeds maxGPUTotalArrivals, the group goes
    // to the CPU before any device is waited for.
    if (!model || totalArrivals > CalcPipeline::maxGPUTotalArrivals)
        return false;
    const std::shared_ptr<GPUDevices> gpus = model->getGPUDevices();
    if (!gpus || !gpus->ready())
        return false;
    const auto waitStart = std::chrono::steady_clock::now();
    const std::optional<std::size_t> taken = waitForDevice(*model, *gpus, cancel, assist);
    // The wait time is added to the process-wide totals whether or not a device was taken.
    CalcPipeline::gpuJobTotals().waitNs += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - waitStart).count());
    if (!taken)
        return false;
    std::optional<std::vector<acoustics::CepstralBasis>> bases = gpus->sumGroup(*taken, n, arrivals);
    std::shared_ptr<DataSetImpl> result;
    {
        std::lock_guard<const Lock> guard(record.getLock());
        result = record.result;
    }
    // Fewer bases than points, or no result, counts as not delivered and sends the group back to
    // the CPU. On success this path counts the group gate down itself.
    if (!bases || bases->size() < n || !result)
        return false;
    result->assignGPUData(arrivals, std::move(*bases), start, n);
    groupGate.countDown();
    return true;
}

} // namespace

std::size_t CalcPipeline::chunkSize(std::size_t n, int threads)
{
    // The chunk is one thread's share, at least 1 point. Example: 1000 points on 8 threads give
    // 125, so 8 chunks, and 5 points on 8 threads give 1, so 5 chunks. With no threads the chunk
    // is also 1.
    if (n == 0 || threads <= 0)
        return 1;
    return std::max<std::size_t>(1, n / static_cast<std::size_t>(threads));
}

std::size_t CalcPipeline::countOf(std::size_t n, std::size_t size)
{
    // This is ceiling division: countOf(10, 3) is 4. An n of 0 gives 0, and a size of 0 gives 0
    // instead of dividing by zero.
    return size == 0 ? 0 : (n + size - 1) / size;
}

bool CalcPipeline::isLive(const FieldCalcMembers& record)
{
    std::lock_guard<const Lock> guard(record.getLock());
    // Live means the model is set and still live, the field points are set, and the record has a
    // cancel flag that is not raised.
    return record.model && record.model->isLive() && record.fieldPoints && record.cancel && !record.cancel->load();
}

void CalcPipeline::collectPointArrivalsWorker(CancelFlag jobCancel, Record record, JobIds jobIds)
{
    // A cancelled or dead record ends here without a store step, yet a record that lacks its
    // cancel flag still throws.
    if (raised(jobCancel) || !record || !isLive(*record))
    {
        requireCancelFlag(record);
        return;
    }
    const ScopedFuncs step = stageStep(*record);
    std::size_t count = 0;
    std::size_t start = 0;
    {
        std::lock_guard<const Lock> guard(record->getLock());
        count = record->count;
        start = record->start;
    }
    if (count == 0)
        return;
    const std::size_t n = std::min(count, maxGroupPoints);
    // The group gate counts the record's groups. Example: count 2500 in groups of 1000 gives 3,
    // the last holding the 500 points that are left when it is chosen.
    auto groupGate = std::make_shared<gate>(static_cast<int64_t>(countOf(count, n)));
    prepareNextPointGroupClusterArrivals(record, jobIds, start, n, std::move(groupGate));
}

void CalcPipeline::prepareNextPointGroupClusterArrivals(const Record& record, const JobIds& jobIds, std::size_t start,
                                                        std::size_t n, GatePtr groupGate)
{
    // A group without arrival jobs goes on with the next group here, so a long field set of
    // silent groups is walked in this loop, not by recursion.
    for (;;)
    {
        if (!record || !groupGate || !isLive(*record))
            return;
        // The settings are re-read for each group, so each group sees the record's current
        // sources, mutes and cancel flag.
        const GroupSettings settings = groupSettings(*record);

        // The clusters that take part are known before any job is queued: the cluster gate
        // counts exactly them, so the last arrival job to finish always finds it drained.
        std::vector<std::shared_ptr<ArrivalSource>> taking;
        // Slot k of the rows and of the arrival jobs refers to taking[k], in the child order of
        // getSources.
        for (auto& source : settings.model->getSources())
            if (takesPart(source.get(), settings))
                taking.push_back(std::move(source));

        const std::shared_ptr<GroupRows> rows = readyGroupRows(*record, settings, start, n, taking.size());
        // With rows, the group's arrivals are the reused storage's elements, so the ids set by
        // readyGroupRows travel with them.
        GroupArrivals arrivals = rows ? rows->points : makeGroupArrivals(*record, settings, start, n);
        auto clusterGate = std::make_shared<gate>(static_cast<int64_t>(taking.size()));
        int hitTestMode = 0;
        {
            std::lock_guard<const Lock> guard(record->getLock());
            hitTestMode = record->hitTestMode;
        }

        // The clusters go to the pool in as many arrival jobs as it has threads, each job taking
        // a run of neighbouring clusters: a model of many small clusters would otherwise spend
        // its time queuing jobs rather than in them.
        const std::size_t jobs = std::min<std::size_t>(
            taking.size(), static_cast<std::size_t>(std::max(1, settings.model->getPoolThreads())));
        // Example: 10 clusters on 4 pool threads give jobs 4 and perJob 3, so runs of 3, 3, 3 and
        // 1 starting at slots 0, 3, 6 and 9. With no cluster taking part, perJob is 0 but the loop
        // body is never entered.
        const std::size_t perJob = countOf(taking.size(), std::max<std::size_t>(jobs, 1));
        bool queued = false;
        for (std::size_t first = 0; first < taking.size(); first += perJob)
        {
            // A cancel stops the queuing. Jobs already queued find the record cancelled when they
            // run and still count the cluster gate down.
            if (raised(settings.cancel))
                return;
            const std::size_t last = std::min(taking.size(), first + perJob);
            std::vector<std::shared_ptr<ArrivalSource>> batch(taking.begin() + static_cast<std::ptrdiff_t>(first),
                                                              taking.begin() + static_cast<std::ptrdiff_t>(last));
            std::vector<math::Vector3T<double>> centres;
            for (const auto& source : batch)
                centres.push_back(hitTestMode == 1 ? source->getCentre() : math::Vector3T<double>{});
            auto job = concurrency::JobWrapper::wrapCancelable(&CalcPipeline::arrivalChunkWorker, "arrivalChunkWorkerFn",
                                                               record, jobIds, arrivals, std::move(centres),
                                                               std::move(batch), start, n, clusterGate, first);
            // Every arrival job gets this completion. Each one goes on to the sum only once the
            // cluster gate has drained.
            job->wrapCompletion(&CalcPipeline::arrivalNextChunkWorker, record, jobIds, arrivals, start, n, clusterGate,
                                groupGate);
            recordJob(jobIds, settings.model->addJob(std::move(job)));
            queued = true;
        }
        if (queued)
            return;

        // Nothing to collect: the group's points are summed from their empty lists, so that
        // their slots carry their ids and zero power whatever filled them before.
        if (settings.result)
            settings.result->sumArrivalData(arrivals, start, 0, n);
        // A group with no jobs is counted here. If it was the record's last group, the record
        // publishes; otherwise the loop takes the next group, with n cut to what is left before
        // end.
        if (groupGate->arriveAndTryWait())
        {
            assignAndSignal(record, true);
            return;
        }
        const std::size_t next = start + n;
        if (next >= settings.end)
            return;
        n = std::min(n, settings.end - next);
        start = next;
    }
}

void CalcPipeline::arrivalChunkWorker(CancelFlag jobCancel, Record record, JobIds jobIds, GroupArrivals arrivals,
                                      std::vector<math::Vector3T<double>> centres,
                                      std::vector<std::shared_ptr<ArrivalSource>> clusters, std::size_t start,
                                      std::size_t n, GatePtr clusterGate, std::size_t firstSlot)
{
    // Cluster i of the run writes block slot firstSlot + i, its index among the group's sources
    // that take part.
    for (std::size_t i = 0; i < clusters.size(); ++i)
        clusterArrivals(jobCancel, record, jobIds, arrivals, i < centres.size() ? centres[i] : math::Vector3T<double>{},
                        clusters[i], start, n, clusterGate, firstSlot + i);
}

void CalcPipeline::clusterArrivals(const CancelFlag& jobCancel, const Record& record, const JobIds& jobIds,
                                   const GroupArrivals& arrivals, math::Vector3T<double> centre,
                                   const std::shared_ptr<ArrivalSource>& cluster, std::size_t start, std::size_t n,
                                   const GatePtr& clusterGate, std::size_t slot)
{
    // Every early return still counts the cluster gate down, so a skipped cluster does not hold
    // back the group's sum.
    if (!record || !cluster || !jobIds || !arrivals || raised(jobCancel) || !clusterGate || !isLive(*record))
    {
        requireCancelFlag(record);
        if (clusterGate)
            clusterGate->countDown();
        return;
    }
    {
        // The step covers only the inner block, so it has ended before the cluster gate is counted
        // down.
        const ScopedFuncs step = stageStep(*record);
        // What this job reads of its record, in one go: no copy of the record's source set.
        std::shared_ptr<CalcModelView> modelHold;
        std::shared_ptr<simulation::FieldPointsData> fieldPoints;
        CancelFlag recordCancel;
        std::shared_ptr<GroupRows> rows;
        int hitTestMode = 0;
        {
            std::lock_guard<const Lock> guard(record->getLock());
            modelHold = record->model;
            fieldPoints = record->fieldPoints;
            recordCancel = record->cancel;
            rows = record->groupRows;
            hitTestMode = record->hitTestMode;
        }
        const simulation::FieldPoints& points = fieldPoints->getPoints();
        // Work stops on either the job's own cancel or the record's.
        const auto stopped = [&] { return raised(jobCancel) || raised(recordCancel); };
        const CalcModelView& model = *modelHold;

        if (rows && slot < rows->blocks.size())
        {
            // Rows into this source's own block: the points a surface hides from the source
            // (hit-test modes 1 and 2) are marked first.
            std::vector<char> visible;
            // In other modes visible stays empty, which getArrivalRows reads as all points
            // visible. In modes 1 and 2 a point is visible when any test position reaches it
            // unoccluded, so in mode 2 a cluster without unmuted cabinets sees no point.
            if (hitTestMode == 1 || hitTestMode == 2)
            {
                const std::vector<math::Vector3T<double>> cabinets =
                    hitTestMode == 2 ? cluster->getCabinetPositions() : std::vector<math::Vector3T<double>>{ centre };
                visible.assign(n, 0);
                for (std::size_t i = 0; i < n && !stopped(); ++i)
                {
                    const math::Vector3T<double> p = positionOf(points.at(start + i));
                    visible[i] = std::any_of(cabinets.begin(), cabinets.end(),
                                             [&](const math::Vector3T<double>& c) { return !model.isOccluded(p, c); });
                }
            }
            // A stop during the visibility pass leaves the block as readyGroupRows cleared it.
            if (!stopped())
            {
                acoustics::ArrivalRows& block = rows->blocks[slot];
                // Each source fills only its own block, and the block is indexed for n points
                // after it is filled.
                cluster->getArrivalRows(points, recordCancel, start, n, visible, block);
                block.index(n);
            }
        }
        else if (hitTestMode == 2)
        {
            // One cabinet that sees the point is enough for the whole cluster's arrivals there.
            const std::vector<math::Vector3T<double>> cabinets = cluster->getCabinetPositions();
            for (std::size_t i = 0; i < n && !stopped(); ++i)
            {
                const simulation::FieldPoint& point = points.at(start + i);
                const math::Vector3T<double> p = positionOf(point);
                const bool seen = std::any_of(cabinets.begin(), cabinets.end(),
                                              [&](const math::Vector3T<double>& c) { return !model.isOccluded(p, c); });
                // The cluster's whole list at the point is added when any cabinet sees it.
                // Otherwise the point gets nothing from this cluster.
                if (seen)
                    arrivals->at(i).appendArrivals(cluster->getArrivals(point, recordCancel));
            }
        }
        else if (hitTestMode == 1)
        {
            for (std::size_t i = 0; i < n && !stopped(); ++i)
            {
                const simulation::FieldPoint& point = points.at(start + i);
                // The centre tested is the bounding-box midpoint taken when the job was queued.
                if (!model.isOccluded(positionOf(point), centre))
                    arrivals->at(i).appendArrivals(cluster->getArrivals(point, recordCancel));
            }
        }
        else
        {
            // One call serves the whole group; element i of the group is field point start + i.
            const auto lists = cluster->getArrivals(points, recordCancel, start, n);
            // A list shorter than n leaves the remaining points without this cluster's arrivals.
            for (std::size_t i = 0; i < n && i < lists.size() && !stopped(); ++i)
                arrivals->at(i).appendArrivals(lists[i]);
        }
    }
    clusterGate->countDown();
}

void CalcPipeline::arrivalNextChunkWorker(Record record, JobIds jobIds, GroupArrivals arrivals, std::size_t start,
                                          std::size_t n, GatePtr clusterGate, GatePtr groupGate)
{
    if (!record || !jobIds || !arrivals || !clusterGate || !groupGate || !isLive(*record))
        return;
    const ScopedFuncs step = stageStep(*record);
    // tryWait succeeds only once every cluster of the group has counted down. A completion that
    // comes earlier returns and leaves the sum to a later one.
    if (!clusterGate->tryWait())
        return;
    auto job = concurrency::JobWrapper::wrapCancelable(&CalcPipeline::sumArrivalsWorker, "sumArrivalsWorkerFn", record,
                                                       std::move(arrivals), start, n, jobIds, std::move(groupGate));
    // The group's arrivals move into the sum job, whose id joins the job list like the arrival
    // jobs.
    recordJob(jobIds, modelOf(*record)->addJob(std::move(job)));
}

void CalcPipeline::sumArrivalsWorker(CancelFlag jobCancel, Record record, GroupArrivals arrivals, std::size_t start,
                                     std::size_t n, JobIds jobIds, GatePtr groupGate)
{
    // A sum job must have its own cancel flag. Without it the job faults before any liveness
    // check.
    if (record && !jobCancel)
        throw std::runtime_error(missingCancelFlag);
    if (!record || raised(jobCancel) || !groupGate || !isLive(*record))
    {
        requireCancelFlag(record);
        return;
    }
    const ScopedFuncs step = stageStep(*record);
    if (record->getAccelMode() == 0)
    {
        const std::shared_ptr<CalcModelView> model = modelOf(*record);
        const std::shared_ptr<GPUDevices> gpus = model->getGPUDevices();
        if (gpus && gpus->ready())
        {
            // fallback and assist are shared by the GPU job and its completion. gpuSum writes
            // notDelivered into fallback when no GPU summed, and waitForDevice may leave an assist
            // in the slot.
            auto fallback = std::make_shared<unsigned char>(0);
            auto assist = std::make_shared<std::shared_ptr<ScopedFuncs>>();
            auto job = concurrency::JobWrapper::wrap(&CalcPipeline::gpuSum, "gpuSumFn", record, arrivals, start, n,
                                                     fallback, groupGate, assist);
            if (job && !raised(jobCancel) && !record->getCancel())
            {
                // The GPU job is not in the measurement's job list: once started it runs its wait
                // and its sum; its completion stops on a cancel.
                job->wrapCompletion(&CalcPipeline::gpuSumNext, jobCancel, arrivals, fallback, start, n, record, jobIds,
                                    groupGate, assist);
                model->addGPUJob(std::move(job));
                return;
            }
        }
    }
    // Reached in modes other than 0, when no GPU is ready, or when the GPU job was not queued.
    if (!raised(jobCancel) && !record->getCancel())
        cpuSum(record, jobIds, arrivals, start, n, std::move(groupGate));
}

CalcPipeline::GPUJobTotals& CalcPipeline::gpuJobTotals()
{
    // One process-wide object, updated by every GPU job of every record.
    static GPUJobTotals totals;
    return totals;
}

void CalcPipeline::gpuSum(Record record, GroupArrivals arrivals, std::size_t start, std::size_t n, Fallback fallback,
                          GatePtr groupGate, AssistSlot assist)
{
    const auto jobStart = std::chrono::steady_clock::now();
    bool delivered = false;
    if (record && n != 0 && groupGate && arrivals && isLive(*record))
    {
        const ScopedFuncs step = stageStep(*record);
        delivered = sumOnGPU(*record, arrivals, start, n, *groupGate, assist);
    }
    GPUJobTotals& totals = gpuJobTotals();
    totals.jobNs += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - jobStart).count());
    if (delivered)
        ++totals.delivered;
    // fallback stays 0 on delivery, so gpuSumNext moves to the next group instead of summing on
    // the CPU.
    if (!delivered && fallback)
        *fallback = notDelivered;
}

void CalcPipeline::gpuSumNext(CancelFlag sumCancel, GroupArrivals arrivals, Fallback fallback, std::size_t start,
                              std::size_t n, Record record, JobIds jobIds, GatePtr groupGate, AssistSlot assist)
{
    if (!record || raised(sumCancel) || !arrivals || !isLive(*record))
        return;
    const ScopedFuncs step = stageStep(*record);
    if (fallback && *fallback != 0)
    {
        // A granted assist moves out of the slot into the CPU sum's hold, and a copy of the hold
        // is bound into each chunk job.
        std::shared_ptr<ScopedFuncs> hold;
        if (assist)
            hold = std::move(*assist);
        cpuSum(record, jobIds, arrivals, start, n, std::move(groupGate), std::move(hold));
        return;
    }
    sumNextWorker(record, jobIds, start, n, groupGate);
}

void CalcPipeline::cpuSum(const Record& record, const JobIds& jobIds, const GroupArrivals& arrivals,
                          std::size_t start, std::size_t n, GatePtr groupGate, std::shared_ptr<ScopedFuncs> hold)
{
    if (!record || !arrivals || !groupGate || !isLive(*record))
        return;
    const std::shared_ptr<CalcModelView> model = modelOf(*record);
    // Mode 2 uses one thread, so chunkSize returns the whole group and a single job sums it.
    const int threads = record->getAccelMode() == 2 ? 1 : model->getPoolThreads();
    const std::size_t chunk = chunkSize(n, threads);
    // The chunk gate counts the chunk jobs. Example: n 1000 on 8 threads queues jobs at offsets 0,
    // 125, up to 875, each of size 125.
    auto chunkGate = std::make_shared<gate>(static_cast<int64_t>(countOf(n, chunk)));
    const CancelFlag cancel = record->getCancelRef();
    for (std::size_t offset = 0; offset < n; offset += chunk)
    {
        if (raised(cancel))
            return;
        const std::size_t size = std::min(chunk, n - offset);
        auto job = concurrency::JobWrapper::wrapCancelable(&CalcPipeline::sumChunkWorker, "sumChunkWorkerFn", record,
                                                           jobIds, arrivals, offset, size, chunkGate, start, n,
                                                           groupGate, hold);
        recordJob(jobIds, model->addJob(std::move(job)));
    }
}

void CalcPipeline::sumChunkWorker(CancelFlag jobCancel, Record record, JobIds jobIds, GroupArrivals arrivals,
                                  std::size_t offset, std::size_t size, GatePtr chunkGate, std::size_t start,
                                  std::size_t n, GatePtr groupGate, std::shared_ptr<ScopedFuncs>)
{
    if (!jobCancel)
        throw std::runtime_error(missingCancelFlag);
    if (!record || !arrivals || jobCancel->load() || !chunkGate || !groupGate || !isLive(*record))
    {
        requireCancelFlag(record);
        return;
    }
    const ScopedFuncs step = stageStep(*record);
    std::shared_ptr<DataSetImpl> result;
    {
        std::lock_guard<const Lock> guard(record->getLock());
        result = record->result;
    }
    if (result)
    {
        // Rows are summed when the record holds group storage; otherwise the group's arrival lists
        // are summed.
        if (const std::shared_ptr<GroupRows> rows = groupRowsOf(*record))
            result->sumRowData(arrivals, rows->view, start, offset, size);
        else
            result->sumArrivalData(arrivals, start, offset, size);
    }
    // Only the chunk whose arrival drains the chunk gate goes on. It counts the group gate down
    // once for the whole group and moves to the next group.
    if (!chunkGate->arriveAndTryWait())
        return;
    groupGate->countDown();
    sumNextWorker(record, jobIds, start, n, groupGate);
}

void CalcPipeline::sumNextWorker(const Record& record, const JobIds& jobIds, std::size_t start, std::size_t n,
                                 const GatePtr& groupGate)
{
    if (!record || !groupGate || !isLive(*record))
        return;
    const ScopedFuncs step = stageStep(*record);
    // A drained group gate means every group of the record has been summed, so the record
    // publishes instead of starting another group.
    if (groupGate->tryWait())
    {
        assignAndSignal(record, false);
        return;
    }
    std::size_t end = 0;
    {
        std::lock_guard<const Lock> guard(record->getLock());
        end = record->end;
    }
    const std::size_t next = start + n;
    // Example: start 1000, n 1000 and end 2500 give a next group at 2000 of min(1000, 500) = 500
    // points. A group that reaches end ends the chain.
    if (next < end)
        prepareNextPointGroupClusterArrivals(record, jobIds, next, std::min(n, end - next), groupGate);
}

void CalcPipeline::assignAndSignal(const Record& record, bool)
{
    // A cancelled record is not published.
    if (!record || record->getCancel())
        return;
    std::shared_ptr<gate> fieldSetGate;
    std::shared_ptr<DataSetImpl> result;
    std::shared_ptr<simulation::FieldPointsData> fieldPoints;
    std::shared_ptr<CalcModelView> model;
    CancelFlag cancel;
    std::shared_ptr<std::atomic<bool>> stored;
    uint64_t measurementId = 0;
    uint64_t fieldId = 0;
    {
        std::lock_guard<const Lock> guard(record->getLock());
        cancel = record->cancel;
        stored = record->stored;
        fieldSetGate = record->fieldSetGate;
        result = record->result;
        fieldPoints = record->fieldPoints;
        model = record->model;
        measurementId = record->measurementId;
        fieldId = record->fieldId;
    }
    // The field set gate is counted once by each record that reaches this point. Only the arrival
    // that drains it publishes, with this record's result and points.
    if (!fieldSetGate || !fieldSetGate->arriveAndTryWait())
        return;
    if (!fieldPoints || !model)
        return;

    const simulation::FieldPoints& points = fieldPoints->getPoints();
    if (!result && !points.empty())
    {
        // No result was made for the set: every point gets its id and zero power.
        result = std::make_shared<DataSetImpl>(points.size(), 0, 0.0, nullptr);
        // The zero result is filled in slices of at most maxGroupPoints from empty lists, as the
        // empty-group path does.
        for (std::size_t first = 0; first < points.size(); first += maxGroupPoints)
        {
            const std::size_t n = std::min(maxGroupPoints, points.size() - first);
            auto silent = std::make_shared<std::vector<acoustics::PointArrivals>>(n);
            for (std::size_t i = 0; i < n; ++i)
                (*silent)[i].setPointId(points[first + i].id);
            result->sumArrivalData(silent, first, 0, n);
        }
    }
    // The data set is attached to the points before they go to the store, together with the
    // record's ids and its cancel and stored flags.
    fieldPoints->setDataSet(result);
    model->getResultStore().publishData(measurementId, fieldId, std::move(fieldPoints), cancel.get(), stored.get());
}

} // namespace velmora::measurement
