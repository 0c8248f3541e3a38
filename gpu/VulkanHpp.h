#pragma once

// Vulkan-Hpp as the GPU back end uses it: no prototypes (nothing links the loader; every call goes
// through a dispatch table filled at run time), no default dispatcher, no loader helper that would
// open the library by itself.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#define VULKAN_HPP_DISPATCH_LOADER_DYNAMIC 1
#define VULKAN_HPP_ENABLE_DYNAMIC_LOADER_TOOL 0
#define VULKAN_HPP_NO_SMART_HANDLE
#define VULKAN_HPP_NO_EXCEPTIONS

#include <vulkan/vulkan.hpp>
