#include "gpu/DynVulkan.h"

namespace velmora::gpu {

std::shared_ptr<DynVulkan> DynVulkan::_vk;

std::shared_ptr<DynVulkan> DynVulkan::getSingletonPtr()
{
    if (!_vk)
        _vk = std::make_shared<DynVulkan>();
    return _vk;
}

bool DynVulkan::createComputeInstances(bool /*mostCapableOnly*/)
{
    status = "CPU fallback: no Vulkan loader in this build";
    return false;
}

} // namespace velmora::gpu
