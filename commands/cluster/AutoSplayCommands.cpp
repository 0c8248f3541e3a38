/*
 * Validates an auto-splay request, runs the engine's optimiser on one or two cluster UIDs, and
 * answers three result tables plus a state table. readTargetLevels turns the "TargetLevels" table
 * into LevelAtXZ rows, and refuseArguments builds the answer for bad arguments. The static table
 * builders format an AutoSplayResult for the response. The lock is held through the whole run.
 */
#include "commands/cluster/AutoSplayCommands.h"

#include "api/data/Properties.h"
#include "core/math/Units.h"
#include "engine/EngineFactory.h"
#include "engine/ITAVO.h"
#include "optimization/AutoSplayArguments.h"
#include "optimization/AutoSplayResult.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmora::commands::cluster {

namespace {


// The target levels of the request's table, in row order; false when the table is refused: fewer
// than three columns, no rows, a column missing or not of doubles, or a cell that is not finite
// (a NaN level would turn every relative level NaN).
bool readTargetLevels(const data::PropertyTable& table, std::vector<optimization::LevelAtXZ>& levels)
{
    std::vector<std::string> header;
    const std::size_t rows = table.getRowCount();
    // Columns are then fetched by name, so columns beyond the three are accepted.
    if (!table.getHeader(header) || header.size() < 3 || rows == 0)
        return false;
    // Rows read before a refused row stay in levels, but the caller discards the arguments
    // whenever this returns false.
    levels.clear();
    levels.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row)
    {
        optimization::LevelAtXZ level;
        if (!table.getCell(row, "LocX", level.x) || !table.getCell(row, "LocZ", level.z) ||
            !table.getCell(row, "Level_dB", level.level))
            return false;
        if (!std::isfinite(level.x) || !std::isfinite(level.z) || !std::isfinite(level.level))
            return false;
        levels.push_back(level);
    }
    return true;
}

// The command's own refusal of its arguments.
ResultCodes refuseArguments(data::Properties& response)
{
    data::PropertyTable table;
    table.addHeader({ "UID", "CalculationResult" });
    // A single row with UID 0 and the invalidClusterUids state stands for the whole refusal,
    // whichever argument was wrong.
    table.addRow({ uint64_t{ 0 }, static_cast<int32_t>(optimization::invalidClusterUids) });
    response.add("CalculationResult", table);
    return ResultCodes::BadRequest;
}

} // namespace

AutoSplayCommands::~AutoSplayCommands() = default;

ResultCodes AutoSplayCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    // A missing key answers a plain BadRequest with no result table.
    if (!request.contains({ "UIDs" }) || !request.contains({ "TargetLevels" }) || !request.contains({ "ReferenceIndex" }))
        return ResultCodes::BadRequest;
    // The engine is fetched here but checked only after the arguments, so bad arguments are
    // refused even when there is no engine.
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();

    optimization::AutoSplayArguments args;
    request.getValue("UIDs", args.uids);
    data::PropertyTable targets;
    request.getValue("TargetLevels", targets);
    const bool targetsRead = readTargetLevels(targets, args.targetLevels);
    const bool indexRead = request.getValue("ReferenceIndex", args.referenceIndex);
    // One or two UIDs are accepted, while none or three are refused, as is a ReferenceIndex of the
    // wrong type.
    if (args.uids.empty() || args.uids.size() > 2 || !targetsRead || !indexRead)
        return refuseArguments(response);

    request.getValue("LockTopOfCluster", args.lockTop);
    // With the top locked, TopOvershootCabinets is not read and keeps its default.
    if (!args.lockTop)
        request.getValue("TopOvershootCabinets", args.topOvershootCabinets);
    request.getValue("Grouping", args.grouping);
    if (!engine)
        return ResultCodes::InternalError;

    const optimization::AutoSplayResult result = engine->RunAutoSplay(args);
    // Any state other than success answers Failed, with only the state table in the response.
    ResultCodes answer = ResultCodes::Failed;
    if (result.getState() == optimization::success)
    {
        response.add("SplayAngles", getSplaysTableResult(result));
        response.add("GainReduction", getCabinetGainsResult(result));
        response.add("ClusterPitch", getClusterPitchResult(result));
        answer = ResultCodes::Ok;
    }
    data::PropertyTable states;
    states.addHeader({ "UID", "CalculationResult" });
    states.addRow({ result.getClusterUid(), static_cast<int32_t>(result.getState()) });
    // Added on success and failure alike, holding the result's cluster UID and its state code.
    response.add("CalculationResults", states);
    return answer;
}

data::PropertyTable AutoSplayCommands::getSplaysTableResult(const optimization::AutoSplayResult& result)
{
    data::PropertyTable table;
    table.addHeader({ "UID", "SplayAngle" });
    for (const auto& cabinet : result.getCabinets())
        table.addRow({ cabinet.uid, cabinet.splay });
    return table;
}

data::PropertyTable AutoSplayCommands::getCabinetGainsResult(const optimization::AutoSplayResult& result)
{
    data::PropertyTable table;
    table.addHeader({ "UID", "Gain" });
    for (const auto& cabinet : result.getCabinets())
        table.addRow({ cabinet.uid, cabinet.nfc });
    return table;
}

data::PropertyTable AutoSplayCommands::getClusterPitchResult(const optimization::AutoSplayResult& result)
{
    data::PropertyTable table;
    table.addHeader({ "UID", "Pitch" });
    // Radians become degrees; for example, a pitch of 0.1 gives about 5.73.
    table.addRow({ result.getClusterUid(), result.getPitch() * math::degreesPerRadian });
    return table;
}

} // namespace velmora::commands::cluster
