#include "engine/CollectAndSum.h"

#include "acoustics/Arrival.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/FrequencyResponse.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "core/Lock.h"
#include "core/concurrency/JobWrapper.h"
#include "core/logger/StandardErrorWriter.h"
#include "engine/CalcModelView.h"
#include "engine/CalcPipeline.h"
#include "engine/DataSetImpl.h"
#include "engine/DataSetList.h"
#include "engine/FieldCalcMembers.h"
#include "engine/FieldPointsData.h"
#include "engine/GPUDevices.h"
#include "engine/GroupExpansion.h"
#include "engine/ScopedFuncs.h"
#include "engine/TAVOImpl.h"
#include "engine/gate.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/System.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

namespace velmora::measurement {

namespace {

// Points of the 1/48-octave grid from 31.5 Hz to 16 kHz on which type 2 results are kept.
constexpr double responseGridPoints = 433.0;
constexpr double bandsPerBasis = 28.0;

// What one run of one measurement made: read by its completion check, which runs once the run's
// last record is released.
struct MeasurementRun
{
    std::shared_ptr<SaferVector<uint64_t>> jobIds;
    std::vector<uint64_t> fields; // every set the run names
    // Per set: raised by the result store when it stored this run's result of the set; null when
    // the run skipped the set.
    std::vector<std::shared_ptr<std::atomic<bool>>> stored;
    std::vector<std::shared_ptr<std::atomic<bool>>> cancels; // the run's own and one per part
};

void completeRun(TAVOImpl& engine, uint64_t measurementId, const MeasurementRun& run)
{
    DataSetList& store = engine.getDataSetList();
    {
        // Decided and reported under the store's lock: a cancel raises the flags before it
        // reports, so it either stops this completion or is reported after it, never before it.
        std::lock_guard<const Lock> guard(store.getLock());
        // Another run of the measurement may have replaced a set this run stored: the store then
        // holds that run's data, which counts all the same. A set this run skipped does not count,
        // whatever an earlier calculation left: its client would take the old data for new.
        bool complete = true;
        for (std::size_t i = 0; i < run.fields.size() && complete; ++i)
            complete = run.stored[i] && run.stored[i]->load() && store.getData(measurementId, run.fields[i]);
        for (const auto& cancel : run.cancels)
            complete = complete && !cancel->load();
        if (complete)
            store.notifyMeasurementComplete(measurementId, false);
    }
    engine.getSimulation().dropJobIds(measurementId, run.jobIds);
    engine.setMeasurementBusy(measurementId, false);
}

// What every part of one measurement shares.
struct MeasurementSetUp
{
    TAVOImpl* engine = nullptr;
    std::shared_ptr<CalcModelView> model;
    std::shared_ptr<ScopedFuncs> calcStep;
    std::shared_ptr<ScopedFuncs> scope;
    std::shared_ptr<MeasurementRun> run;
    std::unordered_set<uint64_t> sources;
    uint64_t measurementId = 0;
    uint64_t totalArrivals = 0;
    int gpuCount = 0;
};

void setUpFieldSet(const MeasurementSetUp& m, std::size_t index)
{
    TAVOImpl& engine = *m.engine;
    const uint64_t fieldId = m.run->fields[index];
    const simulation::EnginePoints::Snapshot stored = engine.getEnginePoints().getPoints(fieldId);
    if (!stored || stored->empty())
        return;
    auto fieldPoints = std::make_shared<simulation::FieldPointsData>(stored);
    if (!engine.getEngineThread() || !m.model)
        return;
    const std::size_t n = fieldPoints->getPoints().size();
    if (n == 0)
    {
        StandardErrorWriter::writeLine("processPoints: no points");
        return;
    }

    const auto type = static_cast<int64_t>(engine.GetMeasurementType(m.measurementId));
    const MeasurementSpec spec = engine.GetMeasurementSpec(m.measurementId);
    const uint64_t bytes = CollectAndSum::resultBytes(type, n, m.totalArrivals);
    if (bytes > CollectAndSum::maxResultBytes)
    {
        StandardErrorWriter::writeLine("processPoints: the result of field set " + std::to_string(fieldId) + " would take "
                                       + std::to_string(bytes) + " bytes, more than "
                                       + std::to_string(CollectAndSum::maxResultBytes) + "; skipped");
        return;
    }
    auto result = std::make_shared<DataSetImpl>(n, type, spec.delay, engine.GetCluster(spec.referenceUid));

    int mode = 1;
    if (m.gpuCount != 0 && type != 2 && type != 4)
        mode = engine.GetAccelMode();
    const std::size_t parts = CollectAndSum::partCount(n, mode, m.gpuCount, m.model->getPoolThreads());
    const auto ranges = CollectAndSum::splitParts(n, parts);
    auto fieldSetGate = std::make_shared<gate>(static_cast<int64_t>(ranges.size()));
    const auto setStored = std::make_shared<std::atomic<bool>>(false);
    m.run->stored[index] = setStored;

    for (const auto& [start, count] : ranges)
    {
        auto record = std::make_shared<FieldCalcMembers>(m.model, result, fieldPoints, start, count, start + count,
                                                         fieldSetGate);
        if (!m.model->isLive())
            return;
        {
            std::lock_guard<const Lock> guard(record->getLock());
            record->measurementId = m.measurementId;
            record->fieldId = fieldId;
            record->calcStep = m.calcStep;
            record->measurementScope = m.scope;
            record->totalArrivals = m.totalArrivals;
            record->accelMode = mode;
            record->sources = m.sources;
            record->collectStats = engine.GetCollectStats();
            record->hitTestMode = static_cast<int>(engine.getHitTestMode());
            record->ignoreMuteIds = spec.ignoreMuteIds;
            record->stored = setStored;
        }
        // Registered before the job is queued, so that a cancel coming in between reaches it. A
        // cancel that came earlier, while this loop or an earlier field set was still making
        // parts, marked the run: the flag goes up as it is registered, and the job only ends.
        m.run->cancels.push_back(record->getCancelRef());
        engine.getSimulation().addCancelFlag(m.measurementId, m.run->jobIds, record->getCancelRef());
        auto job = concurrency::JobWrapper::wrapCancelable(&CalcPipeline::collectPointArrivalsWorker,
                                                           "collectPointArrivalsWorkerFn", record, m.run->jobIds);
        record.reset(); // the job holds the record from here on
        const concurrency::JobId id = m.model->addJob(std::move(job));
        if (id != 0)
            m.run->jobIds->push_back(id);
    }
}

} // namespace

void CollectAndSum::maybeCalcWorker(TAVOImpl* engine, std::shared_ptr<ScopedBool>, std::vector<uint64_t>& measurementIds)
{
    if (!engine)
        return;
    // A cancel may come at any moment of this call, before a measurement's run exists: what each
    // measurement has been through so far is read first, and a run installed after a further
    // cancel is installed cancelled. The caller's own cancels came before, so a start that
    // cancels and starts one measurement still runs it.
    std::vector<uint64_t> cancelsAtStart;
    cancelsAtStart.reserve(measurementIds.size());
    for (const uint64_t id : measurementIds)
        cancelsAtStart.push_back(engine->getSimulation().cancelCount(id));
    const auto model = engine->getCalcModel();
    // Summation resources are built once per GPU and kept; a GPU left unfinished is tried again.
    if (const auto gpus = model ? model->getGPUDevices() : nullptr)
        gpus->prepare();
    DataSetList* const store = &engine->getDataSetList();
    const auto calcStep = std::make_shared<ScopedFuncs>([store] { store->onCalcStepStart(); },
                                                        [store] { store->onCalcStepEnd(); });
    const uint64_t totalArrivals = engine->GetTotalArrivals();
    refreshTransducerLookup(*engine);
    const int gpuCount = model ? model->getGPUCount() : 0;
    for (std::size_t i = 0; i < measurementIds.size(); ++i)
        processMeasurements(engine, calcStep, measurementIds[i], cancelsAtStart[i], gpuCount, totalArrivals);
}

void CollectAndSum::processMeasurements(TAVOImpl* engine, const std::shared_ptr<ScopedFuncs>& calcStep,
                                        uint64_t measurementId, uint64_t cancelsAtStart, int gpuCount,
                                        uint64_t totalArrivals)
{
    if (!engine)
        return;
    MeasurementSetUp m;
    m.engine = engine;
    m.model = engine->getCalcModel();
    m.calcStep = calcStep;
    m.measurementId = measurementId;
    m.totalArrivals = totalArrivals;
    m.gpuCount = gpuCount;
    m.run = std::make_shared<MeasurementRun>();
    const std::shared_ptr<MeasurementRun> run = m.run;
    m.scope = std::make_shared<ScopedFuncs>(
        [engine, measurementId, cancelsAtStart, run] {
            engine->setMeasurementBusy(measurementId, true);
            run->jobIds = engine->getSimulation().installJobIds(measurementId, cancelsAtStart);
            if (!run->jobIds)
                run->jobIds = std::make_shared<SaferVector<uint64_t>>();
            // The run's own flag: a run cancelled before it made any part (or that has none)
            // does not complete either.
            auto stopped = std::make_shared<std::atomic<bool>>(false);
            engine->getSimulation().addCancelFlag(measurementId, run->jobIds, stopped);
            run->cancels.push_back(std::move(stopped));
        },
        [engine, measurementId, run] { completeRun(*engine, measurementId, *run); });

    std::vector<uint64_t> sources;
    std::vector<uint64_t> fields;
    getSourcesAndFieldsFromMembers(engine, engine->GetMeasurementGroupList(measurementId), sources, fields);
    // Records of field-point sets this run no longer calculates would be kept for nothing; the
    // others stay readable until this run replaces them.
    engine->getDataSetList().retainData(measurementId, fields);

    std::vector<std::pair<std::size_t, uint64_t>> sized;
    for (const uint64_t field : fields)
        sized.emplace_back(engine->getEnginePoints().getPoints(field)->size(), field);
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : sized)
        run->fields.push_back(entry.second);
    run->stored.resize(run->fields.size());

