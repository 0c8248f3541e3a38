#pragma once

#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/FrequencyMask.h"
#include "acoustics/FrequencyResponse.h"
#include "acoustics/PointArrivals.h"
#include "core/Lock.h"
#include "engine/DataSet.h"
#include "engine/PhasorSum.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::model {
class LoudspeakerCluster;
}

namespace velmora::measurement {

// The data set of the calculation: what it keeps per field point follows the measurement type.
//   0, 1  the summed power (Pa^2) of every third-octave band, as a CepstralBasis
//   2     the coherent sum of the arrivals on the 1/48-octave grid, as a FrequencyResponse
//   4     the point's arrival list itself
// Any other type keeps nothing. Every result vector is sized for all points at construction.
//
// Filling: chunk jobs of one calculation run at once, each writing only its own slots without a
// lock; the lock only guards growing a vector that is too short. Querying: only after the data
// set is published, never during filling. The queries never write into the data set: weighting,
// smoothing and delay are locals of each query, so any number of threads may query at once.
class DataSetImpl : public DataSet
{
public:
    using GroupArrivals = std::shared_ptr<std::vector<acoustics::PointArrivals>>;

    // Throws std::bad_alloc when a type 2 grid comes out empty.
    DataSetImpl(std::size_t pointCount, int64_t type, double delay,
                std::shared_ptr<model::LoudspeakerCluster> referenceCluster);
    ~DataSetImpl() override;

    bool GetSPL(PointLevels& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                std::string stimulus, std::string weighting, bool referenced) override;
    bool FindMinSPL(double& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                    std::string stimulus, std::string weighting, bool referenced, bool skipZero) const override;
    bool FindMaxSPL(double& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                    std::string stimulus, std::string weighting, bool referenced) const override;
    void GetFreqResponse(PointLevels& out, acoustics::Bandwidth smoothing, std::string weighting,
                         bool referenced) override;
    void GetPhaseResponse(PointLevels& out, acoustics::Bandwidth smoothing, bool degrees) override;
    void GetArrivalData(PointArrivalData& out) override;
    std::vector<double> GetFreqResponseCenters() override;
    std::vector<double> GetArrivalCenters() override;
    bool HasData(MeasurementType type) const override;

    // Sums points first .. first+count-1 of a point group into slots offset+first ...; offset is
    // the group's first point in the field set. A point outside the group throws
    // std::out_of_range (the points before it stay summed); a null or empty group does nothing.
    void sumArrivalData(const GroupArrivals& arrivals, std::size_t offset, std::size_t first, std::size_t count);
    // Stores bases[i] (band powers summed elsewhere) with the id of group point i into level slot
    // offset+i, i < count. A group point or base missing throws std::out_of_range.
    void assignGPUData(const GroupArrivals& arrivals, std::vector<acoustics::CepstralBasis> bases, std::size_t offset,
                       std::size_t count);

    // The band mask that bandwidth and frequencies select: -1 all bits; 1 the nearest band of the
    // one frequency and its two neighbours (nothing otherwise); 3 the nearest band of every
    // frequency (the mask as given when there is none); anything else nothing.
    void assignMaskForBWAndFreqs(acoustics::FrequencyMask& mask, const acoustics::Bandwidth& bandwidth,
                                 std::vector<double>& frequencies, std::size_t bandCount) const;

private:
    void sumBands(PointLevels& out, const acoustics::FrequencyMask& mask, const std::string& stimulus,
                  const std::string& weighting) const;
    void sumOctaves(PointLevels& out, double frequency, const std::string& stimulus, const std::string& weighting) const;
    void copyThirds(PointLevels& out, double frequency, const std::string& stimulus, const std::string& weighting) const;
    // The band mask of the extremes (all bits to start with), with the default names filled in;
    // false when it selects nothing or no level is stored.
    bool extremeSelection(acoustics::FrequencyMask& mask, acoustics::Bandwidth bandwidth, std::vector<double>& frequencies,
                          std::string& stimulus, std::string& weighting) const;
    // Calls visit(i, band sum of stored point i) under the mask, weighting and stimulus.
    template <typename Visit>
    void forEachBandSum(const acoustics::FrequencyMask& mask, const std::string& stimulus, const std::string& weighting,
                        Visit visit) const;

    FrequencyResponse sumPhasors(const acoustics::ArrivalList& arrivals) const;

    // Grows (never shrinks) a result vector to size under the lock, with copies of entry.
    template <typename Entry>
    void ensureSize(std::vector<Entry>& results, std::size_t size, const Entry& entry);

    const int64_t type;
    const double delay; // the measurement's delay; no value computed here depends on it
    const std::shared_ptr<model::LoudspeakerCluster> reference;
    std::vector<std::pair<uint64_t, acoustics::CepstralBasis>> levels;
    std::vector<std::pair<uint64_t, FrequencyResponse>> responses;
    std::vector<std::pair<uint64_t, std::shared_ptr<acoustics::ArrivalList>>> arrivalLists;
    std::unique_ptr<acoustics::ArrivalsSumCrossPower> summer;
    std::unique_ptr<PhasorSum> phasorSum;
    Lock lock;
};

} // namespace velmora::measurement
