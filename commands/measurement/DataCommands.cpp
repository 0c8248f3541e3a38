/*
 * Serves measurement results. Get answers the data sets of the field points of one or more
 * measurements; GetMin and GetMax answer the lowest or highest level over one measurement's
 * fields. Every verb reads its key, "DataType", the engine and the optional keys through
 * readRequest, then gathers the measurement's fields from its group members. Get first plans the
 * whole reply without querying any data set, so an oversized reply is refused before any level is
 * computed. It then builds one PropertyDataSet per planned item, either as coverage levels or as a
 * frequency response.
 */
#include "commands/measurement/DataCommands.h"

#include "acoustics/Bandwidth.h"
#include "acoustics/OctaveBandFrequencies.h"
#include "api/communication/ClientConnection.h"
#include "api/data/DataType.h"
#include "api/data/Properties.h"
#include "api/data/PropertyData.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/CollectAndSum.h"
#include "engine/DataSet.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::commands::measurement {

namespace {

using acoustics::Bandwidth;
using velmora::measurement::DataSet;

// A reply holds at most this many bytes of values: the largest frame the server reads, so a
// client of this server could read the reply at all.
constexpr std::uint64_t maxValueBytes = communication::ClientConnection::maxFrameLength;
// The value limit counted in doubles: each value takes one double of the frame budget.
constexpr std::uint64_t maxValues = maxValueBytes / sizeof(double);

// These are the DataType bits that a reply may carry. Get tests them only against the low byte of
// "DataType".
constexpr std::int64_t splBit = static_cast<std::int64_t>(data::DataType::SPL);
constexpr std::int64_t relativeBit = static_cast<std::int64_t>(data::DataType::RelativeLevel);
constexpr std::int64_t phaseBit = static_cast<std::int64_t>(data::DataType::Phase);
constexpr std::int64_t frequenciesBit = static_cast<std::int64_t>(data::DataType::Frequencies);

// The optional keys of the three operations, with their defaults.
struct Selection
{
    std::string weighting = "Z";
    // The smoothing applies to frequency responses, while bandwidth shapes the coverage level
    // queries and the min/max search.
    Bandwidth smoothing = Bandwidth::SixthOctave;
    std::vector<double> frequencies;
    bool sum = true;
    Bandwidth bandwidth = Bandwidth::ThirdOctave;
    // This is not a request key: readSelection fills it from the engine's current stimulus.
    std::string stimulus;
};

// Writes out only when the key is present and reads as T. The value goes into a fresh temporary
// first, so a missing or mistyped key leaves the default untouched.
template <typename T>
void readOptional(const data::Properties& request, const char* key, T& out)
{
    T value{};
    if (request.contains({ key }) && request.getValue(key, value))
        out = std::move(value);
}

// Any parsed bandwidth that is not in accepted gives fallback. For example, a twelfth-octave
// "BandwidthString" yields third octaves.
Bandwidth readBandwidth(const data::Properties& request, const char* key, std::initializer_list<Bandwidth> accepted,
                        Bandwidth fallback)
{
    std::string name;
    readOptional(request, key, name);
    const Bandwidth bandwidth = acoustics::bandwidthFromString(name);
    for (const Bandwidth b : accepted)
        if (b == bandwidth)
            return b;
    return fallback;
}

Selection readSelection(const data::Properties& request, const ITAVO& engine)
{
    Selection s;
    readOptional(request, "Weighting", s.weighting);
    s.smoothing = readBandwidth(request, "SmoothingBandwidthString",
                                { Bandwidth::Octave, Bandwidth::ThirdOctave, Bandwidth::SixthOctave, Bandwidth::TwelfthOctave },
                                Bandwidth::SixthOctave);
    readOptional(request, "NominalFrequencies", s.frequencies);
    readOptional(request, "Sum", s.sum);
    s.bandwidth = readBandwidth(request, "BandwidthString", { Bandwidth::Octave, Bandwidth::ThirdOctave },
                                Bandwidth::ThirdOctave);
    s.stimulus = engine.GetStimulus();
    return s;
}

// The opening of the three operations: the required key and "DataType" (both present, then both
// of their types), the engine implementation (InternalError without one), then the optional
// keys and the engine's stimulus.
template <typename T>
ResultCodes readRequest(const data::Properties& request, const char* key, T& value, std::int64_t& dataType,
                        std::shared_ptr<TAVOImpl>& engine, Selection& selection)
{
    // The required key and "DataType" are read together with the engine. The optional keys are
    // read only after that succeeds, since the stimulus needs the engine.
    if (const ResultCodes read =
            CommandsUtils::getArgumentsAndEngine(request, key, value, "DataType", dataType, engine);
        read != ResultCodes::Ok)
        return read;
    selection = readSelection(request, *engine);
    return ResultCodes::Ok;
}

// One level query of the coverage procedure.
struct LevelCall
{
    Bandwidth bandwidth;
    std::vector<double> frequencies;
};

// Decides the level queries each coverage set costs. No frequencies with Sum gives one all-band
// query. No frequencies without Sum gives one query per center frequency of the bandwidth from 31
// to 16000 Hz. Several frequencies with Sum give one third-octave query over all of them.
// Otherwise, for example {1000, 2000} without Sum or a single frequency, there is one query per
// given frequency.
std::vector<LevelCall> levelCalls(const Selection& s)
{
    const std::vector<double>& f = s.frequencies;
    if (f.empty() && s.sum)
        return { { Bandwidth::AllBands, {} } };
    std::vector<double> each = f;
    if (f.empty())
        each = acoustics::OctaveBandFrequencies::getCenterFreqs(s.bandwidth, 31.0, 16000.0, true);
    else if (f.size() > 1 && s.sum)
        return { { Bandwidth::ThirdOctave, f } }; // several bands summed: always third octaves
    std::vector<LevelCall> calls;
    calls.reserve(each.size());
    for (const double frequency : each)
        calls.push_back({ s.bandwidth, { frequency } });
    return calls;
}

// A field-point set whose data set the reply will carry.
struct Item
{
    uint64_t fieldId = 0;
    MeasurementType type = MeasurementType::Coverage;
    std::shared_ptr<DataSet> dataSet; // null: a data set without datums
    std::uint64_t points = 0;
};

// Returns null when the engine has no record for the pair, the record has no data set, or the set
// has no data of this type. points is written only on success.
std::shared_ptr<DataSet> readyDataSet(const TAVOImpl& engine, uint64_t measurement, uint64_t field,
                                      MeasurementType type, std::uint64_t& points)
{
    const auto record = engine.GetData(measurement, field);
    if (!record)
        return nullptr;
    auto dataSet = record->getDataSet();
    if (!dataSet || !dataSet->HasData(type))
        return nullptr;
    points = record->getPoints().size();
    return dataSet;
}

// Caps at the uint64 maximum instead of wrapping; for example, 2^40 × 2^30 gives the maximum. A
// zero a gives 0.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// The whole walk of a Get, without querying any data set: which sets are answered, the code, and
// how many values the reply would hold (saturating).
struct Plan
{
    std::vector<Item> items;
    // Each measurement overwrites the status, so the last one walked decides it: NotFound,
    // NotImplemented, Failed, or NotReady once its fields were walked.
    ResultCodes status = ResultCodes::InternalError;
    // This flag is never reset: once set, every later field of every later measurement is skipped,
    // while the items already planned stay.
    bool incomplete = false;
    std::uint64_t values = 0;
};

Plan planGet(TAVOImpl& engine, const std::vector<uint64_t>& uids, std::int64_t bits, const Selection& s)
{
    Plan plan;
    // SPL and relative level count as level kinds, and a frequency response adds phase. For
    // example, SPL|Phase gives levelKinds 1 and responseKinds 2.
    const std::uint64_t levelKinds = ((bits & splBit) ? 1 : 0) + ((bits & relativeBit) ? 1 : 0);
    const std::uint64_t responseKinds = levelKinds + ((bits & phaseBit) ? 1 : 0);
    const std::uint64_t callCount = levelCalls(s).size();

    for (const uint64_t uid : uids)
    {
        if (!engine.HasMeasurement(uid))
        {
            plan.status = ResultCodes::NotFound;
            continue;
        }
        const MeasurementType type = engine.GetMeasurementType(uid);
        const auto typeValue = static_cast<int32_t>(type);
        if (typeValue < 0 || typeValue > 2)
        {
            plan.status = ResultCodes::NotImplemented;
            continue;
        }
        std::vector<uint64_t> sources, fields;
        velmora::measurement::CollectAndSum::getSourcesAndFieldsFromMembers(&engine, engine.GetMeasurementGroupList(uid),
                                                                            sources, fields);
        if (fields.empty())
        {
            plan.status = ResultCodes::Failed;
            continue;
        }
        for (const uint64_t field : fields)
        {
            std::uint64_t points = 0;
            auto dataSet = readyDataSet(engine, uid, field, type, points);
            // A field without ready data stops the planning of itself and of every later field.
            if (!dataSet)
                plan.incomplete = true;
            if (plan.incomplete)
                continue;
            std::uint64_t values = 0;
            if (type != MeasurementType::FrequencyResponse)
            {
                if (levelKinds == 0)
                {
                    // A data set without datums, and nothing more from here on.
                    plan.items.push_back({ field, type, nullptr, 0 });
                    plan.incomplete = true;
                    continue;
                }
                // Coverage values are kinds × level queries × points. For example, SPL and
                // relative level with one all-band query over 500 points give 1000.
                values = saturatingProduct(saturatingProduct(levelKinds, callCount), points);
            }
            else
            {
                const std::uint64_t grid = dataSet->GetFreqResponseCenters().size();
                const bool frequencies = (bits & frequenciesBit) && grid != 0;
                if (responseKinds == 0 && !frequencies)
                {
                    plan.incomplete = true;
                    continue;
                }
                // Response values are kinds × points × grid, plus the grid itself when frequencies
                // are asked. For example, SPL only, 10 points and 120 centers with frequencies
                // give 1200 + 120 = 1320.
                values = saturatingProduct(saturatingProduct(responseKinds, points), grid) + (frequencies ? grid : 0);
            }
            // Adds without overflow: a sum past maxValues becomes maxValues + 1, and the plan
            // returns at once so the caller refuses the request.
            plan.values = values > maxValues - plan.values ? maxValues + 1 : plan.values + values;
            if (plan.values > maxValues)
                return plan;
            plan.items.push_back({ field, type, std::move(dataSet), points });
        }
        // This is set after the field loop even when every field was skipped, so a measurement
        // with unready data reports NotReady.
        plan.status = ResultCodes::NotReady;
    }
    return plan;
}

// Coverage keeps one value per point, the first of each point's list, and skips points whose list
// is empty.
void appendFirstValues(const DataSet::PointLevels& out, std::vector<double>& into)
{
    for (const auto& [id, values] : out)
        if (!values.empty())
            into.push_back(values.front());
}

// A frequency response keeps every value of each point, in the map's order of points.
void appendAllValues(const DataSet::PointLevels& out, std::vector<double>& into)
{
    for (const auto& [id, values] : out)
        into.insert(into.end(), values.begin(), values.end());
}

data::PropertyDataSet coverageData(const Item& item, std::int64_t bits, const Selection& s)
{
    data::PropertyDataSet set;
    set.uid = item.fieldId;
    const std::vector<LevelCall> calls = levelCalls(s);
    // SPL is queried referenced and relative level unreferenced. Each kind asked yields one datum
    // per level call, in call order, matching the count planGet made.
    for (const auto& [bit, referenced] : { std::pair{ splBit, true }, std::pair{ relativeBit, false } })
    {
        if (!(bits & bit))
            continue;
        for (const LevelCall& call : calls)
        {
            DataSet::PointLevels out;
            item.dataSet->GetSPL(out, call.bandwidth, call.frequencies, s.stimulus, s.weighting, referenced);
            data::PropertyDatum datum;
            datum.type = bit;
            datum.data.reserve(out.size());
            appendFirstValues(out, datum.data);
            set.datums.push_back(std::move(datum));
        }
    }
    return set;
}

data::PropertyDataSet responseData(const Item& item, std::int64_t bits, const Selection& s)
{
    data::PropertyDataSet set;
    set.uid = item.fieldId;
    // One out map is shared by all kinds, and each datum is taken from it right after its own
    // query.
    DataSet::PointLevels out;
    auto add = [&](std::int64_t bit) {
        data::PropertyDatum datum;
        datum.type = bit;
        appendAllValues(out, datum.data);
        set.datums.push_back(std::move(datum));
    };
    if (bits & splBit)
    {
        item.dataSet->GetFreqResponse(out, s.smoothing, s.weighting, true);
        add(splBit);
    }
    if (bits & relativeBit)
    {
        item.dataSet->GetFreqResponse(out, s.smoothing, s.weighting, false);
        add(relativeBit);
    }
    if (bits & phaseBit)
    {
        item.dataSet->GetPhaseResponse(out, s.smoothing, true);
        add(phaseBit);
    }
    // The frequency grid is added only when it is non-empty, just as planGet counted it.
    if (bits & frequenciesBit)
    {
        std::vector<double> grid = item.dataSet->GetFreqResponseCenters();
        if (!grid.empty())
            set.datums.push_back({ frequenciesBit, std::move(grid) });
    }
    return set;
}

} // namespace

