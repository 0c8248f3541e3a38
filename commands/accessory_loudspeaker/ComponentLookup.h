#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "engine/EngineFactory.h"
#include "hardware/model/HardwareComponent.h"

#include <cstdint>
#include <memory>

namespace velmora::commands::accessory_loudspeaker {

// The opening the display commands share: the component of a cluster (or rack) named by "UID".
// BadRequest without "UID", wrongType when it is not a uint64, InternalError without an engine,
// NotFound when no component of the model has that UID.
inline ResultCodes findComponent(const data::Properties& request, ResultCodes wrongType,
                                 std::shared_ptr<hardware::HardwareComponent>& component)
{
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return wrongType;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    component = engine->GetHWComponentFromClusters(uid);
    return component ? ResultCodes::Ok : ResultCodes::NotFound;
}

} // namespace velmora::commands::accessory_loudspeaker
