#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmora::commands::cluster {

// The opening that most cluster commands share: "UID" required (BadRequest when absent,
// InvalidArgument when it is no uint64), the engine (InternalError without one), the top-level
// cluster of that UID (NotFound).
ResultCodes findCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster,
                        uint64_t& uid);
ResultCodes findCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster);
// The same, for the commands that need the implementation: a cluster of another class answers
// notImplementation.
ResultCodes findClusterImpl(const data::Properties& request, std::shared_ptr<model::LoudspeakerClusterImpl>& cluster,
                            uint64_t& uid, ResultCodes notImplementation);
// The engine (InternalError without one), then the top-level cluster of that UID (NotFound).
ResultCodes lookupCluster(uint64_t uid, std::shared_ptr<model::LoudspeakerCluster>& cluster);

// Whether each of the three components holds a double (whatever its value).
bool holdsDoubles(const data::Triplet& triplet);

} // namespace velmora::commands::cluster
