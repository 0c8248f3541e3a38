#pragma once

#include <cstdint>

namespace velmora::data {

// The kinds of result values a data query asks for (bits of "DataType") and a datum carries.
enum class DataType : std::int64_t
{
    Frequencies = 0x10,   // the frequencies of the response points
    Phase = 0x20,         // phase response in degrees
    RelativeLevel = 0x40, // levels in dB without reference
    SPL = 0x80,           // levels in dB re 20 uPa
};

} // namespace velmora::data
