#pragma once

namespace velmora::mechanical {

// A force in newtons. The loads of a flown cluster are vertical, (0, 0, F); readers use the
// length.
struct ForceVector
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace velmora::mechanical