    m.sources.max_load_factor(1.0f);
    m.sources.insert(sources.begin(), sources.end());
    for (std::size_t i = 0; i < run->fields.size(); ++i)
        setUpFieldSet(m, i);
}

void CollectAndSum::getSourcesAndFieldsFromMembers(TAVOImpl* engine, std::vector<uint64_t> members,
                                                   std::vector<uint64_t>& sources, std::vector<uint64_t>& fields)
{
    if (engine)
        expandGroupMembers(*engine, members, sources, fields);
}

void CollectAndSum::refreshTransducerLookup(TAVOImpl& engine)
{
    hardware::Transducer2UIDs* const table = engine.getTransducerMap();
    if (!table)
        return;
    table->clear();
    model::System* const root = engine.getModelRoot();
    if (!root)
        return;
    for (const auto& cluster : root->getChildren<model::LoudspeakerCluster>())
    {
        const uint64_t clusterUid = cluster->Node::getUid();
        for (const auto& loudspeaker : cluster->getChildren<hardware::Loudspeaker>())
        {
            const uint64_t loudspeakerUid = loudspeaker->Node::getUid();
            const auto locations = loudspeaker->getTransducerLocsPerAmpChan();
            if (locations.empty())
                continue;
            // The locations already carry the loudspeaker's own placement (they are given in the
            // frame the loudspeaker is placed in), so only the cluster's transform remains.
            const math::Mat4 world = cluster->getTransform();
            for (const auto& [channel, points] : locations)
                for (const auto& p : points)
                {
                    const auto key = hardware::TransducerCacheKey::fromPosition(world.transformPoint(p));
                    std::lock_guard<const Lock> guard(table->lock);
                    table->entries[key] = hardware::TransducerCacheData{ clusterUid, loudspeakerUid, channel };
                }
        }
    }
}

