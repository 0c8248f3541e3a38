/*
 * Checks the shared table of coverage-map frequency sets, keyed by Bandwidth, with four entries:
 * Octave, ThirdOctave, VocalBands and AllBands. Each entry holds a name, centre and nominal
 * frequencies, display labels and band edges. getCoverageMapCenterFreqs picks either the nominal
 * or the exact centres. The tests also fix that getCoverageMapFreqs returns one object, even on
 * first use from several threads, and that an entry whose lists differ in length is built with
 * every list empty.
 */
#include "acoustics/CoverageMapFreqs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace velmora::acoustics;

TEST(CoverageMapFreqs, TableHasFourEntriesWithLabelsAndTexts)
{
    const CoverageMapTable& table = getCoverageMapFreqs();
    ASSERT_EQ(table.size(), 4u);

    const CoverageMapFreqs& octave = table.at(Bandwidth::Octave);
    EXPECT_EQ(octave.name, "Octave");
    EXPECT_EQ(octave.freqLabels,
              (std::vector<std::string>{"31.5 Hz", "63 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz",
                                        "2 kHz", "4 kHz", "8 kHz", "16 kHz"}));
    EXPECT_EQ(octave.bands.size(), 10u);

    const CoverageMapFreqs& third = table.at(Bandwidth::ThirdOctave);
    EXPECT_EQ(third.name, "1/3 Octave");
    ASSERT_EQ(third.freqLabels.size(), 28u);
    // Spot checks in the middle of the 28 labels catch a shifted or reordered list.
    EXPECT_EQ(third.freqLabels[16], "1.25 kHz");
    EXPECT_EQ(third.freqLabels[20], "3.15 kHz");
    EXPECT_EQ(third.centerFreqs.size(), 28u);
    EXPECT_EQ(third.nominalFreqs.front(), 31.5);

    const CoverageMapFreqs& vocal = table.at(Bandwidth::VocalBands);
    EXPECT_EQ(vocal.name, "Vocal Bands");
    EXPECT_EQ(vocal.freqLabels, (std::vector<std::string>{"1 kHz - 4 kHz"}));
    // The vocal entry is one band from 1 kHz to 4 kHz, with centre and nominal value both 2500 Hz.
    EXPECT_EQ(vocal.centerFreqs, (std::vector<double>{2500}));
    ASSERT_EQ(vocal.bands.size(), 1u);
    EXPECT_EQ(vocal.bands[0].lower, 1000);
    EXPECT_EQ(vocal.bands[0].upper, 4000);
    EXPECT_EQ(vocal.bands[0].nominal, 2500);

    const CoverageMapFreqs& all = table.at(Bandwidth::AllBands);
    EXPECT_EQ(all.name, "All Bands");
    EXPECT_EQ(all.freqLabels, (std::vector<std::string>{"31.5 Hz - 16 kHz"}));
    // The whole range is one band whose nominal value, 8015.75, is the midpoint of 31.5 and 16000.
    EXPECT_EQ(all.nominalFreqs, (std::vector<double>{8015.75}));
}

TEST(CoverageMapFreqs, SecondCallReturnsTheSameObject_AlsoFromManyThreads)
{
    // Eight threads each record the table address they get; every address must equal the one a
    // later call returns.
    const CoverageMapTable* seen[8] = {};
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s] { s = &getCoverageMapFreqs(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ(s, &getCoverageMapFreqs());
    EXPECT_EQ(getCoverageMapFreqs().size(), 4u);
}

TEST(CoverageMapFreqs, CenterFreqs_NominalOrExact_EmptyWithoutEntry)
{
    // Band 1's nominal centre is the rounded 40 Hz, while its exact centre is about 39.811 Hz.
    EXPECT_EQ(getCoverageMapCenterFreqs(Bandwidth::ThirdOctave, true)[1], 40.0);
    EXPECT_NEAR(getCoverageMapCenterFreqs(Bandwidth::ThirdOctave, false)[1], 39.811, 5e-4);
    // These bandwidths have no table entry, so both kinds of lookup return an empty list.
    for (Bandwidth b : {Bandwidth::SixthOctave, Bandwidth::FortyEighthOctave, Bandwidth::Broadband})
    {
        EXPECT_TRUE(getCoverageMapCenterFreqs(b, true).empty());
        EXPECT_TRUE(getCoverageMapCenterFreqs(b, false).empty());
    }
}

TEST(CoverageMapFreqs, ListsOfDifferentLengthsAreAllEmptied)
{
    // Two centre frequencies against one nominal frequency make the lengths differ, so every list
    // is cleared while the name and bandwidth are kept.
    const CoverageMapFreqs shortNominal(Bandwidth::Octave, "Octave", {1, 2}, {1}, {"a", "b"},
                                        {OctaveBand(), OctaveBand()});
    EXPECT_TRUE(shortNominal.centerFreqs.empty());
    EXPECT_TRUE(shortNominal.nominalFreqs.empty());
    EXPECT_TRUE(shortNominal.freqLabels.empty());
    EXPECT_TRUE(shortNominal.bands.empty());
    EXPECT_EQ(shortNominal.name, "Octave");
    EXPECT_EQ(shortNominal.bandwidth, Bandwidth::Octave);

    // An empty label list alone is enough to clear the entry.
    const CoverageMapFreqs fewLabels(Bandwidth::Octave, "Octave", {1}, {1}, {}, {OctaveBand()});
    EXPECT_TRUE(fewLabels.centerFreqs.empty());

    const CoverageMapFreqs fine(Bandwidth::Octave, "Octave", {1}, {1}, {"a"}, {OctaveBand()});
    EXPECT_EQ(fine.centerFreqs.size(), 1u);
}
