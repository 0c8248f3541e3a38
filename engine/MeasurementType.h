#pragma once

#include <cstdint>

namespace velmora {

// The kind of result a measurement produces. Stored as the client gives it: any 32-bit value may
// stand in a MeasurementType, not only the named ones.
enum class MeasurementType : int32_t
{
    Coverage = 0,          // band levels per field point
    CoverageLine = 1,      // band levels, for field-point sets that lie on a line in plan
    FrequencyResponse = 2, // frequency and phase responses per field point
};

} // namespace velmora
