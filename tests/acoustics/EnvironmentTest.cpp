/*
 * Checks the shared Environment, which holds the air-loss flag, temperature and humidity. From
 * these it derives the speed of sound and per-bandwidth air-loss coefficients, and it notifies
 * registered change listeners. Setters clamp out-of-range values, refuse non-finite ones and stay
 * silent when nothing changes. Coefficients are cached until a setting changes, and they are empty
 * while air loss is off or when the bandwidth has no coverage-map frequencies. The free formulas
 * are also checked against reference vectors, and one threaded test reads while other threads
 * write.
 */
#include "acoustics/CoverageMapFreqs.h"
#include "acoustics/Environment.h"
#include "acoustics/EnvironmentFormulas.h"
#include "core/ChangeAspect.h"
#include "core/ChangeMsg.h"
#include "core/IChangeListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using velmora::ChangeMsg;
using velmora::IChangeListener;
using velmora::acoustics::Bandwidth;
using velmora::acoustics::Environment;
namespace ac = velmora::acoustics;

namespace {

#include "reference/EnvironmentVectors.inc"

// Records how many change messages arrive, plus the source and aspect mask of the last one.
struct CountingListener : IChangeListener
{
    void OnChangeMsg(ChangeMsg* msg) override
    {
        ++count;
        lastSource = msg->source;
        lastMask = msg->aspect.getMask();
    }
    // Atomic because the setter threads in the concurrency test can increment it at the same time.
    std::atomic<int> count{0};
    velmora::IChangeSubject* lastSource = nullptr;
    std::uint64_t lastMask = 0;
};

// The environment is process-wide: every test starts from, and leaves, the start-up settings.
class EnvironmentTest : public ::testing::Test
{
protected:
    // Each test starts from 22 °C, 50 % and air loss on. This is set before the listener is added,
    // so the reset is not counted.
    void SetUp() override
    {
        env.set(true, 22.0, 50.0);
        env.AddListener(&listener, velmora::ChangeAspect::DefaultChangeAspect());
    }
    void TearDown() override
    {
        // The listener is removed before the reset, so the shared Environment keeps no pointer to
        // this fixture's listener once the fixture is destroyed.
        env.RemoveListener(&listener);
        env.set(true, 22.0, 50.0);
    }

    Environment& env = Environment::instance();
    CountingListener listener;
};

// The tolerance scales with the size of the expected value, so one relative bound fits values of
// any magnitude.
void expectRelative(double actual, double expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

} // namespace

TEST_F(EnvironmentTest, StartUpSettings)
{
    bool air = false;
    double t = 0, h = 0;
    env.get(air, t, h);
    EXPECT_TRUE(air);
    EXPECT_EQ(t, 22.0);
    EXPECT_EQ(h, 50.0);
    EXPECT_DOUBLE_EQ(env.getSpeedOfSound(), 345.28734188183654);
    EXPECT_DOUBLE_EQ(env.getSpeedOfSoundInverse(), 1.0 / 345.28734188183654);
    EXPECT_EQ(env.getTemperatureMin(), -40.0);
    EXPECT_EQ(env.getTemperatureMax(), 60.0);
    EXPECT_EQ(env.getHumidityMin(), 0.0);
    EXPECT_EQ(env.getHumidityMax(), 100.0);
}

TEST_F(EnvironmentTest, OutOfRangeSettingsAreClampedAppliedAndReported)
{
    // 70 is clamped to the maximum of 60 and applied. The setter returns false, yet the change is
    // still reported, with every aspect bit set.
    EXPECT_FALSE(env.setTemperature(70.0));
    EXPECT_EQ(env.getTemperature(), 60.0);
    EXPECT_DOUBLE_EQ(env.getSpeedOfSound(), ac::calcSpeedOfSound(60.0, 50.0));
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.lastSource, static_cast<velmora::IChangeSubject*>(&env));
    EXPECT_EQ(listener.lastMask, ~std::uint64_t(0));

