/*
 * Checks WeightingFactory lookup of A, C and Z weighting, the squared pole constants, curve values
 * at the standards' frequencies, weight, and clone. As with the stimuli, setFreqs fixes a curve
 * that weight adds only to blocks of the grid's length.
 */
#include "acoustics/WeightingFactory.h"
#include "acoustics/WeightingPoles.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using velmora::MemoryBlock;
using namespace velmora::measurement;
using Block = MemoryBlock<double>;

namespace {

// The factory's result is used without a null check, so only A, C or Z in either case may be
// passed.
std::vector<double> curveAt(const std::string& name, std::vector<double> freqs)
{
    const Block c = WeightingFactory::getWeighting(name)->curve(Block(freqs));
    return std::vector<double>(c.begin(), c.end());
}

} // namespace

TEST(WeightingFactory, OneLetterInEitherCase_NamedInUpperCase)
{
    const std::pair<const char*, const char*> names[] = {
        {"A", "A"}, {"a", "A"}, {"C", "C"}, {"c", "C"}, {"Z", "Z"}, {"z", "Z"}};
    for (const auto& [asked, named] : names)
    {
        const auto w = WeightingFactory::getWeighting(asked);
        ASSERT_NE(w, nullptr) << asked;
        EXPECT_EQ(w->getName(), named);
    }
    // Anything other than one of these letters alone gives nullptr, including B, doubled letters
    // and a leading space.
    for (const std::string name : {"", "AZ", "B", "AA", "zz", " A"})
        EXPECT_EQ(WeightingFactory::getWeighting(name), nullptr) << "'" << name << "'";
}

TEST(Weighting, PoleSquaresAreTheDoubleProducts)
{
    using namespace weightingPoles;
    // Exact equality pins each constant to the double that the product rounds to, such as
    // 424.36000000000007, so a decimal literal that rounds differently would fail.
    EXPECT_EQ(f4Squared, 148693636.0);
    EXPECT_EQ(f3Squared, 544496.4099999999);
    EXPECT_EQ(f2Squared, 11599.29);
    EXPECT_EQ(f1Squared, 424.36000000000007);
}

TEST(Weighting, AAndCCurvesAtTheStandardsPoints)
{
    // The curves are compared exactly at values given to a tenth of a decibel. 0 Hz gives -inf for
    // A and C, while Z is 0 everywhere, even at 0 Hz and 1 MHz.
    EXPECT_EQ(curveAt("A", {1000, 100, 31.5, 10000, 0}),
              (std::vector<double>{0.0, -19.1, -39.5, -2.5, minusInfinity}));
    EXPECT_EQ(curveAt("C", {1000, 31.5, 10000, 0}),
              (std::vector<double>{0.0, -3.0, -4.4, minusInfinity}));
    EXPECT_EQ(curveAt("Z", {0, 1000, 1e6}), (std::vector<double>{0, 0, 0}));
}

TEST(Weighting, WeightAddsCurveOnlyToValuesOfItsLength)
{
    std::vector<double> grid = {31.5, 40,   50,   63,   80,   100,   125,   160,  200,  250,
                                315,  400,  500,  630,  800,  1000,  1250,  1600, 2000, 2500,
                                3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000};
    auto w = WeightingFactory::getWeighting("A");
    w->setFreqs(Block(grid));
    // The 28 values start at zero, so after weight they equal the A curve: -39.5 at 31.5 Hz (index
    // 0) and 0 at 1000 Hz (index 15). A 27-value block stays all zero.
    Block values(28);
    w->weight(values);
    EXPECT_EQ(values[0], -39.5);
    EXPECT_EQ(values[15], 0.0);
    Block shorter(27);
    w->weight(shorter);
    EXPECT_TRUE(shorter == 0.0);
}

TEST(Weighting, CloneHasSameCurveAndIsIndependent)
{
    // The name is asked for in lower case and reported in upper case. The copy is a separate
    // object with the same grid and curve, and it keeps both when the original is given a new
    // grid.
    auto w = WeightingFactory::getWeighting("c");
    w->setFreqs(Block(std::vector<double>{31.5, 1000}));
    auto copy = w->clone();
    EXPECT_NE(copy.get(), w.get());
    EXPECT_EQ(copy->getName(), "C");
    EXPECT_EQ(copy->getCurve()[0], -3.0);
    EXPECT_EQ(copy->getFreqs()[1], 1000.0);
    w->setFreqs(Block(std::vector<double>{10000}));
    EXPECT_EQ(copy->getCurve().size(), 2u);
    EXPECT_EQ(w->getCurve()[0], -4.4);
}
