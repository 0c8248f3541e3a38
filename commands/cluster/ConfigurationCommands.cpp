/*
 * Reads, lists and changes the rigging configuration of a cluster, each under the command's lock.
 * Set checks in a fixed order: the action and its required key, the UID, then the optional pitch
 * and pick-point table. Only after that does it find the cluster and hand action, pitch and names
 * to updateConfig together. Get needs the implementation class and answers only the configuration
 * name.
 */
#include "commands/cluster/ConfigurationCommands.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/ClusterLookup.h"
#include "core/math/Angle.h"
#include "core/math/Units.h"
#include "hardware/model/mechanical/ClusterConfigFactory.h"

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::commands::cluster {

namespace {

// Actions run from 0 to this value; action 0 needs no key beyond "UID".
constexpr int64_t lastAction = 4;

// The key an action needs besides "UID": "Pitch" for 1, 3 and 4, "PickPointTable" for 2.
const char* requiredKey(int64_t action)
{
    switch (action)
    {
    case 1:
    case 3:
    case 4: return "Pitch";
    case 2: return "PickPointTable";
    default: return nullptr;
    }
}

// "Pitch" in degrees as radians; none when absent. False for a value that is no finite double.
bool readPitch(const data::Properties& request, std::optional<math::Angle>& pitch)
{
    if (!request.contains({ "Pitch" }))
        return true;
    double degrees = 0.0;
    if (!request.getValue("Pitch", degrees) || !std::isfinite(degrees))
        return false;
    // Example: 90 degrees is passed on as an angle of about 1.5708 radians.
    pitch = math::Angle(degrees * math::radiansPerDegree);
    return true;
}

// Splits at every ",", taking names as they stand: "a,,b" gives "a", "", "b"; "a," gives "a", "".
std::vector<std::string> splitNames(const std::string& joined)
{
    std::vector<std::string> names;
    // The appended comma makes the last name end at a comma like the others, so the loop needs no
    // tail case. An empty string would give one empty name, but readPickPoints refuses an empty
    // cell first.
    std::string rest = joined + ",";
    for (std::size_t comma = rest.find(','); comma != std::string::npos; comma = rest.find(','))
    {
        names.push_back(rest.substr(0, comma));
        rest.erase(0, comma + 1);
    }
    return names;
}

// The pick-point table as names per component; the first row of a component counts. Empty when
// the key is absent; false for a table without both columns or with a row of other cell types
// or an empty names cell.
bool readPickPoints(const data::Properties& request, model::LoudspeakerCluster::PickPointNames& names)
{
    if (!request.contains({ "PickPointTable" }))
        return true;
    data::PropertyTable table;
    if (!request.getValue("PickPointTable", table) || !table.hasColumn("UIDComponent") ||
        !table.hasColumn("PickPoints"))
        return false;
    // A table with no rows passes and gives no names.
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
    {
        uint64_t uid = 0;
        std::string joined;
        if (!table.getCell(row, "UIDComponent", uid) || !table.getCell(row, "PickPoints", joined) || joined.empty())
            return false;
        names.emplace(uid, splitNames(joined));
    }
    return true;
}

} // namespace

ConfigurationCommands::~ConfigurationCommands() = default;

ResultCodes ConfigurationCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    // A cluster that is not of the implementation class answers NotFound here, just like an
    // unknown UID.
    if (const ResultCodes found = findClusterImpl(request, cluster, uid, ResultCodes::NotFound); found != ResultCodes::Ok)
        return found;
    response.add("ConfigurationName", std::string(cluster->getConfigurationName()));
    return ResultCodes::Ok;
}

ResultCodes ConfigurationCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // The request is ignored; the names come from the factory, not from any cluster.
    response.add("ConfigurationNames", mechanical::ClusterConfigFactory::getNames());
    return ResultCodes::Ok;
}

ResultCodes ConfigurationCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    if (!request.contains({ "ConfigurationAction" }))
        return ResultCodes::BadRequest;
    int64_t action = 0;
    if (!request.getValue("ConfigurationAction", action) || action < 0 || action > lastAction)
        return ResultCodes::InvalidArgument;
    if (const char* key = requiredKey(action); key != nullptr && !request.contains({ key }))
        return ResultCodes::BadRequest;
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return ResultCodes::InvalidArgument;

    // Unreadable optional values answer InvalidArgument for action 0 and BadRequest for actions 1
    // to 4. Example: action 2 with "Pitch" given as a string answers BadRequest.
    const ResultCodes unreadable = action == 0 ? ResultCodes::InvalidArgument : ResultCodes::BadRequest;
    std::optional<math::Angle> pitch;
    model::LoudspeakerCluster::PickPointNames pickPoints;
    // Both readers run, and each stays empty when its key is absent. Any pitch or table that is
    // present is passed on, whatever the action.
    const bool pitchRead = readPitch(request, pitch);
    const bool tableRead = readPickPoints(request, pickPoints);
    if (!pitchRead || !tableRead)
        return unreadable;

    std::shared_ptr<model::LoudspeakerCluster> cluster;
    // findCluster reads "UID" again. Since it was checked above, only engine and cluster errors
    // can come from here.
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    // Without a configuration no action is tried.
    if (cluster->getConfigPtr() == nullptr)
        return ResultCodes::NotReady;
    return cluster->updateConfig(static_cast<uint64_t>(action), pitch, std::move(pickPoints)) ? ResultCodes::Ok
                                                                                            : ResultCodes::Failed;
}

} // namespace velmora::commands::cluster
