/*
 * Runs the pipeline on arrival sets from a generated golden table and compares each point's
 * third-octave band power with the power the table's script computed for the same arrivals. Each
 * case replaces the source's fixed arrivals, adds a new three-point line measurement and
 * calculates it, so no case reads another case's results.
 */
#include "PipelineFixture.h"

#include "tests/cluster/model/ArrivalSumGolden.inc"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora::testing {
namespace {

using GoldenSum = PipelineTest;

// Nominal one-third octave centre frequencies from 31.5 Hz to 16 kHz; index k matches column k of
// each case's magnitudes and power.
const double nominalThirds[28] = { 31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
                                   800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };

// Turns case c into one arrival per magnitude row, with gains from that row, times from the
// matching delays row, and i as its index.
std::shared_ptr<acoustics::ArrivalList> arrivalsOf(const ArrivalSumGoldenCase& c)
{
    auto list = std::make_shared<acoustics::ArrivalList>();
    for (std::size_t i = 0; i < c.magnitudes.size(); ++i)
    {
        acoustics::CepstralBasis response(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
        response.getGains() = MemoryBlock<double>(c.magnitudes[i]);
        response.getTimes() = MemoryBlock<double>(c.delays[i]);
        list->push_back(std::make_shared<acoustics::Arrival>(Vec{}, Vec{}, response, i, "golden", nullptr));
    }
    return list;
}

// Every band power of every point is the script's sum of the same arrivals, within 1e-9 (sum m)^2.
TEST_F(GoldenSum, PipelineBandPowersMatchTheScriptsSum)
{
    const auto source = addSource();
    for (const ArrivalSumGoldenCase& c : arrivalSumGolden)
    {
        source->fixed = arrivalsOf(c);
        const uint64_t field = linePoints(3);
        const uint64_t id = addMeasurement({ field });
        calculate(id);
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr) << c.name;
        for (std::size_t k = 0; k < 28; ++k)
        {
            measurement::DataSet::PointLevels out;
            ASSERT_TRUE(data->GetSPL(out, acoustics::Bandwidth::ThirdOctave, { nominalThirds[k] }, "", "", false));
            ASSERT_EQ(out.size(), 3u);
            // Sum of the band-k magnitudes over all arrivals; the tolerance is 1e-9 times its
            // square, so magnitudes 1 and 2 allow 9e-9.
            double magnitudes = 0.0;
            for (const auto& m : c.magnitudes)
                magnitudes += m[k];
            for (const auto& [pointId, values] : out)
            {
                ASSERT_FALSE(values.empty());
                // Levels come back in dB and are turned back into power, so 30 dB becomes 1000.
                const double power = std::pow(10.0, values[0] / 10.0);
                EXPECT_NEAR(power, c.power[k], 1e-9 * magnitudes * magnitudes) << c.name << ", band " << k;
            }
        }
    }
}

} // namespace
} // namespace velmora::testing
