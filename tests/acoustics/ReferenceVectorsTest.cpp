// Compares the acoustic building blocks with vectors computed independently from the defining
// formulas (tests/acoustics/reference/make_vectors.py). The formulas fix every operation's order,
// so the comparison is bit for bit.

#include "ReferenceVectors.h"

#include "acoustics/Decibel.h"
#include "acoustics/MemoryBlock.h"
#include "acoustics/OctaveBandFrequencies.h"
#include "acoustics/Phase.h"
#include "acoustics/Smoothing.h"
#include "acoustics/StimulusFactory.h"
#include "acoustics/WeightingFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;
using acoustics::Bandwidth;
using acoustics::OctaveBandFrequencies;
using Block = MemoryBlock<double>;

namespace {

// All tests read the one shared set returned by ReferenceVectors::instance, so the vector file is
// loaded once for the whole run.
const ReferenceVectors& vectors() { return ReferenceVectors::instance(); }

// Copies a block's elements into a std::vector, the form that EXPECT_SAME_VECTOR and describe
// compare.
std::vector<double> toVector(const Block& b) { return std::vector<double>(b.begin(), b.end()); }

// Builds the failure text. It always gives both sizes, then the first differing pair at 17
// significant digits, which is enough to show two doubles that differ only in the last bit as
// different numbers.
std::string describe(const std::vector<double>& actual, const std::vector<double>& expected,
                     long at)
{
    std::ostringstream text;
    text << std::setprecision(17) << "sizes " << actual.size() << " and " << expected.size();
    // The pair is printed only when at indexes into both vectors. For -1 (no difference), or for
    // an index beyond the shorter vector as when only the sizes differ, the text stops at the
    // sizes.
    if (at >= 0 && static_cast<std::size_t>(at) < actual.size()
        && static_cast<std::size_t>(at) < expected.size())
        text << "; first difference at " << at << ": " << actual[at] << " instead of "
             << expected[at];
    return text.str();
}

// Looks the reference up by name and evaluates the actual expression once into a copy. An empty
// reference is read as no such vector and stops the test. firstDifference returns -1 when the
// vectors match element for element, and any other index fails with describe's text. The
// do-while(false) makes the macro one statement, so it can follow an unbraced for or if.
#define EXPECT_SAME_VECTOR(actual, name)                                                          \
    do                                                                                            \
    {                                                                                             \
        const std::vector<double>& expected_ = vectors().num(name);                               \
        const std::vector<double> actual_ = (actual);                                             \
        ASSERT_FALSE(expected_.empty()) << "no reference vector " << (name);                      \
        const long at_ = firstDifference(actual_, expected_);                                     \
        EXPECT_EQ(at_, -1) << (name) << ": " << describe(actual_, expected_, at_);                \
    } while (false)

// Each number is cast straight to Bandwidth and also written into reference names such as
// bands.3.lower, so the enum value and the key number must agree.
const int bandwidths[] = {1, 2, 3, 6, 12, 24, 48};

} // namespace

// Without the file every later lookup yields empty vectors and fails on "no reference vector";
// this test names the cause.
TEST(ReferenceVectors, FileIsThere)
{
    ASSERT_TRUE(vectors().loaded()) << "tests/acoustics/reference/vectors.txt not found or empty";
}

// For each bandwidth, the bands from 31.5 Hz to 16000 Hz are split into four parallel lists, one
// per band field, and each list is compared as a whole with its reference.
TEST(ReferenceVectors, BandEdgesCentresAndNominalValues)
{
    for (int bw : bandwidths)
    {
        const auto b = static_cast<Bandwidth>(bw);
        const std::string prefix = "bands." + std::to_string(bw) + ".";
        const auto bands = OctaveBandFrequencies::getBands(b, 31.5, 16000.0);
        std::vector<double> lower, center, upper, nominal;
        for (const auto& band : bands)
        {
            lower.push_back(band.lower);
            center.push_back(band.center);
            upper.push_back(band.upper);
            nominal.push_back(band.nominal);
        }
        EXPECT_SAME_VECTOR(lower, prefix + "lower");
        EXPECT_SAME_VECTOR(center, prefix + "center");
        EXPECT_SAME_VECTOR(upper, prefix + "upper");
        EXPECT_SAME_VECTOR(nominal, prefix + "nominal");
    }
}

// The exact and nominal centre lists come from the same call with the last flag false and true.
// The nominal list's text form is then compared as a string.
TEST(ReferenceVectors, CentreListsAndTheirTexts)
{
    for (int bw : bandwidths)
    {
        const auto b = static_cast<Bandwidth>(bw);
        const std::string prefix = "centers." + std::to_string(bw) + ".";
        EXPECT_SAME_VECTOR(OctaveBandFrequencies::getCenterFreqs(b, 31.5, 16000.0, false),
                           prefix + "exact");
        const auto nominal = OctaveBandFrequencies::getCenterFreqs(b, 31.5, 16000.0, true);
        EXPECT_SAME_VECTOR(nominal, prefix + "nominal");
        EXPECT_EQ(OctaveBandFrequencies::freqsToString(nominal, false),
                  vectors().txt(prefix + "texts"))
            << prefix;
    }
    // Ranges other than 31.5 to 16000 Hz are compared once each, as is bandwidth 5, which is not
    // in the bandwidths list.
    EXPECT_SAME_VECTOR(OctaveBandFrequencies::getCenterFreqs(Bandwidth::Octave, 100.0, 1000.0,
                                                             false),
                       "centers.1.100-1000.exact");
    EXPECT_SAME_VECTOR(OctaveBandFrequencies::getCenterFreqs(Bandwidth::ThirdOctave, 20.0,
                                                             20000.0, true),
                       "centers.3.20-20000.nominal");
    EXPECT_SAME_VECTOR(OctaveBandFrequencies::getCenterFreqs(static_cast<Bandwidth>(5), 31.5,
                                                             16000.0, true),
                       "centers.5.31.5-16000.nominal");
}

