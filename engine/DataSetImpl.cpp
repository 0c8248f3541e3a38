/*
 * Stores one measurement's results over one field-point set in one of three layouts, chosen by
 * measurement type, and answers the data-set queries from them. Types 0 and 1 keep a fixed number
 * of band powers per point, type 2 keeps a complex spectrum per point on a 1/48-octave grid, and
 * type 4 flattens each point's arrivals into a vector of doubles. The pipeline fills slots through
 * sumArrivalData, sumRowData or assignGPUData, and each of these first grows storage with
 * ensureSlots. The queries apply weighting, stimulus, smoothing and the 20 uPa reference to
 * copies, leaving the stored values unchanged.
 */
#include "engine/DataSetImpl.h"

#include "acoustics/CepstralBasisTables.h"
#include "acoustics/Complex.h"
#include "acoustics/Decibel.h"
#include "acoustics/OctaveBandFrequencies.h"
#include "acoustics/Phase.h"
#include "acoustics/Smoothing.h"
#include "acoustics/StimulusFactory.h"
#include "acoustics/WeightingFactory.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "core/HeapRelease.h"
#include "core/math/Tolerance.h"
#include "core/math/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

namespace velmora::measurement {

using acoustics::Bandwidth;
using acoustics::CepstralBasis;
using acoustics::Complex;
using acoustics::FrequencyMask;

namespace {

constexpr double twoPi = 6.283185307179586;
// 1 / (20 uPa)^2 and 1 / 20 uPa: the references of power and magnitude levels.
constexpr double powerReference = 2499999999.9999995;
constexpr double magnitudeReference = 49999.99999999999;

const char* const flatStimulus = "AES2";
const char* const flatWeighting = "Z";

// Types 0 and 1 share a layout, so every branch on the kind of storage tests the type through this
// check.
bool isLevelType(int64_t type) { return type == 0 || type == 1; }

// The 28 exact third-octave centres on which weightings and stimuli are evaluated.
const MemoryBlock<double>& thirdOctaveCentres()
{
    // Built on first use and then shared by all data sets; both the band corrections and the
    // extremes' band count depend on it.
    static const MemoryBlock<double> centres(
        acoustics::OctaveBandFrequencies::getCenterFreqs(Bandwidth::ThirdOctave, 31.0, 16000.0, false));
    return centres;
}

const FrequencyMask& vocalBands()
{
    // Builds the mask once by combining the bits of the nine nominal centres from 800 Hz to 5 kHz.
    static const FrequencyMask vocal([] {
        std::uint32_t bits = 0;
        for (const double f : { 800.0, 1000.0, 1250.0, 1600.0, 2000.0, 2500.0, 3150.0, 4000.0, 5000.0 })
            bits |= FrequencyMask::nominalFreqToMask(f);
        return bits;
    }());
    return vocal;
}

// A band power in dB: referred to 20 uPa a silent band reads 0 dB, unreferred it reads -inf.
double levelOf(double power, bool referenced)
{
    // Power 4e-10 referenced gives 4e-10 * 2.5e9 = 1, which is 0 dB, and power 4e-6 gives 40 dB;
    // unreferenced, the same powers give about -94 dB and -54 dB.
    if (!referenced)
        return 10.0 * std::log10(std::abs(power));
    const double level = 10.0 * std::log10(std::abs(power) * powerReference);
    // A zero power would give -inf, which is reported as 0 dB instead.
    return level == -std::numeric_limits<double>::infinity() ? 0.0 : level;
}

// What a weighting and a stimulus do to band powers. Both add a level in dB per band, so taking
// a band to dB, adding both and going back is the same as multiplying its magnitude by one
// factor per band: the factors are computed once per query instead of a conversion per point.
struct BandCorrection
{
    bool flat = true;            // "Z" (or an unknown name) and "AES2": the stored powers as they are
    MemoryBlock<double> factors; // power factor per third-octave band when not flat
};

BandCorrection correctionFor(const std::string& stimulus, const std::string& weighting)
{
    BandCorrection correction;
    auto w = WeightingFactory::getWeighting(weighting);
    // A weighting named "Z", or a name the factory does not resolve, counts as no weighting.
    const bool weighted = w && w->getName() != flatWeighting;
    if (!weighted && stimulus == flatStimulus)
        return correction;

    // Reached whenever a real weighting is in use or the stimulus is not "AES2", even if that
    // stimulus is not found.
    correction.flat = false;
    MemoryBlock<double> db(thirdOctaveCentres().size());
    if (weighted)
    {
        w->setFreqs(thirdOctaveCentres());
        w->weight(db);
    }
    if (stimulus != flatStimulus)
        if (const auto s = StimulusFactory::getStimulus(stimulus))
        {
            CepstralBasis curve(CepstralBasis::decibel, 0.0);
            s->setFreqs(thirdOctaveCentres());
            s->apply(curve.getGains());
            db += curve.getGains();
        }
    // Turns the summed dB per band into the power factors that bandSum and bandValue multiply by.
    acoustics::Decibel::DecibelToPower(db.data(), db.size(), 1.0);
    correction.factors = std::move(db);
    return correction;
}

// Sum of the masked bands of one point's stored powers under the correction.
double bandSum(const double* powers, const FrequencyMask& mask, const BandCorrection& correction)
{
    constexpr std::size_t bands = DataSetImpl::bandsPerPoint;
    // An empty selection sums to 0 without reading the powers.
    if (mask.mask == 0)
        return 0.0;
    double total = 0.0;
    if (correction.flat)
    {
        // Bit i of the mask selects band i; bits at or above bandsPerPoint are never read, so the
        // all-ones mask takes every band.
        for (std::size_t i = 0; i < bands; ++i)
            if ((mask.mask >> i) & 1u)
                total += powers[i];
        return total;
    }
    // Factors are used only when there is exactly one per band; otherwise each band counts with
    // factor 1, but its absolute value is still taken.
    const bool corrected = correction.factors.size() == bands;
    for (std::size_t i = 0; i < bands; ++i)
        if ((mask.mask >> i) & 1u)
            total += std::abs(powers[i]) * (corrected ? correction.factors[i] : 1.0);
    return total;
}

// Band c alone: in the flat case the stored power, otherwise the corrected power.
double bandValue(const double* powers, std::size_t c, const BandCorrection& correction)
{
    // A band index past the stored bands, such as one nearestBand could give for a far-off
    // frequency, reads as 0.
    if (c >= DataSetImpl::bandsPerPoint)
        return 0.0;
    if (correction.flat)
        return powers[c];
    const bool corrected = correction.factors.size() == DataSetImpl::bandsPerPoint;
    return std::abs(powers[c]) * (corrected ? correction.factors[c] : 1.0);
}

std::vector<double> toVector(const MemoryBlock<double>& block)
{
    return std::vector<double>(block.begin(), block.end());
}

// Phase response of one complex spectrum on its grid: the phase steps between neighbours are
// accumulated along the grid, so that a phase turning faster than half a turn per grid step is
// still followed; it is then smoothed and wrapped.
std::vector<double> phaseOf(const Complex& h, const MemoryBlock<double>& f, Bandwidth bandwidth, Bandwidth smoothing,
                            bool degrees)
{
    const double scale = degrees ? math::degreesPerRadian : 1.0;

    const std::size_t n = f.size();
    // A spectrum whose parts differ in length from the grid, or an empty one, has no phase, and
    // the point gets an empty vector.
    if (n != h.first.size() || n != h.second.size() || n == 0)
        return {};

    MemoryBlock<double> phase(n);
    // The first bin's own angle is the starting point of the accumulation.
    Complex start(Complex::Rectangular, 1, h.first[0], h.second[0]);
    Complex::convert(start, Complex::Polar);
    phase[0] = start.second[0] * scale;

    if (n > 1)
    {
        MemoryBlock<double> upperRe(n - 1), upperIm(n - 1), lowerRe(n - 1), lowerIm(n - 1);
        std::copy(h.first.begin() + 1, h.first.end(), upperRe.begin());
        std::copy(h.second.begin() + 1, h.second.end(), upperIm.begin());
        std::copy(h.first.begin(), h.first.end() - 1, lowerRe.begin());
        std::copy(h.second.begin(), h.second.end() - 1, lowerIm.begin());
        Complex steps(Complex::Rectangular, std::move(upperRe), std::move(upperIm));
        const Complex lower(Complex::Rectangular, std::move(lowerRe), std::move(lowerIm));
        // The quotient h[k+1] / h[k] has, as its angle, the phase change between neighbouring
        // bins, so dividing the shifted copies gives every step at once.
        Complex::math(steps, Complex::Divide, lower);
        Complex::convert(steps, Complex::Polar);
        for (std::size_t k = 0; k + 1 < n; ++k)
        {
            const double step = steps.second[k] * scale;
            const double df = f[k + 1] - f[k];
            const double slope = (step == 0.0 || df == 0.0) ? 0.0 : step / df;
            // df * slope gives back the step itself, except where two neighbours share a
            // frequency, where the step is dropped.
            phase[k + 1] = phase[k] + df * slope;
        }
    }

    // Smoothing works on the unwrapped phase; wrapping comes only afterwards, so jumps at the wrap
    // limits do not enter the smoothing.
    math::Smoothing(bandwidth, smoothing).smooth(phase, smoothing);
    std::vector<double> wrapped(n);
    for (std::size_t i = 0; i < n; ++i)
        wrapped[i] = Phase::wrap(phase[i], degrees);
    return wrapped;
}

// The stored spectrum of one point: real parts, then imaginary parts, n each.
Complex spectrumAt(const double* values, std::size_t n)
{
    // The slot layout is n real parts and then n imaginary parts, so point i starts at i * 2 * n.
    MemoryBlock<double> re(n);
    MemoryBlock<double> im(n);
    std::copy(values, values + n, re.begin());
    std::copy(values + n, values + 2 * n, im.begin());
    return Complex(Complex::Rectangular, std::move(re), std::move(im));
}

// One arrival as the arrival query returns it, appended to a point's record: source x, y, z,
// the counts of gains and times, then the values.
void appendArrival(std::vector<double>& record, const acoustics::Arrival& arrival)
{
    const auto& source = arrival.getSource();
    const MemoryBlock<double>& gains = arrival.getResponse().getGains();
    const MemoryBlock<double>& times = arrival.getResponse().getTimes();
    // The counts are stored as doubles next to the values, so arrivalsOf can walk the flat record
    // without a separate index.
    record.insert(record.end(), { source.x, source.y, source.z, static_cast<double>(gains.size()),
                                  static_cast<double>(times.size()) });
    record.insert(record.end(), gains.begin(), gains.end());
    record.insert(record.end(), times.begin(), times.end());
}

std::vector<BasicArrivalData> arrivalsOf(const std::vector<double>& record)
{
    std::vector<BasicArrivalData> data;
    // Reading stops once fewer than the five header values remain.
    for (std::size_t at = 0; at + 5 <= record.size();)
    {
        const auto gains = static_cast<std::size_t>(record[at + 3]);
        const auto times = static_cast<std::size_t>(record[at + 4]);
        const double* values = record.data() + at + 5;
        data.push_back({ record[at], record[at + 1], record[at + 2], std::vector<double>(values, values + gains),
                         std::vector<double>(values + gains, values + gains + times) });
        // An arrival with 3 gains and 3 times takes 5 + 3 + 3 = 11 doubles, so the next one starts
        // 11 further on.
        at += 5 + gains + times;
    }
    return data;
}

// Response levels in dB of one complex spectrum (no weighting or smoothing yet).
MemoryBlock<double> responseLevels(const Complex& response, bool referenced)
{
    Complex c(response);
    Complex::convert(c, Complex::Normal);
    MemoryBlock<double> values(std::move(c.first));
    // If the conversion leaves the form Normal, the first parts are read as powers (10 log10,
    // power reference); otherwise they are read as magnitudes (20 log10, magnitude reference).
    if (c.form == Complex::Normal)
    {
        const double k = referenced ? powerReference : 1.0;
        for (double& v : values)
            v = 10.0 * std::log10(std::abs(v) * k);
    }
    else
    {
        const double k = referenced ? magnitudeReference : 1.0;
        for (double& v : values)
            v = 20.0 * std::log10(std::abs(v) * k);
    }
    return values;
}

} // namespace

DataSetImpl::DataSetImpl(std::size_t pointCount, int64_t measurementType, double measurementDelay,
                         std::shared_ptr<model::LoudspeakerCluster> referenceCluster)
    : type(measurementType), delay(measurementDelay), reference(std::move(referenceCluster))
{
    // Only the structure of the chosen kind is made, and HasData reports its presence; type 4
    // needs neither structure, and any other type gets no storage at all.
    if (isLevelType(type))
        summer = std::make_unique<acoustics::ArrivalsSumCrossPower>();
    else if (type == 2)
    {
        MemoryBlock<double> grid(
            acoustics::OctaveBandFrequencies::getCenterFreqs(Bandwidth::FortyEighthOctave, 31.5, 16000.0, false));
        // An empty grid would leave every spectrum slot with zero size, so construction fails
        // instead.
        if (grid.empty())
            throw std::bad_alloc();
        phasorSum = std::make_unique<PhasorSum>();
        phasorSum->freqs = std::move(grid);
    }
    // Slots for every point exist before any part stores into them.
    ensureSlots(pointCount);
}

DataSetImpl::~DataSetImpl()
{
    // The arrival records are many small heap blocks: the heap is told they went, so that it
    // can hand their pages back. The other kinds live in pages of their own.
    std::size_t bytes = 0;
    // Counts capacities, not sizes, because capacity is what was allocated.
    for (const auto& record : arrivalRecords)
        bytes += record.second.capacity() * sizeof(double);
    bytes += arrivalRecords.capacity() * sizeof(arrivalRecords.front());
    // Swapping with an empty vector frees the storage now, before the heap is told.
    std::vector<std::pair<uint64_t, std::vector<double>>>().swap(arrivalRecords);
    HeapRelease::noteReleased(bytes);
}

std::size_t DataSetImpl::gridSize() const
{
    return phasorSum ? phasorSum->freqs.size() : 0;
}

std::size_t DataSetImpl::slotCount() const
{
    if (isLevelType(type))
        return levelIds.size();
    if (type == 2)
        return responseIds.size();
    if (type == 4)
        return arrivalRecords.size();
    return 0;
}

void DataSetImpl::ensureSlots(std::size_t count)
{
    // When the slots already suffice, this check skips the lock; growing happens under the lock.
    if (slotCount() >= count)
        return;
    std::lock_guard<const Lock> guard(lock);
    if (isLevelType(type))
    {
        levelPowers.grow(count * bandsPerPoint);
        levelIds.grow(count);
    }
    else if (type == 2)
    {
        // Each type 2 slot needs room for both parts of the grid, 2 * gridSize doubles.
        spectra.grow(count * 2 * gridSize());
        responseIds.grow(count);
    }
    else if (type == 4)
        arrivalRecords.resize(std::max(arrivalRecords.size(), count));
}

void DataSetImpl::storeLevel(std::size_t slot, uint64_t id, const CepstralBasis& basis)
{
    levelIds[slot] = id;
    double* powers = levelPowers.data() + slot * bandsPerPoint;
    // A malformed basis, or one with a different band count, stores silence, so the point's level
    // reads 0 dB when referenced.
    if (!basis.isWellFormed() || basis.getBandCount() != bandsPerPoint)
    {
        std::fill(powers, powers + bandsPerPoint, 0.0);
        return;
    }
    if (basis.getGainUnit() == CepstralBasis::power)
    {
        std::copy(basis.getGains().begin(), basis.getGains().end(), powers);
        return;
    }
    // Other gain units are converted on a copy, so the caller's basis stays as it was.
    CepstralBasis copy(basis);
    CepstralBasis::convert(copy, CepstralBasis::power, copy.getTimeUnit());
    std::copy(copy.getGains().begin(), copy.getGains().end(), powers);
}

void DataSetImpl::sumArrivalData(const GroupArrivals& arrivals, std::size_t offset, std::size_t first,
                                 std::size_t count)
{
    if (!arrivals || arrivals->empty())
        return;
    if (!isLevelType(type) && type != 2 && type != 4)
        return;
    // Slots are addressed as offset + point index, so storage must reach offset + first + count.
    ensureSlots(offset + first + count);

    const std::size_t n = gridSize();
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::size_t p = first + k;
        const std::size_t slot = offset + p;
        const acoustics::PointArrivals& point = arrivals->at(p);
        std::shared_ptr<acoustics::ArrivalList> list = point.getArrivals();
        // A point with no arrival list keeps its slot as it was, id included.
        if (!list)
            continue;
        const uint64_t id = point.getPointId();
        if (isLevelType(type))
            storeLevel(slot, id, summer->sumArrivals(list));
        else if (type == 2)
        {
            responseIds[slot] = id;
            double* values = spectra.data() + slot * 2 * n;
            sumPhasors(*list, values, values + n);
        }
        else
        {
            auto& [slotId, record] = arrivalRecords[slot];
            slotId = id;
            std::size_t size = 0;
            // The record's final size is worked out first, so the single reserve avoids regrowing
            // while appending.
            for (const auto& arrival : *list)
                if (arrival)
                    size += 5 + arrival->getResponse().getGains().size() + arrival->getResponse().getTimes().size();
            std::vector<double> filled;
            filled.reserve(size);
            for (const auto& arrival : *list)
                if (arrival)
                    appendArrival(filled, *arrival);
            // The record is built off to the side and moved in, replacing whatever the slot held.
            record = std::move(filled);
        }
    }
}

