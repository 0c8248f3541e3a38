/*
 * Reads and sets cluster gain and builds a gain table with one row per loudspeaker. GetList and
 * Set resolve "UID" or "UIDs" to clusters, with groups expanded, and refuse a table longer than
 * maxGainTableRows. Rows are filled by AddClusterLoudspeakersToGainTable, which also stores a
 * limiter gain on each amplifier channel it visits, so GetList changes channel state too. Set
 * writes the same gain to every resolved cluster before it builds the table.
 */
#include "commands/cluster/GainCommands.h"

#include "acoustics/CepstralBasis.h"
#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"
#include "core/math/Units.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace velmora::commands::cluster {

namespace {

using Clusters = std::vector<std::shared_ptr<model::LoudspeakerClusterImpl>>;

// The headroom answered for a loudspeaker with no amplifier channels.
constexpr double headroomWithoutChannels = 60.0;
constexpr double minGainDb = -60.0;

bool hasUidKeys(const data::Properties& request)
{
    return request.contains({ "UID" }) || request.contains({ "UIDs" });
}

// The clusters that the request's "UID" or "UIDs" name, groups expanded, duplicates kept.
ResultCodes resolveClusters(const data::Properties& request, Clusters& clusters)
{
    std::vector<uint64_t> uids;
    if (const ResultCodes read = CommandsUtils::getUidsFromArguments(request, uids); read != ResultCodes::Ok)
        return read;
    // The engine is checked after the UIDs are read, so argument errors come before InternalError.
    if (!EngineFactory::GetEngine())
        return ResultCodes::InternalError;
    return CommandsUtils::flattenUidsToClusterObjects(std::move(uids), clusters);
}

// Whether the table of these clusters stays within the row bound; each distinct cluster is
// asked once for its loudspeakers.
bool withinRowBound(const Clusters& clusters)
{
    // Duplicates still add their rows each time, matching the rows that gainTable will write.
    // Example: the same 40-speaker cluster named twice counts 80 rows.
    std::map<const model::LoudspeakerClusterImpl*, std::size_t> speakers;
    std::size_t rows = 0;
    for (const auto& cluster : clusters)
    {
        auto [entry, fresh] = speakers.emplace(cluster.get(), 0);
        if (fresh)
            entry->second = cluster->getChildren<hardware::LoudspeakerImpl>().size();
        rows += entry->second;
        if (rows > GainCommands::maxGainTableRows)
            return false;
    }
    return true;
}

// A gain the cluster can store: finite, and finite as a magnitude (the unit clusters keep their
// gain in) once raised to the floor.
bool isStorableGain(double gainDb)
{
    // Example: -100 dB is raised to -60 and gives 0.001. 7000 dB would give 10^350, which
    // overflows to infinity and is refused.
    return std::isfinite(gainDb) && std::isfinite(std::pow(10.0, std::max(minGainDb, gainDb) / 20.0));
}

data::PropertyTable gainTable(const GainCommands& command, const Clusters& clusters)
{
    data::PropertyTable table;
    table.addHeader({ "ClusterUID", "LoudspeakerUID", "Gain", "Headroom" });
    for (const auto& cluster : clusters)
        command.AddClusterLoudspeakersToGainTable(cluster, table);
    return table;
}

} // namespace

GainCommands::~GainCommands() = default;

ResultCodes GainCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    response.add("Gain", cluster->getGain());
    return ResultCodes::Ok;
}

ResultCodes GainCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    if (!hasUidKeys(request))
        return ResultCodes::BadRequest;
    Clusters clusters;
    if (const ResultCodes resolved = resolveClusters(request, clusters); resolved != ResultCodes::Ok)
        return resolved;
    if (!withinRowBound(clusters))
        return ResultCodes::InvalidArgument;
    response.add("GainTable", gainTable(*this, clusters));
    return ResultCodes::Ok;
}

ResultCodes GainCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    if (!request.contains({ "Gain" }) || !hasUidKeys(request))
        return ResultCodes::BadRequest;
    std::vector<uint64_t> uids;
    // The UIDs are read here only so that their errors answer before a bad "Gain"; resolveClusters
    // reads them again.
    if (const ResultCodes read = CommandsUtils::getUidsFromArguments(request, uids); read != ResultCodes::Ok)
        return read;
    double gain = 0.0;
    if (!request.getValue("Gain", gain) || !isStorableGain(gain))
        return ResultCodes::InvalidArgument;
    Clusters clusters;
    if (const ResultCodes resolved = resolveClusters(request, clusters); resolved != ResultCodes::Ok)
        return resolved;
    // The bound is tested before any gain is set, so a refused request changes no cluster.
    if (!withinRowBound(clusters))
        return ResultCodes::InvalidArgument;
    // A cluster named twice is set twice, with the same value.
    for (const auto& cluster : clusters)
        cluster->setGain(gain);
    response.add("GainTable", gainTable(*this, clusters));
    return ResultCodes::Ok;
}

void GainCommands::AddClusterLoudspeakersToGainTable(const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster,
                                                     data::PropertyTable& table) const
{
    if (!cluster)
        return;
    // The cluster's active EQs are combined once here, and each loudspeaker below starts from a
    // copy of that result.
    acoustics::CepstralBasis clusterResponse(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay,
                                             1.0, 0.0);
    cluster->combineWithActiveEqs(clusterResponse);
    for (const auto& speaker : cluster->getChildren<hardware::LoudspeakerImpl>())
    {
        if (!speaker)
            continue;
        const double gain = cluster->getGain();
        acoustics::CepstralBasis speakerResponse(clusterResponse);
        speaker->combineWithActiveEqs(speakerResponse);
        const auto channels = speaker->getDescendants<hardware::AmpChanImpl>();
        // Starting at the largest double lets the first channel's margin replace it, so headroom
        // ends as the smallest margin over the channels.
        double headroom = channels.empty() ? headroomWithoutChannels : std::numeric_limits<double>::max();
        for (const auto& channel : channels)
        {
            if (!channel)
                continue;
            // The margin is the channel's maximum gain for this loudspeaker's response minus the
            // cluster gain. A fresh copy is passed, so each channel sees the same response.
            const double left = channel->calcMaxGain(acoustics::CepstralBasis(speakerResponse)) - gain;
            // The channel's lock guards the factor against the calculation threads that read it.
            channel->setLimiterGain(std::exp(math::amplitudeExponentPerDecibel * left));
            headroom = std::min(headroom, left);
        }
        table.addRow({ cluster->Node::getUid(), speaker->getUid(), gain, headroom });
    }
}

} // namespace velmora::commands::cluster
