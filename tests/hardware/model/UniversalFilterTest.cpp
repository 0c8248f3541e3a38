/*
 * Tests UniversalFilter, which takes a FilterDataSet through assignCustom and keeps its gain
 * converted into a chosen unit, with gain and delay clamped. The filter can also hold a complex
 * transfer function of responsePoints bins. getFilter encodes gain, polarity and response into a
 * 28-band CepstralBasis. That basis is cached: isBasisValid turns true after the first getFilter,
 * the response is then dropped, and a new assignCustom makes the cache stale. description and
 * withResponse build the inputs, with withResponse filling every bin with one complex value.
 */
#include "hardware/model/UniversalFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora::acoustics {
namespace {

// 4097 points, as the length tests show: 4096 and 4098 bins are refused, and the axis spans 0 to
// 24000 Hz in steps of 24000 / 4096 = 5.859375.
constexpr std::size_t points = UniversalFilter::responsePoints;

FilterDataSet description(double gainDb, double delay = 0.0, bool inverted = false)
{
    FilterDataSet set;
    set.scope = FilterScope::System;
    set.type = "Shelf";
    set.preset = "Warm";
    set.gain = gainDb;
    set.delay = delay;
    set.polarity = inverted;
    return set;
}

FilterDataSet withResponse(FilterDataSet set, double real, double imag)
{
    set.reals.assign(points, real);
    set.imags.assign(points, imag);
    return set;
}

// Scope names match regardless of case, but only as whole words: surrounding or inner blanks and
// extra letters give Unknown.
TEST(FilterScope, TextFormsMatchIgnoringCaseButNotBlanks)
{
    struct Case { const char* text; FilterScope expected; };
    const Case cases[] = {
        { "System", FilterScope::System },         { "sYSTEM", FilterScope::System },
        { "cluster", FilterScope::Cluster },       { "LOUDSPEAKER", FilterScope::Loudspeaker },
        { "ampchannel", FilterScope::AmpChannel }, { "AmpChannel", FilterScope::AmpChannel },
        { " System", FilterScope::Unknown },       { "System ", FilterScope::Unknown },
        { "Amp Channel", FilterScope::Unknown },   { "", FilterScope::Unknown },
        { "Systems", FilterScope::Unknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterScopeFromString(c.text), c.expected) << '"' << c.text << '"';
}

// A fresh filter lists 0 dB while storing a magnitude gain of 1, has no basis yet, and leaves both
// cluster sizes at the uint64 maximum.
TEST(UniversalFilter, DefaultListsUnknownScopeAndZeroDecibels)
{
    const UniversalFilter filter;
    const FilterDataCore data = filter.getFilterData();
    EXPECT_EQ(data.scope, FilterScope::Unknown);
    EXPECT_TRUE(data.type.empty());
    EXPECT_TRUE(data.preset.empty());
    EXPECT_EQ(data.gain, 0.0);
    EXPECT_EQ(data.delay, 0.0);
    EXPECT_FALSE(data.polarity);
    EXPECT_FALSE(data.custom);
    EXPECT_EQ(filter.getUnit(), FilterGainUnit::magnitude);
    EXPECT_EQ(filter.getGain(), 1.0);
    EXPECT_EQ(filter.getMinClusterSize(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(filter.getMaxClusterSize(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(filter.isBasisValid());
}

// Gain is clamped to -60..60 dB and delay to 0..10 before storing. So 75 dB is stored as the
// magnitude 10^(60/20) = 1000 and listed as 60, and a delay of -3 becomes 0. Inside the range, 6
// dB is stored as 10^(6/20), about 1.995.
TEST(UniversalFilter, AssignCustomClampsGainAndDelay)
{
    struct Case { double gainDb, delay, storedGain, listedGain, storedDelay; };
    const Case cases[] = {
        { 75.0, 12.5, 1000.0, 60.0, 10.0 },
        { -80.0, -3.0, 0.001, -60.0, 0.0 },
        { 6.0, 2.5, std::pow(10.0, 6.0 / 20.0), 6.0, 2.5 },
        { 0.0, 10.0, 1.0, 0.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        UniversalFilter filter;
        filter.assignCustom(description(c.gainDb, c.delay));
        const FilterDataCore data = filter.getFilterData();
        EXPECT_NEAR(filter.getGain(), c.storedGain, 1e-12 * c.storedGain) << "gain " << c.gainDb;
        EXPECT_NEAR(data.gain, c.listedGain, 1e-9) << "gain " << c.gainDb;
        EXPECT_EQ(data.delay, c.storedDelay) << "delay " << c.delay;
        EXPECT_EQ(data.scope, FilterScope::System);
        EXPECT_EQ(data.type, "Shelf");
        EXPECT_EQ(data.preset, "Warm");
        EXPECT_TRUE(data.custom);
    }
}

// 20 dB is stored as 10 in magnitude, 100 in power and 20 in decibels, and is always listed back
// as 20 dB. An unknown unit value of 7 keeps the decibel number.
TEST(UniversalFilter, AssignCustomConvertsTheGainIntoTheStoredUnit)
{
    struct Case { FilterGainUnit unit; double stored, listed; };
    const Case cases[] = {
        { FilterGainUnit::magnitude, 10.0, 20.0 },
        { FilterGainUnit::power, 100.0, 20.0 },
        { FilterGainUnit::decibel, 20.0, 20.0 },
        { static_cast<FilterGainUnit>(7), 20.0, 20.0 }, // unknown: kept in dB, listed as dB
    };
    for (const auto& c : cases)
    {
        UniversalFilter filter;
        // The unit is set before assignCustom, and the expected stored values follow that
        // conversion.
        filter.setUnit(c.unit);
        filter.assignCustom(description(20.0));
        EXPECT_NEAR(filter.getGain(), c.stored, 1e-12 * c.stored) << "unit " << static_cast<int>(c.unit);
        EXPECT_NEAR(filter.getFilterData().gain, c.listed, 1e-12) << "unit " << static_cast<int>(c.unit);
        // Applied as the same magnitude factor whatever the unit, except the unknown one, which
        // is applied as stored.
        const double factor = c.unit == static_cast<FilterGainUnit>(7) ? 20.0 : 10.0;
        EXPECT_NEAR(filter.getFilter().getGains()[0], factor, 1e-12 * factor) << "unit " << static_cast<int>(c.unit);
    }
}

// Both vectors must hold exactly 4097 values; otherwise no response is kept, though the delay is
// still assigned. getFilter then falls back to a flat basis of the -6 dB gain, 10^(-6/20), about
// 0.501 in each band, with every band time 0 despite the delay of 1.
TEST(UniversalFilter, ResponseOfTheWrongLengthIsIgnoredAndTheFlatBasisScaled)
{
    struct Case { std::size_t reals, imags; };
    const Case cases[] = { { 4096, 4096 }, { 4098, 4098 }, { 4097, 4096 }, { 0, 4097 } };
    for (const auto& c : cases)
    {
        UniversalFilter filter;
        FilterDataSet set = description(-6.0, 1.0);
        set.reals.assign(c.reals, 1.0);
        set.imags.assign(c.imags, 0.0);
        filter.assignCustom(set);
        EXPECT_TRUE(filter.getResponse().freqs.empty()) << c.reals << " reals, " << c.imags << " imags";
        EXPECT_EQ(filter.getFilterData().delay, 1.0) << "the other fields are still assigned";
        const CepstralBasis basis = filter.getFilter();
        ASSERT_EQ(basis.getBandCount(), 28u);
        for (std::size_t b = 0; b < 28; ++b)
        {
            EXPECT_NEAR(basis.getGains()[b], std::pow(10.0, -6.0 / 20.0), 1e-12) << "band " << b;
            EXPECT_EQ(basis.getTimes()[b], 0.0) << "band " << b;
        }
    }
}

// 1 + 0j in every bin is stored as power 1 and phase 0. 5.859375 is exactly representable, so k x
// 5.859375 can be compared with ASSERT_EQ. frequencyAxis returns the same object on each call.
TEST(UniversalFilter, UnitTransferFunctionIsZeroDecibelsAndDegreesOnTheWholeAxis)
{
    UniversalFilter filter;
    filter.assignCustom(withResponse(description(0.0), 1.0, 0.0));
    const measurement::FrequencyResponse response = filter.getResponse();
    ASSERT_EQ(response.freqs.size(), points);
    ASSERT_EQ(response.response.first.size(), points);
    EXPECT_EQ(response.freqs[0], 0.0);
    EXPECT_EQ(response.freqs[points - 1], 24000.0);
    // Stored as power and radians: 0 dB is a power of 1.
    for (std::size_t k = 0; k < points; ++k)
    {
        ASSERT_EQ(response.freqs[k], k * 5.859375) << "point " << k;
        ASSERT_DOUBLE_EQ(response.response.first[k], 1.0) << "point " << k;
        ASSERT_EQ(response.response.second[k], 0.0) << "point " << k;
    }
    EXPECT_EQ(&UniversalFilter::frequencyAxis(), &UniversalFilter::frequencyAxis());
}

// The first getFilter encodes and discards the response, and the second reuses the cached basis
// bit for bit. With 0.5 + 0.5j in every bin, the band gain is the magnitude sqrt(0.25 + 0.25) =
// sqrt(0.5), about 0.707.
TEST(UniversalFilter, GetFilterEncodesOnceAndReleasesTheResponse)
{
    UniversalFilter filter;
    filter.assignCustom(withResponse(description(0.0), 0.5, 0.5));
    EXPECT_FALSE(filter.isBasisValid());

    const CepstralBasis first = filter.getFilter(true);
    EXPECT_TRUE(filter.isBasisValid());
    EXPECT_TRUE(filter.getResponse().freqs.empty()) << "the 4097 points are dropped once encoded";
    const CepstralBasis second = filter.getFilter(false);
    ASSERT_EQ(first.getBandCount(), 28u);
    ASSERT_EQ(second.getBandCount(), 28u);
    for (std::size_t b = 0; b < 28; ++b)
    {
        EXPECT_EQ(first.getGains()[b], second.getGains()[b]) << "band " << b;
        EXPECT_EQ(first.getTimes()[b], second.getTimes()[b]) << "band " << b;
        EXPECT_NEAR(first.getGains()[b], std::sqrt(0.5), 1e-6) << "band " << b;
    }

    // A new transfer function makes the cache stale again.
    filter.assignCustom(withResponse(description(0.0), 2.0, 0.0));
    EXPECT_FALSE(filter.isBasisValid());
    // A flat 2 + 0j response encodes band gains of 2.
    EXPECT_NEAR(filter.getFilter().getGains()[10], 2.0, 1e-6);
}

// Gains of a unit response come out -1 on both calls, so reading the cached basis does not negate
// it a second time.
TEST(UniversalFilter, InvertedPolarityNegatesEveryBandGain)
{
    UniversalFilter filter;
    filter.assignCustom(withResponse(description(0.0, 0.0, true), 1.0, 0.0));
    for (int call = 0; call < 2; ++call)
    {
        const CepstralBasis basis = filter.getFilter();
        ASSERT_EQ(basis.getBandCount(), 28u);
        for (std::size_t b = 0; b < 28; ++b)
            EXPECT_NEAR(basis.getGains()[b], -1.0, 1e-9) << "call " << call << ", band " << b;
    }
}

// With no response assigned, the stored magnitude 2 is multiplied by the 20 dB amplifier gain, a
// factor of 10, giving 20 in every band.
TEST(UniversalFilter, AmplifierGainScalesThePreset)
{
    UniversalFilter preset;
    preset.setGain(2.0);
    preset.setAmpGainDb(20.0);
    const CepstralBasis basis = preset.getFilter();
    for (std::size_t b = 0; b < 28; ++b)
        EXPECT_NEAR(basis.getGains()[b], 20.0, 1e-12) << "band " << b;
}

// An all-zero response, and a flat one with bin 700 zeroed, must both still yield finite stored
// values and finite band gains and times.
TEST(UniversalFilter, ZeroBinsKeepEveryBandFinite)
{
    // All bins zero, and a single zero bin in an otherwise flat response.
    FilterDataSet silent = withResponse(description(0.0), 0.0, 0.0);
    FilterDataSet notch = withResponse(description(0.0), 1.0, 0.0);
    notch.reals[700] = 0.0;
    for (const FilterDataSet* set : { &silent, &notch })
    {
        UniversalFilter filter;
        filter.assignCustom(*set);
        const measurement::FrequencyResponse response = filter.getResponse();
        for (std::size_t k = 0; k < points; ++k)
            ASSERT_TRUE(std::isfinite(response.response.first[k])) << "point " << k;
        const CepstralBasis basis = filter.getFilter();
        ASSERT_EQ(basis.getBandCount(), 28u);
        for (std::size_t b = 0; b < 28; ++b)
        {
            EXPECT_TRUE(std::isfinite(basis.getGains()[b])) << "band " << b;
            EXPECT_TRUE(std::isfinite(basis.getTimes()[b])) << "band " << b;
        }
    }
}

// The copy gets a new uid but keeps the index, miv, flags, cluster size, toggle name, gain,
// description and the 4097-point response.
TEST(UniversalFilter, CopyTakesEveryFieldButTheId)
{
    UniversalFilter source;
    source.assignCustom(withResponse(description(12.0, 3.0, true), 1.0, 0.0));
    source.setIndex(4);
    source.setMiv(0.5);
    source.setIsDefault(true);
    source.setMinClusterSize(2);
    source.setIsCardioid(true);
    source.setCardioidToggleFilterName("Toggle");
    const UniversalFilter copy(source);
    EXPECT_NE(copy.getUid(), source.getUid());
    EXPECT_EQ(copy.getIndex(), 4u);
    EXPECT_EQ(copy.getMiv(), 0.5);
    EXPECT_TRUE(copy.getIsDefault());
    EXPECT_EQ(copy.getMinClusterSize(), 2u);
    EXPECT_TRUE(copy.getIsCardioid());
    EXPECT_EQ(copy.getCardioidToggleFilterName(), "Toggle");
    EXPECT_EQ(copy.getGain(), source.getGain());
    EXPECT_EQ(copy.getResponse().freqs.size(), points);
    const FilterDataCore a = source.getFilterData();
    const FilterDataCore b = copy.getFilterData();
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.delay, b.delay);
    EXPECT_EQ(a.polarity, b.polarity);
    EXPECT_EQ(a.custom, b.custom);
}

// hasOnlyFiniteValues checks the gain, the delay and every real and imaginary bin, including the
// last real at index 4096 and the first imaginary.
TEST(FilterDataSet, FiniteValuesAreRequired)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(hasOnlyFiniteValues(withResponse(description(3.0, 1.0), 1.0, 0.0)));
    FilterDataSet set = description(nan);
    EXPECT_FALSE(hasOnlyFiniteValues(set));
    set = description(0.0, inf);
    EXPECT_FALSE(hasOnlyFiniteValues(set));
    set = withResponse(description(0.0), 1.0, 0.0);
    set.reals[4096] = -inf;
    EXPECT_FALSE(hasOnlyFiniteValues(set));
    set = withResponse(description(0.0), 1.0, 0.0);
    set.imags[0] = nan;
    EXPECT_FALSE(hasOnlyFiniteValues(set));
}

} // namespace
} // namespace velmora::acoustics
