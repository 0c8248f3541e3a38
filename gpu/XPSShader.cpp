/*
 * Exposes the embedded SPIR-V word array and its size in bytes.
 */
#include "gpu/XPSShader.h"

namespace velmora::gpu {

namespace {
#include "XPSShaderWords.inc"
}

const std::uint32_t* const XPSShaderWords = XPSShader;
const std::size_t XPSShaderBytes = sizeof(XPSShader);

} // namespace velmora::gpu
