/*
 * Checks StimulusFactory's names and exact-name lookup, the stimulus curves at arbitrary
 * frequencies, apply, clone and concurrent use of one object. Each stimulus starts without a grid.
 * setFreqs gives it a curve, and apply adds that curve to a block only when their lengths match.
 */
#include "acoustics/StimulusFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using velmora::MemoryBlock;
using namespace velmora::measurement;
using Block = MemoryBlock<double>;

namespace {

// The factory's result is used without a null check, so only names it knows may be passed.
std::vector<double> stimulusCurveAt(const std::string& name, std::vector<double> freqs)
{
    const Block c = StimulusFactory::getStimulus(name)->curve(Block(freqs));
    return std::vector<double>(c.begin(), c.end());
}

} // namespace

TEST(StimulusFactory, NamesInOrder)
{
    EXPECT_EQ(StimulusFactory::getNames(), (std::vector<std::string>{"AES2", "IEC268", "EIA426B"}));
}

TEST(StimulusFactory, ExactNamesOnly)
{
    // Each listed name must give an object of that name whose grid and curve stay empty until
    // setFreqs is called.
    for (const std::string name : StimulusFactory::getNames())
    {
        const auto s = StimulusFactory::getStimulus(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->getName(), name);
        EXPECT_TRUE(s->getFreqs().empty());
        EXPECT_TRUE(s->getCurve().empty());
    }
    // Lookup is exact: a lower-case name, a prefix, a trailing space or an empty string all give
    // nullptr.
    for (const std::string name : {"aes2", "EIA426", "", "IEC268 ", "AES"})
        EXPECT_EQ(StimulusFactory::getStimulus(name), nullptr) << "'" << name << "'";
}

TEST(Stimulus, ProgrammeSpectraInterpolateAndHold)
{
    // Frequencies come in any order. 10 and 20 Hz give the same -13.5, and 20000 and 25000 Hz the
    // same -21.6, so values beyond the ends are held. Results are compared exactly, not within a
    // tolerance.
    EXPECT_EQ(stimulusCurveAt("IEC268", {1125, 10, 25000, 20, 20000, 1000}),
              (std::vector<double>{-0.2, -13.5, -21.6, -13.5, -21.6, -0.1}));
    EXPECT_EQ(stimulusCurveAt("EIA426B", {9000, 45, 10, 30000}),
              (std::vector<double>{-12.0, -3.0, -18.0, -24.0}));
    EXPECT_EQ(stimulusCurveAt("AES2", {10, 1000, 30000}), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(stimulusCurveAt("IEC268", {}).empty());
}

TEST(Stimulus, ApplyAddsCurveOnlyToValuesOfItsLength)
{
    auto s = StimulusFactory::getStimulus("IEC268");
    // The curve on 20, 1000 and 20000 Hz is -13.5, -0.1 and -21.6, so apply turns 100 into 86.5,
    // 99.9 and 78.4. The two-value block does not match the curve's three values and is left as it
    // was.
    s->setFreqs(Block(std::vector<double>{20, 1000, 20000}));
    Block values(std::vector<double>{100, 100, 100});
    s->apply(values, nullptr);
    EXPECT_EQ(std::vector<double>(values.begin(), values.end()),
              (std::vector<double>{86.5, 99.9, 78.4}));
    Block shorter(std::vector<double>{1, 2});
    s->apply(shorter);
    EXPECT_EQ(shorter[0], 1.0);
    EXPECT_EQ(shorter[1], 2.0);
}

TEST(Stimulus, EmptyGridGivesEmptyCurve)
{
    auto s = StimulusFactory::getStimulus("EIA426B");
    s->setFreqs(Block(std::vector<double>{100, 200}));
    // Setting an empty grid after a filled one clears the curve. apply then changes neither an
    // empty block nor a one-value block.
    s->setFreqs(Block());
    EXPECT_TRUE(s->getCurve().empty());
    Block empty;
    s->apply(empty);
    EXPECT_TRUE(empty.empty());
    Block values(std::vector<double>{1});
    s->apply(values);
    EXPECT_EQ(values[0], 1.0);
}

TEST(Stimulus, CloneIsIndependent)
{
    auto s = StimulusFactory::getStimulus("IEC268");
    s->setFreqs(Block(std::vector<double>{1250}));
    auto copy = s->clone();
    EXPECT_EQ(copy->getName(), "IEC268");
    EXPECT_EQ(copy->getCurve()[0], -3 * 0.1); // tenths are multiplied, not divided
    // Changing the original's grid afterwards leaves the copy with its single point and its own
    // curve.
    s->setFreqs(Block(std::vector<double>{20, 25}));
    EXPECT_EQ(copy->getFreqs().size(), 1u);
    EXPECT_EQ(copy->getCurve()[0], -3 * 0.1); // tenths are multiplied, not divided
}

TEST(Stimulus, SharedObjectAppliesFromManyThreads)
{
    auto s = StimulusFactory::getStimulus("IEC268");
    // Twenty-eight points at 1000 Hz each have a curve value of -0.1. Each of four threads adds it
    // 100 times to its own zero-filled block, sharing only the stimulus. The last value ends near
    // -10, not exactly at it, since -0.1 has no exact binary form.
    s->setFreqs(Block(std::vector<double>(28, 1000.0)));
    std::vector<std::thread> threads;
    std::vector<Block> results(4, Block(28));
    for (auto& r : results)
        threads.emplace_back([&s, &r] {
            for (int i = 0; i < 100; ++i)
                s->apply(r);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_NEAR(r[27], -10.0, 1e-9);
}
