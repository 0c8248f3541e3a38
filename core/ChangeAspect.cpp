/*
 * Matches two masks by shared bits and supplies the all-bits aspect that subscriptions use.
 */
#include "core/ChangeAspect.h"

namespace velmora {

bool ChangeAspect::Matches(const ChangeAspect& other) const
{
    return (mask & other.mask) != 0;
}

const ChangeAspect& ChangeAspect::DefaultChangeAspect()
{
    static const ChangeAspect all(~std::uint64_t { 0 });
    return all;
}

} // namespace velmora