    EXPECT_FALSE(env.setTemperature(-41.0));
    EXPECT_EQ(env.getTemperature(), -40.0);
    EXPECT_FALSE(env.setHumidity(-5.0));
    EXPECT_EQ(env.getHumidity(), 0.0);
    EXPECT_FALSE(env.setHumidity(100.5));
    EXPECT_EQ(env.getHumidity(), 100.0);
    EXPECT_TRUE(env.setHumidity(30.0));
    // The four clamped calls and the valid one each changed a value, giving five notifications.
    EXPECT_EQ(listener.count, 5);
}

TEST_F(EnvironmentTest, NonFiniteSettingsAreRefusedAndChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto coefficients = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
    EXPECT_FALSE(env.setTemperature(nan));
    EXPECT_FALSE(env.setHumidity(nan));
    EXPECT_FALSE(env.setTemperature(inf));
    EXPECT_FALSE(env.setHumidity(-inf));
    // set refuses the whole call when one value is not finite, so the flag change is not applied
    // either.
    EXPECT_FALSE(env.set(false, nan, 50.0));
    EXPECT_EQ(listener.count, 0);
    bool air = false;
    double t = 0, h = 0;
    env.get(air, t, h);
    EXPECT_TRUE(air);
    EXPECT_EQ(t, 22.0);
    EXPECT_EQ(h, 50.0);
    EXPECT_DOUBLE_EQ(env.getSpeedOfSound(), 345.28734188183654);
    const auto after = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
    ASSERT_EQ(after.size(), 28u);
    for (std::size_t i = 0; i < 28; ++i)
        EXPECT_EQ(after[i], coefficients[i]) << "band " << i;
}

TEST_F(EnvironmentTest, SettingTheStoredValuesChangesNothing)
{
    // Values equal to the stored ones return true but send no message.
    EXPECT_TRUE(env.set(true, 22.0, 50.0));
    EXPECT_TRUE(env.setTemperature(22.0));
    EXPECT_EQ(listener.count, 0);
}

TEST_F(EnvironmentTest, FlagOnlyChangeKeepsSpeedAndEmptiesTheCoefficients)
{
    ASSERT_EQ(env.getAirLossCoefficients(Bandwidth::ThirdOctave).size(), 28u);
    // Turning air loss off leaves the speed of sound alone but empties the coefficients; turning
    // it on again restores all 28.
    EXPECT_TRUE(env.setUseAirLoss(false));
    EXPECT_EQ(listener.count, 1);
    EXPECT_DOUBLE_EQ(env.getSpeedOfSound(), 345.28734188183654);
    EXPECT_TRUE(env.getAirLossCoefficients(Bandwidth::ThirdOctave).empty());
    EXPECT_TRUE(env.setUseAirLoss(true));
    EXPECT_EQ(env.getAirLossCoefficients(Bandwidth::ThirdOctave).size(), 28u);
}

TEST_F(EnvironmentTest, SpeedOfSoundWorkedValues)
{
    struct Case { double t, h, speed; };
    const Case cases[] = {{20.0, 0.0, 343.3700171691432},
                          {-40.0, 100.0, 305.0945197933516},
                          {60.0, 100.0, 374.3579326703078}};
    for (const auto& c : cases)
    {
        env.set(true, c.t, c.h);
        EXPECT_DOUBLE_EQ(env.getSpeedOfSound(), c.speed) << c.t << " degC " << c.h << " %";
        EXPECT_DOUBLE_EQ(env.getSpeedOfSoundInverse(), 1.0 / c.speed);
    }
    // Worked values of the vapour-pressure formula at 0 °C and at both ends of the temperature
    // range.
    EXPECT_DOUBLE_EQ(ac::calcWaterVaporPressure(0.0), 516.0);
    EXPECT_DOUBLE_EQ(ac::calcWaterVaporPressure(-40.0), -2332.0);
    EXPECT_DOUBLE_EQ(ac::calcWaterVaporPressure(60.0), 13642.0);
}

