/*
 * Checks how ElectroAcousticData builds a loudspeaker's measurement set from polars, drivers and
 * transformers, and how it stores and finds EQ presets by filter scope; it also checks the clone
 * and line-voltage helpers of Transformer and Transducer. The constructor sorts the three lists by
 * index and drops null entries. It then links each driver to the polar and the transformer whose
 * indexes it names, and one empty list empties the whole set. Presets go in as a map by scope
 * through setUniversalFilters and come back through getEQPreset and getEQPresets, which treat an
 * empty type differently.
 */
#include "ElectroAcousticBuilders.h"

#include "hardware/model/ElectroAcousticData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::acoustics {
namespace {

using namespace velmora::testing;
using Presets = std::vector<std::shared_ptr<UniversalFilter>>;

TEST(Transformer, LineVoltageCodes)
{
    struct Case { int code, volts; };
    // Only codes 0 to 3 name a voltage; 4 and -1 show that a code outside that range yields -1.
    for (const Case c : { Case{ 0, 0 }, Case{ 1, 25 }, Case{ 2, 70 }, Case{ 3, 100 }, Case{ 4, -1 }, Case{ -1, -1 } })
        EXPECT_EQ(hardware::Transformer::lineVoltageForCode(c.code), c.volts) << "code " << c.code;
}

TEST(Transducer, CloneCopiesPlacementAndFieldsAndKeepsThePolar)
{
    const auto polar = polarWithIndex(3);
    auto source = driver(2, 3, 1);
    source->setGain(0.5);
    source->setPolar(polar);
    source->setLocation({ 0.1, 0.2, 0.3 });
    // clone(true) gives a new uid but copies every other field checked here. The polar is the same
    // object, not a copy, and the transform's translation column follows the location, so (0, 3)
    // holds the x of 0.1.
    std::unique_ptr<hardware::Transducer> copy(source->clone(true));
    EXPECT_NE(copy->getUid(), source->getUid());
    EXPECT_EQ(copy->getName(), "D2");
    EXPECT_EQ(copy->getIndex(), 2u);
    EXPECT_EQ(copy->getGain(), 0.5);
    EXPECT_EQ(copy->getPolarIndex(), 3);
    EXPECT_EQ(copy->getTransformerIndex(), 1);
    EXPECT_EQ(copy->getPolar(), polar);
    EXPECT_EQ(copy->getLocation(), (math::Vector3T<double>{ 0.1, 0.2, 0.3 }));
    EXPECT_EQ(copy->getTransform()(0, 3), 0.1);
}

TEST(Transformer, CloneCopiesItsDrivers)
{
    const auto feed = transformerWithIndex(1, "LF");
    feed->setLineVoltage(100);
    const auto d = driver(0, 0, 1);
    d->setPolar(polarWithIndex(0));
    ASSERT_TRUE(feed->addChild(d));
    // The copy gets its own driver objects, yet each new driver still points at the polar of the
    // driver it was cloned from.
    std::unique_ptr<hardware::Transformer> copy(feed->clone(false));
    EXPECT_NE(copy->getUid(), feed->getUid());
    EXPECT_EQ(copy->getName(), "LF");
    EXPECT_EQ(copy->getIndex(), 1u);
    EXPECT_EQ(copy->getLineVoltage(), 100);
    const auto drivers = copy->getChildren<hardware::Transducer>();
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_NE(drivers[0], d);
    EXPECT_EQ(drivers[0]->getPolar(), d->getPolar()) << "a cloned driver refers to the same polar";
}

TEST(ElectroAcousticData, AnEmptyListLeavesTheDataSetEmpty)
{
    const std::vector<std::shared_ptr<measurement::Polar>> polars{ polarWithIndex(0) };
    const std::vector<std::shared_ptr<hardware::Transducer>> drivers{ driver(0, 0, 0) };
    const std::vector<std::shared_ptr<hardware::Transformer>> feeds{ transformerWithIndex(0) };
    // Each case leaves one of the three lists empty. The checks below show that one empty list
    // also clears the name and the other two lists, and links no driver.
    const ElectroAcousticData cases[] = {
        { "A", {}, drivers, feeds },
        { "B", polars, {}, feeds },
        { "C", polars, drivers, {} },
    };
    for (const auto& data : cases)
    {
        EXPECT_TRUE(data.name.empty());
        EXPECT_TRUE(data.polars.empty() && data.transducers.empty() && data.transformers.empty());
    }
    // drivers[0] names polar 0 and transformer 0, and both were handed in, so a null polar and a
    // null parent here mean no linking took place.
    EXPECT_EQ(drivers[0]->getPolar(), nullptr) << "nothing is linked";
    EXPECT_EQ(drivers[0]->getParent(), nullptr);
    EXPECT_EQ(ElectroAcousticData("A", {}, {}, {}).effectiveEQPowerRatio, 0.0);
}

TEST(ElectroAcousticData, SortsDropsNullsAndLinksDrivers)
{
    const auto p0 = polarWithIndex(0), p5 = polarWithIndex(5);
    const auto t1 = transformerWithIndex(1), t2 = transformerWithIndex(2);
    const auto d0 = driver(0, 5, 2), d1 = driver(1, 0, 1), d2 = driver(2, 0, 2);
    // Trace: polars sort to p0, p5 and feeds to t1, t2 with the nulls gone. d0 names polar 5 and
    // feed 2, d1 names polar 0 and feed 1, and d2 names polar 0 and feed 2, so t2 receives d0 then
    // d2 in sorted driver order.
    const ElectroAcousticData data("Wide", { p5, nullptr, p0 }, { d2, d0, nullptr, d1 }, { t2, nullptr, t1 });

    EXPECT_EQ(data.name, "Wide");
    EXPECT_EQ(data.polars, (std::vector<std::shared_ptr<measurement::Polar>>{ p0, p5 }));
    EXPECT_EQ(data.transducers, (std::vector<std::shared_ptr<hardware::Transducer>>{ d0, d1, d2 }));
    EXPECT_EQ(data.transformers, (std::vector<std::shared_ptr<hardware::Transformer>>{ t1, t2 }));
    EXPECT_EQ(d0->getPolar(), p5);
    EXPECT_EQ(d1->getPolar(), p0);
    EXPECT_EQ(t2->getChildren<hardware::Transducer>(), (std::deque<std::shared_ptr<hardware::Transducer>>{ d0, d2 }));
    EXPECT_EQ(t1->getChildren<hardware::Transducer>(), (std::deque<std::shared_ptr<hardware::Transducer>>{ d1 }));
}

TEST(ElectroAcousticData, UnmatchedDriversStayListedButUnlinked)
{
    const auto p0 = polarWithIndex(0);
    const auto t0 = transformerWithIndex(0);
    // noPolar names polar 9 and noFeed names feed 9, and neither exists. Each is left with no
    // polar and no parent, so a driver is linked only when both of its indexes match.
    const auto noPolar = driver(0, 9, 0), noFeed = driver(1, 0, 9), linked = driver(2, 0, 0);
    const ElectroAcousticData data("S", { p0 }, { noPolar, noFeed, linked }, { t0 });
    ASSERT_EQ(data.transducers.size(), 3u);
    for (const auto& d : { noPolar, noFeed })
    {
        EXPECT_EQ(d->getPolar(), nullptr) << d->getName();
        EXPECT_EQ(d->getParent(), nullptr) << d->getName();
    }
    EXPECT_EQ(linked->getPolar(), p0);
    EXPECT_EQ(t0->getChildren<hardware::Transducer>().size(), 1u);
}

TEST(ElectroAcousticData, SharedIndexesLinkToTheOneSortedFirst)
{
    const auto a = transformerWithIndex(1, "A"), b = transformerWithIndex(1, "B");
    const auto d = driver(0, 4, 1), e = driver(1, 4, 1);
    // Two transformers and two polars share an index, and the drivers are passed as e, d so that
    // sorting must put d first.
    const ElectroAcousticData data("S", { polarWithIndex(4), polarWithIndex(4) }, { e, d }, { a, b });
    ASSERT_EQ(data.transformers.size(), 2u);
    ASSERT_EQ(data.polars.size(), 2u);
    // Both drivers go to whichever transformer sorted first, and the second transformer gets none;
    // both drivers also take polars[0].
    EXPECT_EQ(data.transformers[0]->getChildren<hardware::Transducer>(),
              (std::deque<std::shared_ptr<hardware::Transducer>>{ d, e }));
    EXPECT_TRUE(data.transformers[1]->getChildren<hardware::Transducer>().empty());
    EXPECT_EQ(d->getParent(), data.transformers[0].get());
    EXPECT_EQ(d->getPolar(), data.polars[0]);
    EXPECT_EQ(e->getPolar(), data.polars[0]);
}

class Presets_ : public ::testing::Test
{
protected:
    Presets_()
    {
        // Loudspeaker presets arrive out of index order, with a null, two defaults and one preset
        // with an empty type. Both data sets receive this same map, so they hold the same preset
        // objects.
        FilterMap map;
        map[FilterScope::Loudspeaker] = { preset(4, "NearFieldCorrection", "Short"), nullptr,
                                          preset(1, "NearFieldCorrection", "Long", true), preset(3, "", "Flat"),
                                          preset(2, "Tilt", "Down", true) };
        map[FilterScope::AmpChannel] = { preset(7, "LF", "Default", true) };
        one.setUniversalFilters(map);
        two.setUniversalFilters(map);
    }
    // Lists preset names in the order returned; each entry is dereferenced, so the list must hold
    // no null.
    static std::vector<std::string> names(const Presets& presets)
    {
        std::vector<std::string> out;
        for (const auto& p : presets)
            out.push_back(p->getPreset());
        return out;
    }
    ElectroAcousticData one{ "One", { polarWithIndex(0) }, { driver(0, 0, 0) }, { transformerWithIndex(0) } };
    ElectroAcousticData two{ "Two", { polarWithIndex(0) }, { driver(0, 0, 0) }, { transformerWithIndex(0) } };
};

TEST_F(Presets_, StoredWithoutNullsInIndexOrder)
{
    const auto& stored = one.universalFilters.at(FilterScope::Loudspeaker);
    ASSERT_EQ(stored.size(), 4u);
    // Indexes 1, 2, 3 and 4 give Long, Down, Flat and Short; the null is gone, leaving four of the
    // five entries.
    EXPECT_EQ(names(stored), (std::vector<std::string>{ "Long", "Down", "Flat", "Short" }));
}

TEST_F(Presets_, PresetByCategoryAndNameIgnoringCase)
{
    // Type and name are compared without regard to case but otherwise exactly, so a trailing space
    // matches nothing.
    EXPECT_EQ(names(one.getEQPreset(FilterScope::Loudspeaker, "nearfieldcorrection", "sHORT")),
              (std::vector<std::string>{ "Short" }));
    EXPECT_TRUE(one.getEQPreset(FilterScope::Loudspeaker, "NearFieldCorrection", "Short ").empty());
    EXPECT_EQ(names(one.getEQPreset(FilterScope::Loudspeaker, "", "flat")), (std::vector<std::string>{ "Flat" }))
        << "an empty type matches only presets without a category";
    // Short has a type, so an empty type does not find it; a scope missing from the map gives an
    // empty result.
    EXPECT_TRUE(one.getEQPreset(FilterScope::Loudspeaker, "", "Short").empty());
    EXPECT_TRUE(one.getEQPreset(FilterScope::Cluster, "NearFieldCorrection", "Short").empty());
}

TEST_F(Presets_, PresetsByCategoryAndDefaults)
{
    // Unlike getEQPreset, an empty type here means any type; the third argument keeps only
    // defaults, which leaves Long and Down.
    EXPECT_EQ(names(one.getEQPresets(FilterScope::Loudspeaker, "", false)),
              (std::vector<std::string>{ "Long", "Down", "Flat", "Short" }));
    EXPECT_EQ(names(one.getEQPresets(FilterScope::Loudspeaker, "", true)), (std::vector<std::string>{ "Long", "Down" }));
    EXPECT_EQ(names(one.getEQPresets(FilterScope::Loudspeaker, "NEARFIELDCORRECTION", false)),
              (std::vector<std::string>{ "Long", "Short" }));
    EXPECT_EQ(names(one.getEQPresets(FilterScope::AmpChannel, "", true)), (std::vector<std::string>{ "Default" }));
    EXPECT_TRUE(one.getEQPresets(FilterScope::System, "", false).empty());
}

TEST_F(Presets_, OnePresetObjectAcrossDataSets)
{
    const auto a = one.getEQPreset(FilterScope::Loudspeaker, "Tilt", "Down");
    const auto b = two.getEQPreset(FilterScope::Loudspeaker, "tilt", "down");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Both lookups return the same object, not equal copies, because both data sets were filled
    // from one map.
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(one.getEQPresets(FilterScope::AmpChannel, "LF", true)[0], two.getEQPresets(FilterScope::AmpChannel, "lf", true)[0]);
}

TEST_F(Presets_, ReplacingThePresetsDropsTheOldOnes)
{
    // The new map has only a Cluster entry, and afterwards Loudspeaker returns nothing, so the
    // whole map is replaced rather than merged.
    one.setUniversalFilters({ { FilterScope::Cluster, { preset(0, "Cardioid", "On") } } });
    EXPECT_TRUE(one.getEQPresets(FilterScope::Loudspeaker, "", false).empty());
    EXPECT_EQ(names(one.getEQPresets(FilterScope::Cluster, "", false)), (std::vector<std::string>{ "On" }));
}

} // namespace
} // namespace velmora::acoustics
