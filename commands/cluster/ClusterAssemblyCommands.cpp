/*
 * Reads and sets the assembly configuration of a loudspeaker cluster, with every verb resolving
 * the cluster through findAssemblyCluster. Get answers the active assembly name, GetList tabulates
 * the cluster's assemblies, and Set parses a configuration word and applies it. Each verb clears
 * the response and holds the command's lock.
 */
#include "commands/cluster/ClusterAssemblyCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/ClusterAssemblyFactory.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"
#include "options/AssemblyOrientationOption.h"

#include <mutex>
#include <string>

namespace velmora::commands::cluster {

namespace {

// "UID" read without a presence test (an absent key answers as a wrong type), then the engine
// (NotReady without one) and the cluster.
ResultCodes findAssemblyCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster)
{
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::NotReady;
    // Looks up the cluster itself, not a component inside a cluster as the display commands do.
    cluster = engine->GetCluster(uid);
    return cluster ? ResultCodes::Ok : ResultCodes::NotFound;
}

} // namespace

ClusterAssemblyCommands::~ClusterAssemblyCommands() = default;

ResultCodes ClusterAssemblyCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findAssemblyCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    response.add("AssemblyConfig", cluster->getActiveAssemblyName());
    return ResultCodes::Ok;
}

ResultCodes ClusterAssemblyCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findAssemblyCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    data::PropertyTable table;
    table.addHeader({ "ConfigurationName", "AssemblyConfig" });
    bool validOnly = false;
    // Optional and false when absent; it is passed straight to getAssemblies.
    request.getValue("ValidOnly", validOnly);
    for (const auto& option : cluster->getAssemblies(validOnly))
        if (const auto assembly = std::dynamic_pointer_cast<data::options::AssemblyOrientationOption>(option))
            table.addRow({ assembly->getConfigurationName(), assembly->getAssemblyConfig() });
    response.add("AssemblyConfigs", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes ClusterAssemblyCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::string word;
    // Both keys are checked first, so a missing or non-text AssemblyConfig answers InvalidArgument
    // before the engine is looked for. findAssemblyCluster then reads UID a second time.
    if (!request.getValue("UID", uid) || !request.getValue("AssemblyConfig", word))
        return ResultCodes::InvalidArgument;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findAssemblyCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    // The word is parsed before it is applied. A false from setAssembly answers Failed, and the
    // response stays empty either way.
    return cluster->setAssembly(loudspeaker::ClusterAssemblyFactory::ParseClusterAssembly(word)) ? ResultCodes::Ok
                                                                                               : ResultCodes::Failed;
}

} // namespace velmora::commands::cluster
