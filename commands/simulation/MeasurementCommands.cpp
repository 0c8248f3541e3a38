/*
 * Creates, lists and removes measurements through the shared engine, each under the command's
 * lock. Wire types are narrowed to their low 32 bits by one helper, so Add and GetList read a
 * given value the same way. Add checks the type and every optional setting before it creates
 * anything. The new measurement then gets the collected spec.
 */
#include "commands/simulation/MeasurementCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::commands::simulation {

namespace {

// The type the client means: the low 32 bits of the wire value.
MeasurementType toMeasurementType(int64_t wire)
{
    // For example, the wire value 4294967298 (2^32 + 2) keeps its low bits and becomes type 2. The
    // value 4294967295 becomes uint32 0xFFFFFFFF and then int32 -1.
    return static_cast<MeasurementType>(static_cast<int32_t>(static_cast<uint32_t>(wire)));
}

// Reads key into out when present; false when present with another alternative.
template <typename T>
bool readOptional(const data::Properties& request, const char* key, T& out)
{
    // An absent key counts as success and leaves out at the default it already held.
    return !request.contains({ key }) || request.getValue(key, out);
}

} // namespace

MeasurementCommands::~MeasurementCommands() = default;

ResultCodes MeasurementCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    bool filtered = false;
    // The initial value is never sent on its own: without "MeasType" the engine gets a null
    // pointer instead of a filter.
    MeasurementType filter = MeasurementType::Coverage;
    if (request.contains({ "MeasType" }))
    {
        int64_t type = 0;
        if (!request.getValue("MeasType", type))
            return ResultCodes::InvalidArgument;
        filter = toMeasurementType(type);
        filtered = true;
    }
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    std::vector<uint64_t> uids = engine->GetMeasurementsList(filtered ? &filter : nullptr);
    // Sorted here so the ascending order the client sees does not depend on the engine.
    std::sort(uids.begin(), uids.end());
    response.add("UIDs", std::move(uids));
    return ResultCodes::Ok;
}

ResultCodes MeasurementCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    int64_t type = 0;
    std::shared_ptr<ITAVO> engine;
    // "MeasType" is required; a missing or mistyped value, or a missing engine, ends the request
    // before any setting is read.
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "MeasType", type, engine);
    if (read != ResultCodes::Ok)
        return read;

    MeasurementSpec spec;
    // All three are read before any is judged, so that the request is refused as a whole.
    const bool referenceRead = readOptional(request, "ReferenceUID", spec.referenceUid);
    const bool delayRead = readOptional(request, "Delay", spec.delay);
    const bool ignoreMuteRead = readOptional(request, "IgnoreMuteIDs", spec.ignoreMuteIds);
    if (!referenceRead || !delayRead || !ignoreMuteRead)
        return ResultCodes::InvalidArgument;

    // The measurement is created only after all settings were read, so a refused request leaves
    // the engine unchanged.
    const uint64_t uid = engine->CreateMeasurement(toMeasurementType(type));
    response.add("UID", uid);
    engine->SetMeasurementSpec(uid, std::move(spec));
    return ResultCodes::Ok;
}

ResultCodes MeasurementCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UIDs", uids, engine);
    if (read != ResultCodes::Ok)
        return read;
    engine->RemoveMeasurements(std::move(uids));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
