/*
 * Exercises how FrequencyResponse settles its frequency grid and spectrum from constructor inputs,
 * and how it copies and moves what it holds. A constructor given a spectrum and a grid keeps
 * whichever is complete and zero-fills the other. One given decibels and degrees converts them to
 * power and radians. Copying clones the weighting but shares the smoothing, while moving hands
 * both pointers over and empties the source.
 */
#include "acoustics/FrequencyResponse.h"

#include "acoustics/WeightingFactory.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using velmora::MemoryBlock;
using velmora::acoustics::Bandwidth;
using velmora::acoustics::Complex;
using velmora::math::Smoothing;
using namespace velmora::measurement;
using Block = MemoryBlock<double>;

namespace {

// Returns n consecutive values counting up from start, so ramp(3, 10) holds 10, 11, 12; the tests
// use it both as grids and as spectra.
Block ramp(std::size_t n, double start)
{
    Block b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = start + static_cast<double>(i);
    return b;
}

} // namespace

TEST(FrequencyResponse, DefaultIsEmpty)
{
    const FrequencyResponse r;
    EXPECT_EQ(r.bandwidth, Bandwidth::Broadband);
    EXPECT_EQ(r.mask.mask, 0xFFFFFFFFu);
    EXPECT_TRUE(r.freqs.empty());
    EXPECT_TRUE(r.response.first.empty());
    EXPECT_EQ(r.response.form, Complex::Rectangular);
    EXPECT_EQ(r.weighting, nullptr);
    EXPECT_EQ(r.smoothing, nullptr);
    EXPECT_EQ(r.delay, 0.0);
    EXPECT_FALSE(r.extraFlag);
}

TEST(FrequencyResponse, CompleteSpectrumWinsOverGrid)
{
    // Both spectrum arrays hold 433 values and the grid is empty, so the spectrum is kept and the
    // grid becomes 433 zeros instead of the spectrum being discarded.
    const FrequencyResponse r(Bandwidth::FortyEighthOctave,
                              Complex(Complex::Polar, ramp(433, 1), ramp(433, 0)), Block());
    EXPECT_EQ(r.freqs.size(), 433u);
    EXPECT_TRUE(r.freqs == 0.0);
    EXPECT_EQ(r.response.first[432], 433.0);
    EXPECT_EQ(r.response.form, Complex::Polar);
}

