#pragma once

namespace velmora::acoustics {

// The frequency limits (Hz) of every band list the system builds.
struct Frequency
{
    static constexpr double min = 31.5;
    static constexpr double max = 16000.0;
};

} // namespace velmora::acoustics
