#pragma once

namespace velmora::acoustics {

// One fractional-octave band, all in Hz. Bands order by their exact centres alone.
class OctaveBand
{
public:
    OctaveBand() = default;
    OctaveBand(double lower, double center, double upper, double nominal)
        : lower(lower), center(center), upper(upper), nominal(nominal)
    {
    }
    virtual ~OctaveBand() = default;
    OctaveBand(const OctaveBand&) = default;
    OctaveBand& operator=(const OctaveBand&) = default;

    bool operator<(const OctaveBand& other) const { return center < other.center; }

    double lower = 0.0;   // lower band edge
    double center = 0.0;  // exact centre
    double upper = 0.0;   // upper band edge
    double nominal = 0.0; // nominal (rounded) centre
};

} // namespace velmora::acoustics
