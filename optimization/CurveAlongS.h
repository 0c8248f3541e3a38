#pragma once

#include "core/Lock.h"
#include "optimization/CurveValue.h"

#include <cstddef>
#include <vector>

namespace velmora::optimization {

// A function of the arc length s held as samples in decreasing s, evaluated by interpolation
// between neighbouring samples.
class CurveAlongS
{
public:
    // Sorts the samples.
    explicit CurveAlongS(std::vector<CurveValue> samples = {});
    // Copies samples and spacing as they are, under both locks.
    CurveAlongS(const CurveAlongS& other);
    CurveAlongS& operator=(CurveAlongS other);

    // Orders the samples by decreasing s and recomputes the spacing.
    void sort();

    std::vector<CurveValue> getSamples() const;
    std::size_t size() const;
    // (s of the first sample - s of the last) / number of samples; scales the search step only.
    double getSpacing() const;
    // A copy of sample i; a sample of zeros past the end.
    CurveValue getIdx(std::size_t i) const;

    // The value at s by interpolation; NaN for a NaN s, an s outside the samples' range, or when
    // no value can be found.
    double findValForS(double s) const;
    // Whether s lies on the segment from sample index to index + 1: t the ratio along it (0 at
    // index) and step 0 when it does; otherwise t NaN and step a jump in samples towards s.
    // Callers set t to NaN and step to 0 first; an index past the last segment changes neither.
    void searchSegmentForS(std::size_t index, double s, double& t, long long& step) const;

    // other's samples with every value that is not NaN replaced by this curve's value at the
    // sample's s.
    CurveAlongS lerp(CurveAlongS other) const;
    // The mean of |value|; 0 for no samples or a zero sum; NaN when a value is NaN.
    double absMean() const;

    friend CurveAlongS operator*(CurveAlongS c, double k);
    friend CurveAlongS operator-(CurveAlongS c, double k);
    // Pair samples by index, whatever their s; an empty curve when the counts differ.
    friend CurveAlongS operator-(CurveAlongS a, CurveAlongS b);
    friend CurveAlongS operator+(CurveAlongS a, CurveAlongS b);

private:
    // Caller holds the lock.
    void searchSegment(long long index, double s, double& t, long long& step) const;
    double interpolate(long long index, double t) const;
    double walkAndScan(double s, long long j0, long long jL) const;

    std::vector<CurveValue> samples;
    double spacing = 0.0;
    Lock lock;
};

} // namespace velmora::optimization
