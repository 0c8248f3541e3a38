#pragma once

#include <string>

namespace velmora::gpu::platform {

// What the Vulkan back end needs of the operating system, in one place: the loader library
// (the system's libvulkan.so.1, found by the dynamic linker's own search; nothing beside the
// executable and no VK_* variable is set), its entry point, the executable's folder and the
// switch that admits CPU implementations of Vulkan.
class VulkanPlatform
{
public:
    // The file name handed to dlopen.
    static const char* loaderLibraryName();

    // dlopen with RTLD_LOCAL | RTLD_NOW; null on failure, with the loader's reason in *error
    // ("unknown error" when it gives none).
    static void* openLibrary(const std::string& path, std::string* error);
    static void closeLibrary(void* handle);
    static void* findSymbol(void* handle, const char* name);

    // The folder of the running executable (/proc/self/exe resolved), "" for the root folder,
    // "." when it cannot be told.
    static std::string executableDir();
    // The folder part of a canonical path: everything before its last '/', "" when that is the
    // first character, "." without any '/'.
    static std::string folderOf(const std::string& canonicalPath);

    // VELMORA_ALLOW_CPU_VULKAN: exactly "1" switches CPU devices on; anything else, or nothing,
    // leaves them off.
    static bool cpuDevicesAllowed();
    static bool parseCpuSwitch(const char* value);
};

} // namespace velmora::gpu::platform
