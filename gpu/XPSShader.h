#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::gpu {

// The summation shader as SPIR-V 1.3 words (entry point "main"), compiled from
// gpu/shader/XPSShader.comp when the library is built.
extern const std::uint32_t* const XPSShaderWords;
// Its size in bytes.
extern const std::size_t XPSShaderBytes;

} // namespace velmora::gpu
