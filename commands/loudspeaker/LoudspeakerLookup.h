#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "hardware/model/Loudspeaker.h"

#include <memory>

namespace velmora::commands::loudspeaker {

// "UID" (BadRequest absent, InvalidArgument of another type), the engine (InternalError without
// one) and the loudspeaker with that UID in a cluster (NotFound for anything else).
ResultCodes findLoudspeaker(const data::Properties& request, std::shared_ptr<velmora::hardware::Loudspeaker>& out);

} // namespace velmora::commands::loudspeaker
