#pragma once

#include <vector>

namespace velmora::measurement {

// One arrival as the arrival query hands it out: copies, sharing nothing with the data set.
struct BasicArrivalData
{
    double x = 0.0; // source position, metres
    double y = 0.0;
    double z = 0.0;
    std::vector<double> gains; // band magnitudes, one per third-octave band
    std::vector<double> times; // band delays in seconds, without the minimum-phase part
};

} // namespace velmora::measurement