TEST_F(EnvironmentTest, AirAbsorptionWorkedValues)
{
    env.set(true, 20.0, 50.0);
    const auto c = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
    ASSERT_EQ(c.size(), 28u);
    // Coefficients are negative: about -0.00466 at 1 kHz (band 15) and -0.0297 at 4 kHz (band 21).
    EXPECT_NEAR(c[15], -0.00466, 0.000005) << "1 kHz";
    EXPECT_NEAR(c[21], -0.0297, 0.00005) << "4 kHz";
    // Each band must be more negative than the band below it.
    for (std::size_t i = 1; i < 28; ++i)
        EXPECT_LT(c[i], c[i - 1]) << "absorption grows with frequency, band " << i;
}

TEST_F(EnvironmentTest, CoefficientsAreCachedUntilAChange)
{
    const auto first = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
    const auto second = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
    ASSERT_EQ(first.size(), 28u);
    for (std::size_t i = 0; i < 28; ++i)
        EXPECT_EQ(first[i], second[i]);
    env.setTemperature(5.0);
    const auto third = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
    ASSERT_EQ(third.size(), 28u);
    // After the temperature change the top band must differ, which shows the cache was recomputed
    // rather than served again.
    EXPECT_NE(first[27], third[27]);
}

TEST_F(EnvironmentTest, BandwidthWithoutCoverageFrequenciesHasNoCoefficients)
{
    // SixthOctave has no coverage-map frequencies and so no coefficients, while Octave gets one
    // coefficient per nominal centre frequency.
    EXPECT_TRUE(env.getAirLossCoefficients(Bandwidth::SixthOctave).empty());
    EXPECT_EQ(env.getAirLossCoefficients(Bandwidth::Octave).size(),
              ac::getCoverageMapCenterFreqs(Bandwidth::Octave, true).size());
}

TEST(EnvironmentFormulas, MatchTheReferenceVectors)
{
    // Vapour rows are temperature then pressure; speed rows are temperature, humidity, then speed;
    // absorption rows are temperature, humidity, frequency, then coefficient.
    for (const auto& v : vapourPressureVectors)
        expectRelative(ac::calcWaterVaporPressure(v[0]), v[1], 1e-13, "vapour pressure");
    for (const auto& v : speedOfSoundVectors)
        expectRelative(ac::calcSpeedOfSound(v[0], v[1]), v[2], 1e-13, "speed of sound");
    for (const auto& v : airAbsorptionVectors)
    {
        double coefficient = 0.0;
        // Computes one coefficient for the row's frequency at the row's temperature and humidity.
        ac::calcAirLossCoefficients(&v[2], &coefficient, 1, v[0], v[1]);
        EXPECT_NEAR(coefficient, v[3], 1e-12 * std::abs(v[3]))
            << v[0] << " degC " << v[1] << " % " << v[2] << " Hz";
    }
}

TEST_F(EnvironmentTest, EnvironmentSpeedMatchesTheReferenceVectors)
{
    for (const auto& v : speedOfSoundVectors)
    {
        env.set(true, v[0], v[1]);
        // After set, the Environment's speed must match the reference speeds to the same relative
        // bound as the free formula.
        expectRelative(env.getSpeedOfSound(), v[2], 1e-13, "speed of sound");
    }
}

TEST_F(EnvironmentTest, ConcurrentSettersAndReadersSeeConsistentSettings)
{
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    // Three writers toggle air loss and move temperature within -30 to 16 °C and humidity over 0
    // to 100 %, all inside the valid ranges.
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 300; ++i)
                env.set(i % 2 == 0, -30.0 + w * 20 + i % 7, 10.0 * (i % 11));
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 300; ++i)
        {
            bool air = false;
            double t = 0, h = 0;
            env.get(air, t, h);
            const auto c = env.getAirLossCoefficients(Bandwidth::ThirdOctave);
            // The reader must never see a value out of range, nor a coefficient list that is
            // neither empty (air loss off) nor one entry per third-octave band.
            if (t < -40 || t > 60 || h < 0 || h > 100 || !(c.empty() || c.size() == 28))
                bad = true;
        }
    });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(bad);
}