TEST(FrequencyResponse, GridWinsOverIncompleteSpectrum)
{
    // An empty Complex with a 433-point grid yields two zero arrays of the grid's length.
    const FrequencyResponse empty(Bandwidth::FortyEighthOctave, Complex(), ramp(433, 31));
    EXPECT_EQ(empty.freqs.size(), 433u);
    EXPECT_EQ(empty.response.first.size(), 433u);
    EXPECT_TRUE(empty.response.first == 0.0);
    EXPECT_TRUE(empty.response.second == 0.0);

    // A second array that fits the grid is kept; the first is rebuilt as zeros.
    Complex partial(Complex::Normal, Block(), Block());
    partial.first = ramp(2, 5);
    partial.second = ramp(3, 7);
    const FrequencyResponse kept(Bandwidth::ThirdOctave, partial, ramp(3, 100));
    EXPECT_EQ(values(kept.response.first), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values(kept.response.second), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(kept.response.form, Complex::Normal);
}

TEST(FrequencyResponse, FromDecibelsAndDegrees_IsPowerAndRadiansInNormalForm)
{
    // Decibels become power ratios and degrees radians, both by one multiplication per element;
    // the near checks confirm 10 dB gives about 10 and 20 dB about 100, and 90 degrees becomes 90
    // times the per-degree factor.
    const FrequencyResponse r(Bandwidth::Broadband, Block(std::vector<double>{0, 10, 20}),
                              Block(std::vector<double>{0, 90, -180}),
                              Block(std::vector<double>{100, 1000, 10000}), 0.0);
    EXPECT_EQ(r.response.form, Complex::Normal);
    EXPECT_EQ(values(r.response.first),
              (std::vector<double>{1.0, std::exp(10 * 0.23025850929940458),
                                   std::exp(20 * 0.23025850929940458)}));
    EXPECT_NEAR(r.response.first[1], 10.0, 1e-13);
    EXPECT_NEAR(r.response.first[2], 100.0, 1e-12);
    EXPECT_EQ(r.response.second[1], 90 * 0.017453292519943295);
    EXPECT_EQ(r.response.second[2], -180 * 0.017453292519943295);
    EXPECT_EQ(values(r.freqs), (std::vector<double>{100, 1000, 10000}));
}

TEST(FrequencyResponse, FromDecibelsOfMismatchedLengths_KeepsZeroSpectrum)
{
    // Three decibel values against a four-point grid: the conversion is skipped, leaving a
    // Rectangular all-zero spectrum sized to the grid.
    const FrequencyResponse r(Bandwidth::Broadband, ramp(3, 0), ramp(3, 0), ramp(4, 100));
    EXPECT_EQ(r.response.form, Complex::Rectangular);
    EXPECT_EQ(r.response.first.size(), 4u);
    EXPECT_TRUE(r.response.first == 0.0);
    EXPECT_TRUE(r.response.second == 0.0);
}

TEST(FrequencyResponse, CopyClonesWeightingAndSharesSmoothing)
{
    // Two unit values in Rectangular form on a two-point grid; the A weighting receives that grid
    // so both copies' curves can be compared element by element.
    FrequencyResponse r(Bandwidth::FortyEighthOctave, Complex(Complex::Rectangular, 2, 1.0, 0.0),
                        Block(std::vector<double>{100, 1000}));
    r.weighting = WeightingFactory::getWeighting("A");
    r.weighting->setFreqs(r.freqs);
    r.smoothing = std::make_shared<Smoothing>(Bandwidth::FortyEighthOctave, Bandwidth::ThirdOctave);
    r.delay = 0.25;
    r.extraFlag = true;

    const FrequencyResponse copy(r);
    ASSERT_NE(copy.weighting, nullptr);
    // A distinct weighting object with an equal curve shows a deep clone, while the identical
    // smoothing pointer shows it is shared.
    EXPECT_NE(copy.weighting.get(), r.weighting.get());
    EXPECT_EQ(values(copy.weighting->getCurve()), values(r.weighting->getCurve()));
    EXPECT_EQ(copy.smoothing.get(), r.smoothing.get());
    EXPECT_EQ(copy.delay, 0.25);
    EXPECT_TRUE(copy.extraFlag);
    EXPECT_NE(copy.freqs.data(), r.freqs.data());

    FrequencyResponse assigned;
    assigned = r;
    EXPECT_NE(assigned.weighting.get(), r.weighting.get());
    // Three owners of the smoothing now exist: r, copy and assigned.
    EXPECT_EQ(assigned.smoothing.use_count(), 3);
    EXPECT_EQ(values(assigned.response.first), (std::vector<double>{1, 1}));
}

TEST(FrequencyResponse, MoveAssignmentTakesEverythingOver)
{
    FrequencyResponse source(Bandwidth::FortyEighthOctave,
                             Complex(Complex::Polar, 3, 2.0, 0.0), ramp(3, 10));
    source.weighting = WeightingFactory::getWeighting("Z");
    source.smoothing = std::make_shared<Smoothing>(Bandwidth::FortyEighthOctave, Bandwidth::Octave);
    source.delay = 1.5;
    Weighting* weighting = source.weighting.get();

    FrequencyResponse target;
    // Move assignment keeps the very same weighting object, checked through the raw pointer taken
    // before the move, and leaves the source's arrays empty and both pointers null.
    target = std::move(source);
    EXPECT_EQ(target.bandwidth, Bandwidth::FortyEighthOctave);
    EXPECT_EQ(target.response.form, Complex::Polar);
    EXPECT_EQ(values(target.freqs), (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(target.weighting.get(), weighting);
    EXPECT_NE(target.smoothing, nullptr);
    EXPECT_EQ(target.delay, 1.5);
    EXPECT_TRUE(source.freqs.empty());
    EXPECT_TRUE(source.response.first.empty());
    EXPECT_EQ(source.weighting, nullptr);
    EXPECT_EQ(source.smoothing, nullptr);
}