bool DataSetImpl::sumsRows() const
{
    // Row summing applies only to level types, and only when the cross-power summer itself says
    // rows apply.
    return isLevelType(type) && summer && acoustics::ArrivalsSumCrossPower::rowsApply();
}

void DataSetImpl::sumRowData(const GroupArrivals& points, const std::vector<const acoustics::ArrivalRows*>& blocks,
                             std::size_t offset, std::size_t first, std::size_t count)
{
    if (!points || points->empty() || !isLevelType(type))
        return;
    ensureSlots(offset + first + count);
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::size_t p = first + k;
        const std::size_t slot = offset + p;
        levelIds[slot] = points->at(p).getPointId();
        // Writes the summed band powers of point p straight into the slot, with no basis in
        // between.
        acoustics::ArrivalsSumCrossPower::sumRows(blocks, p, levelPowers.data() + slot * bandsPerPoint);
    }
}

void DataSetImpl::sumPhasors(const acoustics::ArrivalList& arrivals, double* re, double* im) const
{
    const std::size_t n = gridSize();
    // The point's spectrum is zeroed first, so returning early still leaves silence in it.
    std::fill(re, re + n, 0.0);
    std::fill(im, im + n, 0.0);
    // A negative bandwidth on the phasor sum leaves the spectrum at zero.
    if (n == 0 || static_cast<int32_t>(phasorSum->bandwidth) < 0)
        return;

    // Every arrival of the point is timed from the moment the reference cluster's sound arrives.
    double referenceDelay = 0.0;
    // The reference delay is read at the receiver of the first non-null arrival; without a
    // reference cluster, arrivals keep their own timing.
    if (reference)
        for (const auto& arrival : arrivals)
            if (arrival)
            {
                referenceDelay = reference->getPropagationDelay(arrival->getReceiver());
                break;
            }

    const MemoryBlock<double>& grid = phasorSum->freqs;
    const MemoryBlock<double>& bandCentres = acoustics::detail::bandTables().freqsThird;

    for (const auto& arrival : arrivals)
    {
        if (!arrival)
            continue;
        CepstralBasis basis(arrival->getResponse());
        CepstralBasis::convert(basis, CepstralBasis::magnitude, CepstralBasis::delay);
        // Subtracting the reference delay makes arrivals timed with the reference cluster's sound
        // sit at zero delay.
        if (referenceDelay != 0.0)
            for (double& t : basis.getTimes())
                t -= referenceDelay;

        MemoryBlock<double> delays(basis.getTimes());
        const MemoryBlock<double> minPhase = CepstralBasis::calcMinPhaseDelay(basis);
        // The minimum-phase delay is added only when it lines up band for band with the arrival's
        // delays.
        if (!delays.empty() && delays.size() == minPhase.size())
            delays += minPhase;
        const MemoryBlock<double> initialPhase = CepstralBasis::calcInitialPhase(delays, Bandwidth::ThirdOctave);

        // Gains, delays and initial phases are known only at third-octave centres and are
        // interpolated onto the finer response grid.
        const auto m = MemoryBlock<double>::interpolationLinear(bandCentres, basis.getGains(), grid);
        const auto t = MemoryBlock<double>::interpolationLinear(bandCentres, delays, grid);
        const auto p = MemoryBlock<double>::interpolationLinear(bandCentres, initialPhase, grid);
        // An arrival whose interpolation does not fill the grid adds nothing.
        if (m.size() != n || t.size() != n || p.size() != n)
            continue;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Each arrival adds magnitude m at angle 2 pi f t - p, so a later arrival turns faster
            // with frequency.
            const double theta = twoPi * grid[i] * t[i] - p[i];
            re[i] += m[i] * std::cos(theta);
            im[i] += m[i] * std::sin(theta);
        }
    }

    // The imaginary parts are negated, so the stored spectrum is the conjugate of the summed
    // phasors.
    for (std::size_t i = 0; i < n; ++i)
        im[i] = -im[i];
}

