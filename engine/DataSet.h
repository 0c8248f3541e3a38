#pragma once

#include "acoustics/Bandwidth.h"
#include "engine/BasicArrivalData.h"
#include "engine/MeasurementType.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::measurement {

// The results of one calculation of one measurement over one field-point set, one entry per
// field point, and the queries on them. A data set is published once it is complete and never
// written afterwards, so any number of threads may query it at once without a lock.
class DataSet
{
public:
    using PointLevels = std::vector<std::pair<uint64_t, std::vector<double>>>; // (point id, values)
    using PointArrivalData = std::vector<std::pair<uint64_t, std::vector<BasicArrivalData>>>;

    DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;
    virtual ~DataSet();

    // Steady clock at construction, whole milliseconds.
    int64_t getCreationTime() const { return created; }

    // Band levels per point into out: the first value of each point is its level in dB over the
    // bands that bandwidth and frequencies select (-1 all bands, -2 the vocal bands 800 Hz to
    // 5 kHz, 1 the octave around one frequency, 3 one third octave or the nominal centres of two
    // or more), under the named stimulus (empty: "AES2") and weighting (empty: "Z"). referenced:
    // dB re 20 uPa, a silent point giving 0; otherwise 10 log10 of the power. False, out
    // untouched, for an octave or a single third octave without exactly one frequency.
    virtual bool GetSPL(PointLevels& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                        std::string stimulus, std::string weighting, bool referenced) = 0;
    // The lowest and highest level over the points, bands selected by nearest band (bandwidth 3
    // without frequencies: all bands). skipZero leaves out points whose band sum is zero within
    // the system's tolerance. False, with out 0 (minimum) or 150 (maximum), when no band or no
    // point counts.
    virtual bool FindMinSPL(double& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                            std::string stimulus, std::string weighting, bool referenced, bool skipZero) const = 0;
    virtual bool FindMaxSPL(double& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                            std::string stimulus, std::string weighting, bool referenced) const = 0;

    // Response levels in dB per point on the GetFreqResponseCenters grid, weighted and smoothed
    // to the fractional-octave bandwidth smoothing (1 to 12; others leave them unsmoothed).
    virtual void GetFreqResponse(PointLevels& out, acoustics::Bandwidth smoothing, std::string weighting,
                                 bool referenced) = 0;
    // Phase per point on the same grid: unwrapped, smoothed, wrapped into [-180, 180] degrees
    // (or [-pi, pi] radians).
    virtual void GetPhaseResponse(PointLevels& out, acoustics::Bandwidth smoothing, bool degrees) = 0;
    // The arrivals of every point, copied.
    virtual void GetArrivalData(PointArrivalData& out) = 0;
    // The frequency grid of the responses; empty for a data set of another kind.
    virtual std::vector<double> GetFreqResponseCenters() = 0;
    // The 28 exact third-octave centres, whatever the kind.
    virtual std::vector<double> GetArrivalCenters() = 0;
    // Whether the data set was built for the results of that type (0 and 1 levels, 2 responses).
    virtual bool HasData(MeasurementType type) const = 0;

private:
    const int64_t created;
};

} // namespace velmora::measurement
