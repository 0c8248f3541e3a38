/*
 * Creates, lists and removes the engine's loudspeaker clusters under the shared lock. Add settles
 * the whole request before the engine sees anything. It reads the required position and
 * configuration name, builds a fresh cluster and applies the optional point-source and assembly
 * settings. Only when the configuration name is accepted does it hand the cluster to the engine,
 * so a refused request leaves the engine unchanged. GetList and Add clear the reply, while Remove
 * never writes it.
 */
#include "commands/model/ClusterCommands.h"

#include "api/data/Properties.h"
#include "cluster/model/ClusterAssemblyFactory.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "commands/utils/CommandsUtils.h"
#include "core/math/Vector3T.h"
#include "engine/EngineFactory.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace velmora::commands::model {

ClusterCommands::~ClusterCommands() = default;

ResultCodes ClusterCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("UIDs", engine->GetClusterList());
    return ResultCodes::Ok;
}

ResultCodes ClusterCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    data::Triplet vertex;
    std::string configuration;
    if (const ResultCodes read =
            CommandsUtils::getRequiredArguments(request, "Vertex", vertex, "ConfigurationName", configuration);
        read != ResultCodes::Ok)
        return read;
    // The Triplet was already read as required, so failing to turn it into three doubles answers
    // InternalError rather than InvalidArgument.
    const std::optional<math::Vector3T<double>> location = CommandsUtils::doublesOf(vertex);
    if (!location)
        return ResultCodes::InternalError;
    // A location that is not finite would make every transform of the cluster non-finite.
    if (!std::isfinite(location->x) || !std::isfinite(location->y) || !std::isfinite(location->z))
        return ResultCodes::InvalidArgument;

    const std::shared_ptr<velmora::model::LoudspeakerCluster> cluster = velmora::model::LoudspeakerCluster::create();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!cluster || !engine)
        return ResultCodes::InternalError;

    cluster->setLocation(*location);
    bool pointSource = false;
    // When the flag is absent or not a bool, it stays as the new cluster was created with it.
    if (request.getValue("IsPointSource", pointSource))
        cluster->setIsPointSource(pointSource);
    // Another alternative counts as no text; an unknown word parses to None, which the cluster
    // refuses, so it keeps its row.
    std::string assembly;
    request.getValue("AssemblyConfig", assembly);
    if (!assembly.empty())
        cluster->setAssembly(loudspeaker::ClusterAssemblyFactory::ParseClusterAssembly(assembly));
    // The configuration comes last: it selects the assembly chosen above under its own name.
    if (!cluster->setConfigurationName(configuration))
        return ResultCodes::InvalidArgument;

    engine->AddCluster(cluster);
    // The qualified call takes getUid from the Node base class.
    response.add("UID", cluster->Node::getUid());
    return ResultCodes::Ok;
}

ResultCodes ClusterCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    // A missing key is BadRequest and a key of another type is InvalidArgument; both are settled
    // before the engine is fetched.
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    // An unknown UID is NotFound and removes nothing.
    const std::shared_ptr<velmora::model::LoudspeakerCluster> cluster = engine->GetCluster(uid);
    if (!cluster)
        return ResultCodes::NotFound;
    engine->RemoveCluster(cluster);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::model
