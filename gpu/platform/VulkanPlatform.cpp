/*
 * Wraps dlopen, /proc/self/exe and the environment. Each helper returns a fallback (null, "." or
 * false) instead of failing.
 */
#include "gpu/platform/VulkanPlatform.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace velmora::gpu::platform {

namespace {
constexpr std::size_t pathBufferSize = 1024;
}

const char* VulkanPlatform::loaderLibraryName()
{
    return "libvulkan.so.1";
}

void* VulkanPlatform::openLibrary(const std::string& path, std::string* error)
{
    // Clears any pending reason, so the one read after a failed dlopen belongs to that call.
    dlerror(); // forget an older reason
    void* handle = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (handle == nullptr && error != nullptr)
    {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown error";
    }
    return handle;
}

void VulkanPlatform::closeLibrary(void* handle)
{
    if (handle != nullptr)
        dlclose(handle);
}

void* VulkanPlatform::findSymbol(void* handle, const char* name)
{
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

std::string VulkanPlatform::executableDir()
{
    char link[pathBufferSize] = {};
    // readlink does not terminate its text, hence the one byte held back here and the terminator
    // written below.
    const ssize_t length = readlink("/proc/self/exe", link, sizeof(link) - 1);
    if (length <= 0)
        return ".";
    link[length] = '\0';

    char resolved[PATH_MAX] = {};
    if (realpath(link, resolved) == nullptr)
        return ".";
    return folderOf(resolved);
}

std::string VulkanPlatform::folderOf(const std::string& canonicalPath)
{
    // "/usr/bin/app" gives "/usr/bin", "/app" gives "" and "app" gives ".".
    const auto slash = canonicalPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return canonicalPath.substr(0, slash);
}

bool VulkanPlatform::cpuDevicesAllowed()
{
    return parseCpuSwitch(getenv("VELMORA_ALLOW_CPU_VULKAN"));
}

bool VulkanPlatform::parseCpuSwitch(const char* value)
{
    // Only the exact text "1" counts; "true" or "01" leave CPU devices off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace velmora::gpu::platform