// Inputs and expected texts are paired by index; the size check keeps the loop from reading past
// the shorter list.
TEST(ReferenceVectors, FrequencyTexts)
{
    const auto& in = vectors().num("format.in");
    const auto& out = vectors().txt("format.out");
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(OctaveBandFrequencies::formatFreq(in[i]), out[i]) << "for " << in[i];
}

// Every grid is checked against the A and C weighting curves and the IEC268 and EIA426B stimulus
// curves. An empty grid, read as absent from the file, stops the test.
TEST(ReferenceVectors, WeightingAndStimulusCurves)
{
    for (const std::string grid : {"grid48", "third", "special"})
    {
        const Block freqs(vectors().num("curves." + grid + ".freqs"));
        ASSERT_FALSE(freqs.empty()) << grid;
        for (const std::string name : {"A", "C"})
            EXPECT_SAME_VECTOR(toVector(measurement::WeightingFactory::getWeighting(name)->curve(
                                   freqs)),
                               "curves." + grid + "." + name);
        for (const std::string name : {"IEC268", "EIA426B"})
            EXPECT_SAME_VECTOR(
                toVector(measurement::StimulusFactory::getStimulus(name)->curve(freqs)),
                "curves." + grid + "." + name);
    }
}

TEST(ReferenceVectors, SmoothingOfSpikeStepSilentAndShortSeries)
{
    const math::Smoothing smoothing(Bandwidth::FortyEighthOctave, Bandwidth::SixthOctave);
    for (const std::string series : {"spike", "step", "silent", "short"})
    {
        const Block in(vectors().num("smooth." + series + ".in"));
        ASSERT_FALSE(in.empty()) << series;
        // Bandwidths 1 to 12 are tried, but only those with a reference named for the series are
        // compared, so the file decides which combinations apply.
        for (int b = 1; b <= 12; ++b)
        {
            const std::string name = "smooth." + series + "." + std::to_string(b);
            if (!vectors().has(name))
                continue;
            // smooth works in place, so each bandwidth starts from a fresh copy of the same input.
            Block data(in);
            smoothing.smooth(data, static_cast<Bandwidth>(b));
            EXPECT_SAME_VECTOR(toVector(data), name);
        }
    }
    // The grid48 series is checked at the sixth-octave bandwidth only.
    Block weighted(vectors().num("smooth.grid48.in"));
    smoothing.smooth(weighted, Bandwidth::SixthOctave);
    EXPECT_SAME_VECTOR(toVector(weighted), "smooth.grid48.6");
}

TEST(ReferenceVectors, LinearInterpolationAtAndBeyondTheEnds)
{
    // Each case reads its sample points x and y, its query points xi and the expected output from
    // four references that share one prefix.
    for (const std::string c : {"ends", "exact", "below", "inside", "beyond", "flat", "grid"})
    {
        const std::string prefix = "interp." + c + ".";
        const Block result = Block::interpolationLinear(Block(vectors().num(prefix + "x")),
                                                        Block(vectors().num(prefix + "y")),
                                                        Block(vectors().num(prefix + "xi")));
        EXPECT_SAME_VECTOR(toVector(result), prefix + "out");
    }
}

TEST(ReferenceVectors, DecibelConversionsAtTheirEdges)
{
    using acoustics::Decibel;
    const std::vector<double>& in = vectors().num("db.in");
    ASSERT_FALSE(in.empty());
    using Conversion = std::function<bool(double*, unsigned long, double)>;
    const std::pair<const char*, Conversion> conversions[] = {
        {"DecibelToMagnitude", &Decibel::DecibelToMagnitude},
        {"DecibelToPower", &Decibel::DecibelToPower},
        {"PowerToDecibel", &Decibel::PowerToDecibel},
        {"MagnitudeToDecibel", &Decibel::MagnitudeToDecibel},
    };
    // The text is the spelling of the reference level inside the vector's name, for example
    // db.PowerToDecibel.2e-05, so it must match the file's key character for character.
    const std::pair<const char*, double> references[] = {
        {"1.0", 1.0}, {"2e-05", 2e-5}, {"0.7746", 0.7746}, {"0.0", 0.0}, {"2.0", 2.0}};
    for (const auto& [function, convert] : conversions)
        for (const auto& [text, reference] : references)
        {
            // Each of the twenty function and reference pairs converts its own copy of the input.
            std::vector<double> values = in;
            EXPECT_TRUE(convert(values.data(), values.size(), reference));
            EXPECT_SAME_VECTOR(values, std::string("db.") + function + "." + text);
        }

    // The two conversions without a reference level are checked once each. The input is copied
    // afresh before each one because they also work in place.
    std::vector<double> values = in;
    EXPECT_TRUE(Decibel::MagnitudeToPower(values.data(), values.size()));
    EXPECT_SAME_VECTOR(values, "db.MagnitudeToPower");
    values = in;
    EXPECT_TRUE(Decibel::PowerToMagnitude(values.data(), values.size()));
    EXPECT_SAME_VECTOR(values, "db.PowerToMagnitude");
}

TEST(ReferenceVectors, PhaseWrapIntoHalfATurnEitherSide)
{
    // Degrees and radians read separate inputs and outputs, and each value is wrapped on its own.
    for (const bool degrees : { true, false })
    {
        const std::string prefix = degrees ? "wrap.degrees." : "wrap.radians.";
        std::vector<double> values;
        for (const double x : vectors().num(prefix + "in"))
            values.push_back(measurement::Phase::wrap(x, degrees));
        EXPECT_SAME_VECTOR(values, prefix + "out");
    }
}
