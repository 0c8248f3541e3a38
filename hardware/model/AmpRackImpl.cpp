#include "hardware/model/AmpRackImpl.h"

#include <mutex>

namespace velmora::hardware {

AmpRackImpl::AmpRackImpl() = default;

AmpRackImpl::~AmpRackImpl() = default;

uint64_t AmpRackImpl::getMaxAmpCount() const
{
    std::lock_guard<const Lock> guard(Node::lock);
    return maxAmpCount;
}

} // namespace velmora::hardware