uint64_t CollectAndSum::resultBytes(int64_t type, uint64_t points, uint64_t totalArrivals)
{
    constexpr double doubleBytes = sizeof(double);
    double perPoint = 0.0;
    if (type == 0 || type == 1)
        perPoint = sizeof(std::pair<uint64_t, acoustics::CepstralBasis>) + 2.0 * bandsPerBasis * doubleBytes;
    else if (type == 2)
        perPoint = sizeof(std::pair<uint64_t, FrequencyResponse>) + 3.0 * responseGridPoints * doubleBytes;
    else if (type == 4)
        perPoint = sizeof(std::pair<uint64_t, std::shared_ptr<acoustics::ArrivalList>>)
                   + static_cast<double>(totalArrivals)
                         * (sizeof(std::shared_ptr<acoustics::Arrival>) + sizeof(acoustics::Arrival)
                            + 4.0 * bandsPerBasis * doubleBytes);
    const double total = perPoint * static_cast<double>(points);
    if (!(total < static_cast<double>(std::numeric_limits<uint64_t>::max())))
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(total);
}

std::size_t CollectAndSum::partCount(std::size_t n, int mode, int gpuCount, int poolThreads)
{
    // A part walks its groups one after the other, and each group ends where its slowest chunk
    // ends: with one part per pool thread the groups of the other parts fill those gaps.
    const int units = mode == 0 && gpuCount != 0 ? gpuCount : poolThreads;
    return std::min(CalcPipeline::countOf(n, CalcPipeline::maxGroupPoints),
                    static_cast<std::size_t>(std::max(units, 1)));
}

std::vector<std::pair<std::size_t, std::size_t>> CollectAndSum::splitParts(std::size_t n, std::size_t parts)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (n == 0)
        return ranges;
    parts = std::max<std::size_t>(parts, 1);
    const auto chunk = static_cast<std::size_t>(std::ceil(static_cast<double>(n) / static_cast<double>(parts)));
    for (std::size_t p = 0; p < parts; ++p)
    {
        const std::size_t start = p * chunk;
        if (start >= n)
            break;
        ranges.emplace_back(start, std::min(chunk, n - start));
    }
    return ranges;
}

} // namespace velmora::measurement