DataCommands::~DataCommands() = default;

ResultCodes DataCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    std::int64_t dataType = 0;
    std::shared_ptr<TAVOImpl> engine;
    Selection selection;
    if (const ResultCodes read = readRequest(request, "UIDs", uids, dataType, engine, selection); read != ResultCodes::Ok)
        return read;
    // Only the low byte selects kinds; for example, 0x105 is treated as 0x05.
    const std::int64_t bits = dataType & 0xFF;

    const Plan plan = planGet(*engine, uids, bits, selection);
    // A reply that would be too large is refused before any data set is queried.
    if (plan.values > maxValues)
        return ResultCodes::InvalidArgument;
    // When no item was planned, the last measurement's status is the answer.
    if (plan.items.empty())
        return plan.status;

    data::PropertyData measurements;
    measurements.dataSets.reserve(plan.items.size());
    for (const Item& item : plan.items)
    {
        // A null data set comes from a coverage set asked for no level kind. It is answered as an
        // empty set that carries only its uid.
        if (!item.dataSet)
        {
            data::PropertyDataSet empty;
            empty.uid = item.fieldId;
            measurements.dataSets.push_back(std::move(empty));
        }
        else if (item.type == MeasurementType::FrequencyResponse)
            measurements.dataSets.push_back(responseData(item, bits, selection));
        else
            measurements.dataSets.push_back(coverageData(item, bits, selection));
    }
    response.add("Measurements", std::move(measurements));
    // A reply cut short still carries the sets planned so far, but with the last measurement's
    // status instead of Ok.
    return plan.incomplete ? plan.status : ResultCodes::Ok;
}

