/*
 * Runs preset reads on several threads while another thread assigns filters. This shows that a
 * preset shared through a data set keeps a basis equal to one encoded on a single thread.
 * transferFunction builds the same flat response for the shared preset and for a separate
 * reference filter, and sameBasis compares the two bases band by band.
 */
#include "ElectroAcousticBuilders.h"

#include "hardware/model/ClusterSystemImpl.h"
#include "hardware/model/ElectroAcousticData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora::acoustics {
namespace {

using namespace velmora::testing;

// Every response point gets the same real part and an imaginary part of 0.25, so two calls with
// equal arguments describe the same filter.
FilterDataSet transferFunction(const std::string& type, double real)
{
    FilterDataSet set;
    set.scope = FilterScope::System;
    set.type = type;
    set.gain = 3.0;
    set.reals.assign(UniversalFilter::responsePoints, real);
    set.imags.assign(UniversalFilter::responsePoints, 0.25);
    return set;
}

bool sameBasis(const CepstralBasis& a, const CepstralBasis& b)
{
    // A basis with no bands never matches, so a reader that sees an unencoded filter counts a
    // mismatch.
    if (a.getBandCount() != b.getBandCount() || a.getBandCount() == 0)
        return false;
    for (std::size_t i = 0; i < a.getBandCount(); ++i)
        if (a.getGains()[i] != b.getGains()[i] || a.getTimes()[i] != b.getTimes()[i])
            return false;
    return true;
}

// Calculation threads read one shared preset (through the data set, as arrivals do) while the API
// thread assigns filters: a client filter that the readers also read, and system filters.
TEST(FilterConcurrency, SharedPresetIsEncodedOnceWhileFiltersAreAssigned)
{
    auto shared = preset(0, "LF", "Default", true);
    shared->assignCustom(transferFunction("LF", 0.5));
    shared->setCustom(false);
    ElectroAcousticData data("S", { polarWithIndex(0) }, { driver(0, 0, 0) }, { transformerWithIndex(0) });
    data.setUniversalFilters({ { FilterScope::AmpChannel, { shared } } });

    // Encoded from the same data as the shared preset, so the shared basis must equal it value for
    // value.
    UniversalFilter reference;
    reference.assignCustom(transferFunction("LF", 0.5));
    const CepstralBasis expected = reference.getFilter();

    auto client = std::make_shared<UniversalFilter>();
    model::ClusterSystemImpl system;
    constexpr int readers = 4;
    constexpr int rounds = 30;
    std::atomic<int> mismatches{ 0 };

    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i)
            {
                const auto presets = data.getEQPresets(FilterScope::AmpChannel, "lf", true);
                if (presets.size() != 1 || !sameBasis(presets[0]->getFilter(), expected))
                    ++mismatches;
                const CepstralBasis c = client->getFilter();
                // The writer replaces this filter while the readers run, and every read must still
                // show 28 bands.
                if (c.getBandCount() != 28)
                    ++mismatches;
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i)
        {
            client->assignCustom(transferFunction("Client", 0.25 + 0.01 * i));
            // Types alternate between A and B over 30 rounds. The final count of 2 shows that
            // adding a type already listed does not add a second entry.
            system.addFilter(transferFunction(i % 2 ? "A" : "B", 1.0));
            system.listFilters();
        }
    });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(shared->isBasisValid());
    // After encoding, the basis stays valid while the response frequencies are empty.
    EXPECT_TRUE(shared->getResponse().freqs.empty()) << "encoded and released";
    EXPECT_EQ(system.listFilters().size(), 2u);
}

} // namespace
} // namespace velmora::acoustics
