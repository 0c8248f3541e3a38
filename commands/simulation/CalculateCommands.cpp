/*
 * Reports and changes the calculation state of engine measurements through the "Calculate" table.
 * Both verbs hold the command lock and get the engine together with their argument. Get keeps only
 * UIDs the engine knows as measurements. Set sorts the rows into start and cancel lists and passes
 * both to the engine in one call.
 */
#include "commands/simulation/CalculateCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"

#include <mutex>
#include <vector>

namespace velmora::commands::simulation {

CalculateCommands::~CalculateCommands() = default;

ResultCodes CalculateCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UIDs", uids, engine);
    if (read != ResultCodes::Ok)
        return read;
    // An empty list is InvalidArgument, kept apart from NotFound, which means UIDs were given but
    // none were known.
    if (uids.empty())
        return ResultCodes::InvalidArgument;

    data::PropertyTable table;
    table.addHeader({ "UID", "CalcRunning" });
    // Unknown UIDs are skipped without error and repeated ones give repeated rows. For example,
    // UIDs {5, 9} with only 9 known answer one row for 9.
    for (const uint64_t uid : uids)
        if (engine->HasMeasurement(uid))
            table.addRow({ uid, engine->IsMeasurementBusy(uid) });
    if (table.getRowCount() == 0)
        return ResultCodes::NotFound;
    response.add("Calculate", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes CalculateCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    data::PropertyTable table;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "Calculate", table, engine);
    if (read != ResultCodes::Ok)
        return read;
    const std::size_t rows = table.getRowCount();
    if (rows == 0)
        return ResultCodes::InvalidArgument;

    std::vector<uint64_t> start;
    std::vector<uint64_t> cancel;
    for (std::size_t row = 0; row < rows; ++row)
    {
        uint64_t uid = 0;
        // Rows whose UID cell is missing, of another type or not a known measurement are skipped,
        // not reported.
        if (!table.getCell(row, "UID", uid) || !engine->HasMeasurement(uid))
            continue;
        // A missing column or a cell of another type leaves false: the row cancels.
        bool calculate = false;
        table.getCell(row, "Calculate", calculate);
        (calculate ? start : cancel).push_back(uid);
    }
    // When every row was skipped the engine is never called.
    if (start.empty() && cancel.empty())
        return ResultCodes::NotFound;
    engine->Calculate(false, &start, &cancel);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