void DataSetImpl::assignGPUData(const GroupArrivals& arrivals, std::vector<CepstralBasis> bases, std::size_t offset,
                                std::size_t count)
{
    if (!arrivals || arrivals->empty())
        return;
    if (!isLevelType(type))
        return;
    // Here bases[i] and point i of arrivals fill slot offset + i; the bases are read with at, so a
    // shorter vector throws.
    ensureSlots(offset + count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const uint64_t id = arrivals->at(i).getPointId();
        storeLevel(offset + i, id, bases.at(i));
    }
}

bool DataSetImpl::HasData(MeasurementType measurementType) const
{
    const auto asked = static_cast<int64_t>(measurementType);
    // A type 4 data set, like any other type, reports no data.
    if (isLevelType(asked))
        return summer != nullptr;
    if (asked == 2)
        return phasorSum != nullptr;
    return false;
}

// Levels

void DataSetImpl::assignMaskForBWAndFreqs(FrequencyMask& mask, const Bandwidth& bandwidth,
                                          std::vector<double>& frequencies, std::size_t bandCount) const
{
    switch (bandwidth)
    {
        case Bandwidth::AllBands: mask.mask = 0xFFFFFFFFu; return;
        case Bandwidth::Octave:
            mask.mask = 0;
            // Only exactly one frequency selects bands; any other count leaves the mask empty.
            if (frequencies.size() == 1)
            {
                const std::size_t c = FrequencyMask::nearestBand(frequencies[0]);
                if (c > 0)
                    mask.mask |= 1u << (c - 1);
                mask.mask |= 1u << c;
                // The band above is added only if it exists, and the band below only if c > 0, so
                // a frequency nearest band 0 selects bands 0 and 1.
                if (c + 1 < bandCount)
                    mask.mask |= 1u << (c + 1);
            }
            return;
        case Bandwidth::ThirdOctave:
            // Without frequencies, the mask is left as the caller built it.
            if (frequencies.empty())
                return;
            mask.mask = 0;
            for (const double f : frequencies)
                mask.mask |= 1u << FrequencyMask::nearestBand(f);
            return;
        // Every other bandwidth, the vocal bands among them, selects nothing, so the extremes
        // report no result for it.
        default: mask.mask = 0; return;
    }
}

