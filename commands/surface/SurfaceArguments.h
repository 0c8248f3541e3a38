#pragma once

#include "api/ResultCodes.h"
#include "core/math/Vector3T.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {
class ITAVO;
namespace data {
class Properties;
}
namespace model {
class Surface;
}
} // namespace velmora

namespace velmora::commands::surface {

// The surfaces a request names, read and expanded for the orientation and origin commands: 400
// when neither "UID" nor "UIDs" is present, 455 when they cannot be read, 500 without an engine;
// groups are replaced by their members. engine receives the engine.
ResultCodes readSurfaceUids(const data::Properties& request, std::vector<uint64_t>& uids,
                            std::shared_ptr<ITAVO>& engine);

// The arguments of a Set: the surfaces and the triplet under valueKey, checked in the order
// presence (400), readability (455), engine (500), all-double components (500), finite
// components (455) and at least one UID after expansion (404).
struct SetArguments
{
    std::shared_ptr<ITAVO> engine;
    std::vector<uint64_t> uids;
    math::Vector3T<double> value;
};
ResultCodes readSetArguments(const data::Properties& request, const char* valueKey, SetArguments& out);

// The rest of a Set: applies change to every surface of arguments.uids; UIDs of anything else are
// passed over. Ok when at least one named a surface, NotFound otherwise.
ResultCodes changeSurfaces(const SetArguments& arguments,
                           const std::function<void(velmora::model::Surface&)>& change);

} // namespace velmora::commands::surface
