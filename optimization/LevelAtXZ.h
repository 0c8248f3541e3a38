#pragma once

namespace velmora::optimization {

// A target level in dB at (x, z) in the vertical plane of the cluster: x is the signed distance
// from the cluster, z the height, both in metres.
struct LevelAtXZ
{
    double x = 0.0;
    double z = 0.0;
    double level = 0.0;
};

} // namespace velmora::optimization