template <typename Visit>
void DataSetImpl::forEachBandSum(const FrequencyMask& mask, const std::string& stimulus, const std::string& weighting,
                                 Visit visit) const
{
    // The correction is worked out once for the whole pass over the points.
    const BandCorrection correction = correctionFor(stimulus, weighting);
    for (std::size_t i = 0; i < levelIds.size(); ++i)
        visit(i, bandSum(levelPowers.data() + i * bandsPerPoint, mask, correction));
}

// Entries are assigned in place, so a caller that passes the same out again allocates nothing.
void DataSetImpl::sumBands(PointLevels& out, const FrequencyMask& mask, const std::string& stimulus,
                           const std::string& weighting) const
{
    // The resize keeps existing entries and their vectors' capacity.
    out.resize(levelIds.size());
    forEachBandSum(mask, stimulus, weighting, [&](std::size_t i, double sum) {
        out[i].first = levelIds[i];
        out[i].second.assign(1, sum);
    });
}

void DataSetImpl::sumOctaves(PointLevels& out, double frequency, const std::string& stimulus,
                             const std::string& weighting) const
{
    FrequencyMask mask(0);
    std::vector<double> one{ frequency };
    assignMaskForBWAndFreqs(mask, Bandwidth::Octave, one, thirdOctaveCentres().size());
    sumBands(out, mask, stimulus, weighting);
}

