#include "hardware/model/HardwareComponentImpl.h"

#include <mutex>

namespace velmora::hardware {

HardwareComponentImpl::HardwareComponentImpl(int32_t type) : componentType(type)
{
}

HardwareComponentImpl::~HardwareComponentImpl() = default;

int32_t HardwareComponentImpl::getComponentType() const
{
    std::lock_guard<const Lock> guard(Node::lock);
    return componentType;
}

} // namespace velmora::hardware
