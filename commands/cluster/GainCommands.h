#pragma once

#include "api/Command.h"
#include "api/data/PropertyTable.h"

#include <cstddef>
#include <memory>

namespace velmora::model {
class LoudspeakerClusterImpl;
}

namespace velmora::commands::cluster {

// Cluster gain in dB, and the gain table: per loudspeaker the cluster's gain and the headroom its
// amp channels leave, whose linear factor each channel keeps as its limiter gain. Registered under
// (Cluster, Gain).
class GainCommands : public Command
{
public:
    ~GainCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;

    // Appends one row per loudspeaker of the cluster (header already set) and stores each amp
    // channel's headroom factor, 10^(D/20) for its headroom D, as the channel's limiter gain.
    void AddClusterLoudspeakersToGainTable(const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster,
                                           data::PropertyTable& table) const;

    // The most rows one table may hold: clusters named many times (directly or through groups)
    // repeat their rows, and a request over it is refused before any gain changes.
    static constexpr std::size_t maxGainTableRows = 1000000;
};

} // namespace velmora::commands::cluster