void DataSetImpl::copyThirds(PointLevels& out, double frequency, const std::string& stimulus,
                             const std::string& weighting) const
{
    const BandCorrection correction = correctionFor(stimulus, weighting);
    // Takes the nearest band, not only a nominal centre; a band out of range reads 0.
    const std::size_t band = FrequencyMask::nearestBand(frequency);
    out.resize(levelIds.size());
    for (std::size_t i = 0; i < levelIds.size(); ++i)
    {
        out[i].first = levelIds[i];
        out[i].second.assign(1, bandValue(levelPowers.data() + i * bandsPerPoint, band, correction));
    }
}

bool DataSetImpl::GetSPL(PointLevels& out, Bandwidth bandwidth, std::vector<double> frequencies,
                         std::string stimulus, std::string weighting, bool referenced)
{
    if (stimulus.empty())
        stimulus = flatStimulus;
    if (weighting.empty())
        weighting = flatWeighting;

    // An octave or third octave with no frequency, or an octave with two or more, returns false
    // before out is touched.
    const bool octaveOrThird = bandwidth == Bandwidth::Octave || bandwidth == Bandwidth::ThirdOctave;
    if (bandwidth == Bandwidth::ThirdOctave && frequencies.size() >= 2)
    {
        // Only nominal centres count here, unlike the extremes, which take the nearest band.
        FrequencyMask mask(0);
        for (const double f : frequencies)
            mask.mask |= FrequencyMask::nominalFreqToMask(f);
        sumBands(out, mask, stimulus, weighting);
    }
    else if (octaveOrThird && frequencies.size() != 1)
        return false;
    else if (bandwidth == Bandwidth::VocalBands)
        sumBands(out, vocalBands(), stimulus, weighting);
    else if (bandwidth == Bandwidth::AllBands)
        sumBands(out, FrequencyMask(0xFFFFFFFFu), stimulus, weighting);
    else if (bandwidth == Bandwidth::Octave)
        sumOctaves(out, frequencies[0], stimulus, weighting);
    else if (bandwidth == Bandwidth::ThirdOctave)
        copyThirds(out, frequencies[0], stimulus, weighting);

    // Only the summed power, the first value of each point, is converted to dB, after the sums so
    // the correction acts on powers.
    for (auto& [id, values] : out)
        if (!values.empty())
            values[0] = levelOf(values[0], referenced);
    return true;
}

