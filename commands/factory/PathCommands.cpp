/*
 * Reads and sets the folders from which the hardware database and the predefined clusters are
 * loaded. Both commands hold the command's lock for the whole call. Setting loads the hardware
 * database first, then the clusters when that key is present, and merges the two outcomes into a
 * single result code.
 */
#include "commands/factory/PathCommands.h"

#include "api/data/Properties.h"
#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/predefined/PredefinedClustersFactory.h"

#include <mutex>
#include <stdexcept>

namespace velmora::commands::factory {

namespace {
constexpr const char* hardwareKey = "HardwarePath";
constexpr const char* clustersKey = "PredefinedClustersPath";
} // namespace

PathCommands::~PathCommands() = default;

ResultCodes PathCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // Both paths are read before the response is cleared.
    const auto hardwarePath = hardware::HardwareComponentFactory::instance().getPath();
    const auto clustersPath = hardware::PredefinedClustersFactory::instance().getPath();
    response.clear();
    response.add(hardwareKey, hardwarePath);
    response.add(clustersKey, clustersPath);
    return ResultCodes::Ok;
}

ResultCodes PathCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();

    ResultCodes hardwareResult = ResultCodes::Ok;
    std::string hardwarePath;
    // HardwarePath is required, but a missing or non-text value does not stop the clusters path
    // from being tried below.
    if (!request.contains({ hardwareKey }))
        hardwareResult = ResultCodes::BadRequest;
    else if (!request.getValue(hardwareKey, hardwarePath))
        hardwareResult = ResultCodes::InvalidArgument;
    else
    {
        bool loaded = false;
        try
        {
            loaded = hardware::HardwareComponentFactory::instance().initialize(hardwarePath);
        }
        catch (const std::exception& error)
        {
            // A reader met a file it cannot go on with: the database stays not ready, the
            // connection serves on.
            StandardErrorWriter::writeLine(error.what());
            // An exception returns Failed at once with an empty response, and a
            // PredefinedClustersPath in the same request is not tried.
            response.clear();
            return ResultCodes::Failed;
        }
        if (loaded)
            response.add(hardwareKey, hardwarePath);
        else
            hardwareResult = ResultCodes::Failed;
    }

    // Without a clusters key, the hardware outcome alone is the result.
    if (!request.contains({ clustersKey }))
        return hardwareResult;
    std::string clustersPath;
    const bool clustersIsText = request.getValue(clustersKey, clustersPath);
    bool clustersAccepted = false;
    if (clustersIsText)
    {
        clustersAccepted = hardware::PredefinedClustersFactory::instance().initialize(clustersPath);
        if (clustersAccepted)
            response.add(clustersKey, clustersPath);
    }
    // Results rank BadRequest, then InvalidArgument, then Failed. Example: no HardwarePath and a
    // clusters path that loads gives BadRequest, even though the clusters are loaded and their
    // path is echoed in the response.
    if (hardwareResult == ResultCodes::BadRequest)
        return ResultCodes::BadRequest;
    if (hardwareResult == ResultCodes::InvalidArgument || !clustersIsText)
        return ResultCodes::InvalidArgument;
    if (hardwareResult == ResultCodes::Failed || !clustersAccepted)
        return ResultCodes::Failed;
    return ResultCodes::Ok;
}

} // namespace velmora::commands::factory
