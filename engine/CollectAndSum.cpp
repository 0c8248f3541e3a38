#include "engine/CollectAndSum.h"

#include "core/concurrency/EngineThread.h"
#include "core/concurrency/JobWrapper.h"
#include "acoustics/PointArrivals.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/DataSetImpl.h"
#include "engine/FieldPointsData.h"
#include "engine/GroupExpansion.h"
#include "engine/TAVOImpl.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

namespace velmora::measurement {

namespace {

// One calculation step of the result store; it ends when the last holder lets go. Every job of
// the run holds it (through its measurement's run), and a job's bound arguments go when the job
// has run or when it is destroyed unrun, so a cancelled run ends its step as well.
class CalcStep
{
public:
    explicit CalcStep(DataSetList& resultStore) : store(resultStore) { store.onCalcStepStart(); }
    ~CalcStep() { store.onCalcStepEnd(); }
    CalcStep(const CalcStep&) = delete;
    CalcStep& operator=(const CalcStep&) = delete;

private:
    DataSetList& store;
};

// The work of one measurement in one run, shared by its jobs; its end is the measurement's end.
class MeasurementRun
{
public:
    MeasurementRun(TAVOImpl& owner, uint64_t measurementId, std::shared_ptr<CalcStep> runStep)
        : engine(owner), id(measurementId), step(std::move(runStep))
    {
    }
    MeasurementRun(const MeasurementRun&) = delete;
    MeasurementRun& operator=(const MeasurementRun&) = delete;

    ~MeasurementRun()
    {
        if (!fields.empty() && stored.load() == fields.size() && !anyCancelled())
            engine.getDataSetList().notifyMeasurementComplete(id, false);
        engine.setMeasurementBusy(id, false);
        // step goes last: the run's end follows its measurements' ends.
    }

    // Fills in before any job is queued.
    void addField(std::shared_ptr<std::atomic<bool>> cancel) { fields.push_back(std::move(cancel)); }
    void fieldStored() { ++stored; }

    TAVOImpl& engine;
    const uint64_t id;

private:
    bool anyCancelled() const
    {
        for (const auto& flag : fields)
            if (flag->load())
                return true;
        return false;
    }

    std::shared_ptr<CalcStep> step;
    std::vector<std::shared_ptr<std::atomic<bool>>> fields; // the cancel flag of each field set's job
    std::atomic<std::size_t> stored{ 0 };
};

// What a measurement's data sets are built with, read once when its work is queued.
struct DataSetSettings
{
    int64_t type = 0;
    double delay = 0.0;
    std::shared_ptr<model::LoudspeakerCluster> reference;
};

// Points are summed in groups of at most this many, as the calculation hands them on.
constexpr std::size_t pointsPerGroup = 32;

// The data set of one field-point set, every point summed from the arrivals the model's clusters
// deliver: none, until clusters have loudspeakers.
std::shared_ptr<DataSetImpl> sumFieldSet(const simulation::FieldPoints& points, const DataSetSettings& settings,
                                         const std::atomic<bool>& cancel)
{
    auto dataSet = std::make_shared<DataSetImpl>(points.size(), settings.type, settings.delay, settings.reference);
    for (std::size_t offset = 0; offset < points.size() && !cancel.load(); offset += pointsPerGroup)
    {
        const std::size_t count = std::min(pointsPerGroup, points.size() - offset);
        auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(count);
        for (std::size_t i = 0; i < count; ++i)
            (*group)[i].setPointId(points[offset + i].id);
        dataSet->sumArrivalData(group, offset, 0, count);
    }
    return dataSet;
}

// The job of one field-point set: stores its result unless cancelled first.
void calculateFieldSet(std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<MeasurementRun> run,
                       uint64_t fieldId, simulation::EnginePoints::Snapshot points, DataSetSettings settings)
{
    if (cancel->load())
        return;
    auto record = std::make_shared<simulation::FieldPointsData>(points);
    record->setDataSet(sumFieldSet(*points, settings, *cancel));
    if (cancel->load())
        return;
    if (run->engine.getDataSetList().setData(run->id, fieldId, std::move(record)))
        run->fieldStored();
}

void queueMeasurement(TAVOImpl& engine, uint64_t id, const std::shared_ptr<CalcStep>& step)
{
    engine.setMeasurementBusy(id, true);
    const auto jobIds = engine.getSimulation().installJobIds(id);

    std::vector<uint64_t> sources;
    std::vector<uint64_t> fields;
    CollectAndSum::getSourcesAndFieldsFromMembers(&engine, engine.GetMeasurementGroupList(id), sources, fields);
    // Records of field-point sets this run no longer calculates would be kept for nothing; the
    // others stay readable until this run replaces them.
    engine.getDataSetList().retainData(id, fields);

    DataSetSettings settings;
    settings.type = static_cast<int64_t>(engine.GetMeasurementType(id));
    const MeasurementSpec spec = engine.GetMeasurementSpec(id);
    settings.delay = spec.delay;
    settings.reference = engine.GetCluster(spec.referenceUid);

    auto run = std::make_shared<MeasurementRun>(engine, id, step);
    std::vector<std::unique_ptr<concurrency::JobWrapper>> jobs;
    for (const uint64_t fieldId : fields)
    {
        auto job = concurrency::JobWrapper::wrapCancelable(calculateFieldSet, "calculateFieldSet", run, fieldId,
                                                           engine.getEnginePoints().getPoints(fieldId), settings);
        run->addField(job->getCancelFlag());
        engine.getSimulation().addCancelFlag(id, job->getCancelFlag());
        jobs.push_back(std::move(job));
    }
    run.reset(); // the jobs hold the run from here on

    // No lock of the engine's stores is held while jobs are queued.
    for (auto& job : jobs)
    {
        const concurrency::JobId jobId = engine.getEngineThread()->addJob(std::move(job), true);
        if (jobId != 0 && jobIds)
            jobIds->push_back(jobId);
    }
}

} // namespace

void CollectAndSum::maybeCalcWorker(TAVOImpl* engine, std::shared_ptr<ScopedBool>, std::vector<uint64_t>& measurementIds)
{
    if (!engine)
        return;
    engine->getTransducerMap()->clear();

    const auto step = std::make_shared<CalcStep>(engine->getDataSetList());
    for (const uint64_t id : measurementIds)
        queueMeasurement(*engine, id, step);
}

void CollectAndSum::getSourcesAndFieldsFromMembers(TAVOImpl* engine, std::vector<uint64_t> members,
                                                   std::vector<uint64_t>& sources, std::vector<uint64_t>& fields)
{
    if (engine)
        expandGroupMembers(*engine, members, sources, fields);
}

} // namespace velmora::measurement