bool DataSetImpl::extremeSelection(FrequencyMask& mask, Bandwidth bandwidth, std::vector<double>& frequencies,
                                   std::string& stimulus, std::string& weighting) const
{
    if (stimulus.empty())
        stimulus = flatStimulus;
    if (weighting.empty())
        weighting = flatWeighting;
    // Without a selected band or any stored point, the extremes have nothing to search.
    assignMaskForBWAndFreqs(mask, bandwidth, frequencies, thirdOctaveCentres().size());
    return mask.mask != 0 && !levelIds.empty();
}

bool DataSetImpl::FindMinSPL(double& out, Bandwidth bandwidth, std::vector<double> frequencies, std::string stimulus,
                             std::string weighting, bool referenced, bool skipZero) const
{
    // The default is set before any check, so a false result still leaves 0 in out.
    out = 0.0;
    FrequencyMask mask;
    if (!extremeSelection(mask, bandwidth, frequencies, stimulus, weighting))
        return false;

    const double start = std::numeric_limits<double>::max();
    double lowest = start;
    forEachBandSum(mask, stimulus, weighting, [&](std::size_t, double v) {
        // With skipZero, sums within the tolerance of zero are passed over; a set where all are
        // passed over returns false.
        if (!(skipZero && std::abs(v) < math::toleranceLimit))
            lowest = std::min(lowest, v);
    });
    // The minimum stays at its start value only when no sum was taken.
    if (lowest == start)
        return false;
    out = levelOf(lowest, referenced);
    return true;
}