ResultCodes DataCommands::executeGetMin(const data::Properties& request, data::Properties& response) const
{
    return getExtreme(request, response, false);
}

ResultCodes DataCommands::executeGetMax(const data::Properties& request, data::Properties& response) const
{
    return getExtreme(request, response, true);
}

// Searches every field of one measurement. Fields without a record or data set are skipped, and a
// field where no value is found leaves the running extreme unchanged.
ResultCodes DataCommands::getExtreme(const data::Properties& request, data::Properties& response, bool highest) const
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    std::int64_t dataType = 0;
    std::shared_ptr<TAVOImpl> engine;
    Selection s;
    if (const ResultCodes read = readRequest(request, "UID", uid, dataType, engine, s); read != ResultCodes::Ok)
        return read;

    if (!engine->HasMeasurement(uid))
        return ResultCodes::NotFound;
    const auto type = static_cast<int32_t>(engine->GetMeasurementType(uid));
    if (type < 0 || type > 2)
        return ResultCodes::NotImplemented;
    std::vector<uint64_t> sources, fields;
    velmora::measurement::CollectAndSum::getSourcesAndFieldsFromMembers(engine.get(), engine->GetMeasurementGroupList(uid),
                                                                        sources, fields);
    if (fields.empty())
        return ResultCodes::Failed;
    // This check comes after the field check, so an empty group of this type still answers Failed.
    if (type == 2)
        return ResultCodes::InvalidArgument;

    // Only a DataType exactly equal to the relative-level bit asks for unreferenced levels. Any
    // other value, SPL|relative included, asks for referenced ones.
    const bool referenced = dataType != relativeBit;
    // The search starts at the opposite end of the double range. If the extreme is still there
    // after the loop, no field gave a value, and the answer is InvalidArgument.
    const double start = highest ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    double extreme = start;
    for (const uint64_t field : fields)
    {
        const auto record = engine->GetData(uid, field);
        const auto dataSet = record ? record->getDataSet() : nullptr;
        if (!dataSet)
            continue;
        double value = 0.0;
        const bool found =
            highest ? dataSet->FindMaxSPL(value, s.bandwidth, s.frequencies, s.stimulus, s.weighting, referenced)
                    : dataSet->FindMinSPL(value, s.bandwidth, s.frequencies, s.stimulus, s.weighting, referenced, true);
        if (found)
            extreme = highest ? std::max(extreme, value) : std::min(extreme, value);
    }
    if (extreme == start)
        return ResultCodes::InvalidArgument;
    response.add("Value", extreme);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::measurement
