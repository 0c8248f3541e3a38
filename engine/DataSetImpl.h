#pragma once

#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/FrequencyMask.h"
#include "acoustics/PointArrivals.h"
#include "core/Lock.h"
#include "core/PageArray.h"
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
//   0, 1  the summed power (Pa^2) of every third-octave band
//   2     the coherent sum of the arrivals on the 1/48-octave grid (real and imaginary parts)
//   4     a copy of what the queries read of the point's arrivals
// Any other type keeps nothing. Every slot is there for all points from construction; a slot that
// nothing was summed into is silent: id 0 and zero power in every band, a response of zeros on
// the grid, or no arrivals.
//
// The values of all points of one kind lie in one block (PageArray) rather than in an object per
// point: 28 band powers take 224 bytes, where a band basis per point would take about 560, and
// releasing the data set hands the block back to the system at once.
//
// Filling: chunk jobs of one calculation run at once, each writing only its own slots without a
// lock; the lock only guards growing the slots when there are too few. Querying: only after the
// data set is published, never during filling. The queries never write into the data set:
// weighting, smoothing and delay are locals of each query, so any number of threads may query at
// once.
class DataSetImpl : public DataSet
{
public:
    // Third-octave bands kept per point of a level data set.
    static constexpr std::size_t bandsPerPoint = 28;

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
    // Whether sumRowData applies: a level measurement, and a sum rule that rows give exactly.
    bool sumsRows() const;
    // Level types: as sumArrivalData, with the arrivals of group point p read from the rows of
    // point p of every block, block by block; the ids come from the group's points (their lists
    // are not read). Any other type does nothing.
    void sumRowData(const GroupArrivals& points, const std::vector<const acoustics::ArrivalRows*>& blocks,
                    std::size_t offset, std::size_t first, std::size_t count);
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

    // The coherent sum of one point's arrivals into re and im (the grid's length each).
    void sumPhasors(const acoustics::ArrivalList& arrivals, double* re, double* im) const;
    // Band powers of a basis into level slot (zero for a basis that is not 28 well-formed bands).
    void storeLevel(std::size_t slot, uint64_t id, const acoustics::CepstralBasis& basis);

    // The number of slots of this data set's kind; grows (never shrinks) them under the lock.
    std::size_t slotCount() const;
    void ensureSlots(std::size_t count);
    std::size_t gridSize() const;

    const int64_t type;
    [[maybe_unused]] const double delay; // the measurement's delay; no value computed here depends on it
    const std::shared_ptr<model::LoudspeakerCluster> reference;
    // Types 0 and 1: bandsPerPoint powers per slot.
    PageArray<uint64_t> levelIds;
    PageArray<double> levelPowers;
    // Type 2: per slot the real parts on the grid, then the imaginary parts.
    PageArray<uint64_t> responseIds;
    PageArray<double> spectra;
    // Type 4: per slot the arrivals one after the other, each as source x, y, z, the number of
    // band gains g, the number of band times t, then the g gains and the t times.
    std::vector<std::pair<uint64_t, std::vector<double>>> arrivalRecords;
    std::unique_ptr<acoustics::ArrivalsSumCrossPower> summer;
    std::unique_ptr<PhasorSum> phasorSum;
    Lock lock;
};

} // namespace velmora::measurement