bool DataSetImpl::FindMaxSPL(double& out, Bandwidth bandwidth, std::vector<double> frequencies, std::string stimulus,
                             std::string weighting, bool referenced) const
{
    // A false result still leaves 150 in out.
    out = 150.0;
    FrequencyMask mask;
    if (!extremeSelection(mask, bandwidth, frequencies, stimulus, weighting))
        return false;

    const double start = std::numeric_limits<double>::min(); // the smallest positive normal double
    double highest = start;
    forEachBandSum(mask, stimulus, weighting, [&](std::size_t, double v) { highest = std::max(highest, v); });
    // Only sums above the smallest positive normal double raise the maximum, so a set whose sums
    // are all zero or negative returns false.
    if (highest == start)
        return false;
    out = levelOf(highest, referenced);
    return true;
}

// Responses

void DataSetImpl::GetFreqResponse(PointLevels& out, Bandwidth smoothing, std::string weighting, bool referenced)
{
    if (weighting.empty())
        weighting = flatWeighting;
    // Cleared first, so a data set without responses answers with an empty out.
    out.clear();
    if (!phasorSum)
        return;
    // Built per query and kept off the stored responses: concurrent queries share nothing.
    const auto w = WeightingFactory::getWeighting(weighting);
    // The weighting is evaluated on the response grid itself, not on the third-octave centres.
    if (w)
        w->setFreqs(phasorSum->freqs);

    const std::size_t n = gridSize();
    out.reserve(responseIds.size());
    for (std::size_t i = 0; i < responseIds.size(); ++i)
    {
        // Levels come from a copy of each stored spectrum, so weighting and smoothing never reach
        // the stored data.
        MemoryBlock<double> values = responseLevels(spectrumAt(spectra.data() + i * 2 * n, n), referenced);
        if (w)
            w->weight(values);
        // Smoothing follows weighting; bandwidths outside 1 to 12 leave the values as they are.
        math::Smoothing(phasorSum->bandwidth, smoothing).smooth(values, smoothing);
        out.emplace_back(responseIds[i], toVector(values));
    }
}

