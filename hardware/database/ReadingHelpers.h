#pragma once

#include "core/zip/ZipFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Reading helpers shared by the readers of component-file sections and binary entries.
namespace velmora {

// The bytes between the stream's position and the length the entry records (0 past it).
std::int64_t bytesLeft(ZipFile::ZipStream& stream);
// Skips bytes, never more than the entry still holds.
void skipBounded(ZipFile::ZipStream& stream, std::int64_t bytes);
// a·b·c as signed 32-bit arithmetic would wrap it, computed without overflow.
std::int64_t gridProduct32(std::int32_t a, std::int32_t b, std::int32_t c);
// values little-endian float32 widened to double, read in chunks; false when fewer arrive.
bool readFloatBlock(ZipFile::ZipStream& stream, std::size_t values, std::vector<double>& out);

// The leading integer of a text: blanks, an optional sign, decimal digits up to the first other
// character; 0 without digits. Saturates instead of overflowing.
std::int64_t leadingInteger(const std::string& text);

} // namespace velmora
