#pragma once

#include "acoustics/Environment.h"
#include "api/ResultCodes.h"
#include "api/data/Properties.h"

#include <cmath>

namespace velmora::commands::environment {

// The Set of a bounded environment value (temperature, humidity) under key: the environment
// clamps a value outside its limits and applies the limit, which the reply then carries with
// Failed. A value that is not finite is refused before the environment sees it, since clamping
// cannot give it a meaning. The caller holds its command's lock.
inline ResultCodes setLimitedValue(const data::Properties& request, data::Properties& response, const char* key,
                                   bool (acoustics::Environment::*setter)(double),
                                   double (acoustics::Environment::*getter)() const)
{
    if (!request.contains({ key }))
        return ResultCodes::BadRequest;
    double value = 0.0;
    if (!request.getValue(key, value) || !std::isfinite(value))
        return ResultCodes::InvalidArgument;
    acoustics::Environment& environment = acoustics::Environment::instance();
    if ((environment.*setter)(value))
        return ResultCodes::Ok;
    response.add(key, (environment.*getter)());
    return ResultCodes::Failed;
}

// The reply of Get, GetMin and GetMax: the one value under key.
inline ResultCodes replyValue(data::Properties& response, const char* key, double value)
{
    response.clear();
    response.add(key, value);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::environment