void DataSetImpl::GetPhaseResponse(PointLevels& out, Bandwidth smoothing, bool degrees)
{
    out.clear();
    if (!phasorSum)
        return;
    const std::size_t n = gridSize();
    out.reserve(responseIds.size());
    // Each point's phase is worked out independently from its own stored spectrum.
    for (std::size_t i = 0; i < responseIds.size(); ++i)
        out.emplace_back(responseIds[i], phaseOf(spectrumAt(spectra.data() + i * 2 * n, n), phasorSum->freqs,
                                                 phasorSum->bandwidth, smoothing, degrees));
}

void DataSetImpl::GetArrivalData(PointArrivalData& out)
{
    // Each flat record is parsed back into separate arrival entries, so the caller gets copies.
    out.clear();
    out.reserve(arrivalRecords.size());
    for (const auto& [id, record] : arrivalRecords)
        out.emplace_back(id, arrivalsOf(record));
}

std::vector<double> DataSetImpl::GetFreqResponseCenters()
{
    // Only type 2 has a grid; every other kind answers with an empty vector.
    return phasorSum ? toVector(phasorSum->freqs) : std::vector<double>{};
}

std::vector<double> DataSetImpl::GetArrivalCenters()
{
    // Built once with the same call as thirdOctaveCentres, and returned as a copy.
    static const std::vector<double> freqs =
        acoustics::OctaveBandFrequencies::getCenterFreqs(Bandwidth::ThirdOctave, 31.0, 16000.0, false);
    return freqs;
}

} // namespace velmora::measurement
