/*
 * Checks the readers for a component's Mechanical section and for its views against generated
 * archives listed in the "full-load" manifest, along with null and bad-entry cases. The mechanical
 * test feeds each child of Mechanical that is present to its reader on one component. It then
 * reads the results back through FileFields and compares them with the manifest. Where the
 * manifest leaves a value out, a default-built component supplies the expected value. expectVec,
 * expectPointMap and expectConnectionPoints hold the comparison rules, and the view tests call
 * readView for each View element and compare the component's view list in order.
 */
#include "core/zip/ZipFile.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "GeneratedFiles.h"

#include <string>

using namespace velmora;
using test_support::filesDir;
using test_support::mainXml;

namespace {

const juce::var& fullLoadManifest()
{
    // Parsed once on first use and shared by every test in the process.
    static const juce::var parsed = test_support::manifest("full-load");
    return parsed;
}

std::string str(const juce::var& v) { return v.toString().toStdString(); }

void expectVec(const math::Vector3T<double>& v, const juce::var& e, const std::string& where)
{
    EXPECT_DOUBLE_EQ(v.x, static_cast<double>(e[0])) << where;
    EXPECT_DOUBLE_EQ(v.y, static_cast<double>(e[1])) << where;
    EXPECT_DOUBLE_EQ(v.z, static_cast<double>(e[2])) << where;
}

void expectPointMap(const hardware::ForcePointMap& map, const juce::var& expect, const std::string& where)
{
    // The sizes must match first, so extra points in the map fail as well as missing ones.
    ASSERT_EQ(map.size(), static_cast<std::size_t>(expect.size())) << where;
    for (const auto& e : *expect.getArray())
    {
        const auto found = map.find(str(e[0]));
        ASSERT_NE(found, map.end()) << where << " " << str(e[0]);
        // Each entry is [name, value]. An array value is a bare location, while an object holds
        // location, wll and category; p is read only in the object case.
        const juce::var& p = e[1].isArray() ? juce::var() : e[1];
        if (e[1].isArray())
            expectVec(found->second.location, e[1], where);
        else
        {
            expectVec(found->second.location, p["location"], where);
            // wll is compared within 1e-9 rather than exactly.
            EXPECT_NEAR(found->second.wll, static_cast<double>(p["wll"]), 1e-9) << where;
            EXPECT_EQ(found->second.category, str(p["category"])) << where;
        }
    }
}

void expectConnectionPoints(const hardware::ConnectionPointMap& map, const juce::var& expect, const std::string& where)
{
    std::size_t total = 0;
    // The map groups points by side and then by name, so the count is summed over all sides before
    // it is compared with the flat list.
    for (const auto& [side, points] : map)
        total += points.size();
    ASSERT_EQ(total, static_cast<std::size_t>(expect.size())) << where;
    for (const auto& e : *expect.getArray())
    {
        // Each entry is [side as int, name, {location, wll}]. map.at throws std::out_of_range if
        // the side or name is missing, and gtest reports that as a failure of the test.
        const auto side = static_cast<mechanical::ConnectionPosition>(static_cast<int>(e[0]));
        ASSERT_EQ(map.count(side), 1u) << where;
        const auto& point = map.at(side).at(str(e[1]));
        expectVec(point.location, e[2]["location"], where);
        EXPECT_NEAR(point.wll, static_cast<double>(e[2]["wll"]), 1e-9) << where;
    }
}

TEST(MechanicalInfoReader, GeneratedComponentsReadAsTheManifestSays)
{
    for (const char* file : { "hwc-edges.bsf", "hwc-empty.bsf", "tip-four.bsf", "tip-empty.bsf" })
    {
        const std::string where = file;
        const auto root = mainXml("full-load/" + where);
        ASSERT_NE(root, nullptr) << where;
        auto* mechanical = hwc::firstChild(root.get(), "Mechanical");
        ASSERT_NE(mechanical, nullptr) << where;
        hardware::HardwareComponentImpl component;
        // A default-built component supplies the expected value wherever the manifest leaves a
        // field out.
        const hardware::HardwareComponentImpl fresh;
        {
            hardware::HardwareComponentImpl::FileFields fields(component);
            // Weight is preset to 77 so the test can tell whether HwcInfo wrote it: when the
            // manifest records no weight, it must still be 77.
            fields.weight = 77.0;
        }
        // Each section is read only if the file has it, so the emptier files run only some of the
        // readers, or none.
        if (auto* e = hwc::firstChild(mechanical, "HwcInfo"))
            HwcFileParser::readHwcInfo(e, &component);
        if (auto* e = hwc::firstChild(mechanical, "ConnectionPoints"))
            HwcFileParser::readConnectionPoints(e, &component);
        if (auto* e = hwc::firstChild(mechanical, "CornerPoints"))
            HwcFileParser::readCornerPoints(e, &component);
        if (auto* e = hwc::firstChild(mechanical, "PickPoints"))
            HwcFileParser::readPickPoints(e, &component);
        if (auto* e = hwc::firstChild(mechanical, "Feet"))
            HwcFileParser::readFeet(e, &component);

        const juce::var& expect = fullLoadManifest()["files"][file]["full_load"]["mechanical"];
        const juce::var& info = expect["hwc_info"];
        // FileFields is opened only after all readers have run, and it stays open for the rest of
        // the iteration.
        hardware::HardwareComponentImpl::FileFields fields(component);
        EXPECT_DOUBLE_EQ(fields.weight, info["weight"].isVoid() ? 77.0 : static_cast<double>(info["weight"])) << where;
        EXPECT_EQ(fields.canProvideLonePickPoint,
                  info["can_provide_lone_pick_point"].isVoid() ? fresh.getCanProvideLonePickPoint()
                                                               : static_cast<bool>(info["can_provide_lone_pick_point"]))
            << where;
        // With no default_pick_points recorded, the list must stay empty.
        if (info["default_pick_points"].isVoid())
            EXPECT_TRUE(fields.defaultPickpoints.empty()) << where;
        else
        {
            std::vector<std::string> names;
            for (const auto& n : *info["default_pick_points"].getArray())
                names.push_back(str(n));
            EXPECT_EQ(fields.defaultPickpoints, names) << where;
        }
        EXPECT_EQ(static_cast<int>(fields.forceCalcType), static_cast<int>(info["force_calc_type"])) << where;
        EXPECT_DOUBLE_EQ(fields.dualOptMaxInnerYaw, info["dual_opt_max_inner_yaw"].isVoid()
                                                         ? fresh.getDualOptMaxInnerYaw()
                                                         : static_cast<double>(info["dual_opt_max_inner_yaw"]))
            << where;

        const juce::var& flown = info["flown"];
        // Counts are recorded as integers, and angles are recorded in radians.
        EXPECT_EQ(fields.flownInfo.maxUnique, static_cast<juce::int64>(flown["maxUniqueCount"])) << where;
        EXPECT_EQ(fields.flownInfo.maxTotal, static_cast<juce::int64>(flown["maxTotalCount"])) << where;
        EXPECT_DOUBLE_EQ(fields.flownInfo.maxCoverage.getRadians(), static_cast<double>(flown["maxCoverage"])) << where;
        EXPECT_DOUBLE_EQ(fields.flownInfo.minPitchLimit.getRadians(), static_cast<double>(flown["minPitchLimit"])) << where;
        EXPECT_DOUBLE_EQ(fields.flownInfo.maxPitchLimit.getRadians(), static_cast<double>(flown["maxPitchLimit"])) << where;
        EXPECT_EQ(fields.flownInfo.maxSpeakerCountOverrides.size(),
                  static_cast<std::size_t>(flown["speakerCountOverrides"].size()))
            << where;
        // Each override is [first name, second name, count]. It is looked up by the pair of names,
        // and the count is compared as an unsigned 64-bit value.
        for (const auto& o : *flown["speakerCountOverrides"].getArray())
            EXPECT_EQ(fields.flownInfo.maxSpeakerCountOverrides.at({ str(o[0]), str(o[1]) }),
                      static_cast<std::uint64_t>(static_cast<juce::int64>(o[2])))
                << where;

        const juce::var& ground = info["groundstack"];
        const auto& g = fields.groundstackInfo;
        EXPECT_DOUBLE_EQ(g.maxTipAngleForward.getRadians(), static_cast<double>(ground["maxTipAngleForward"])) << where;
        EXPECT_DOUBLE_EQ(g.maxTipAngleBackward.getRadians(), static_cast<double>(ground["maxTipAngleBackward"])) << where;
        EXPECT_DOUBLE_EQ(g.maxTipAngleLeft.getRadians(), static_cast<double>(ground["maxTipAngleLeft"])) << where;
        EXPECT_DOUBLE_EQ(g.maxTipAngleRight.getRadians(), static_cast<double>(ground["maxTipAngleRight"])) << where;
        EXPECT_DOUBLE_EQ(g.groundstackPitchMin.getRadians(), static_cast<double>(ground["groundstackPitchMin"])) << where;
        EXPECT_DOUBLE_EQ(g.groundstackPitchMax.getRadians(), static_cast<double>(ground["groundstackPitchMax"])) << where;
        EXPECT_EQ(g.maxStack, static_cast<juce::int64>(ground["maxStack"])) << where;
        EXPECT_EQ(g.groundstackPitches.size(), static_cast<std::size_t>(ground["groundstackPitches"].size())) << where;
        // Each pitch entry is [name, radians], looked up by name.
        for (const auto& p : *ground["groundstackPitches"].getArray())
            EXPECT_DOUBLE_EQ(g.groundstackPitches.at(str(p[0])).getRadians(), static_cast<double>(p[1])) << where;

        if (!info["splay_options"].isVoid())
        {
            const auto maps = component.getSplayAngleOptions();
            // Splay options come as three maps, one for each mode index from 0 to 2, each mapping
            // a name to an angle in radians.
            for (int mode = 0; mode < 3; ++mode)
            {
                const juce::var& entries = info["splay_options"][mode];
                ASSERT_EQ(maps[mode].size(), static_cast<std::size_t>(entries.size())) << where << " mode " << mode;
                for (const auto& e : *entries.getArray())
                    EXPECT_DOUBLE_EQ(maps[mode].at(str(e[0])).getRadians(), static_cast<double>(e[1])) << where;
            }
        }
        if (expect.hasProperty("connection_points"))
        {
            // The full connection point map and the default one are each checked against their own
            // manifest list.
            expectConnectionPoints(fields.connectionPoints, expect["connection_points"], where + " full");
            expectConnectionPoints(fields.defaultConnectionPoints, expect["default_connection_points"],
                                   where + " default");
        }
        if (expect.hasProperty("corner_points"))
            expectPointMap(fields.cornerPoints, expect["corner_points"], where + " corners");
        if (expect.hasProperty("pick_points"))
            expectPointMap(fields.pickPoints, expect["pick_points"], where + " picks");
        if (expect.hasProperty("feet"))
        {
            const juce::var& feet = expect["feet"];
            // When the manifest records feet, both must be set, and each has a location and a
            // separate width field.
            ASSERT_TRUE(fields.frontFoot.has_value() && fields.rearFoot.has_value()) << where;
            expectVec(fields.frontFoot->location, feet["Front"]["location"], where);
            expectVec(fields.rearFoot->location, feet["Rear"]["location"], where);
            EXPECT_DOUBLE_EQ(fields.frontFootWidth, static_cast<double>(feet["Front"]["width"])) << where;
            EXPECT_DOUBLE_EQ(fields.rearFootWidth, static_cast<double>(feet["Rear"]["width"])) << where;
        }
    }
}

TEST(MechanicalInfoReader, NullComponentIsIgnored)
{
    juce::XmlElement info("HwcInfo");
    // A single empty HwcInfo element is passed to every reader; the test only requires each call
    // to return when the component is null.
    HwcFileParser::readHwcInfo(&info, nullptr);
    HwcFileParser::readConnectionPoints(&info, nullptr);
    HwcFileParser::readCornerPoints(&info, nullptr);
    HwcFileParser::readPickPoints(&info, nullptr);
    HwcFileParser::readFeet(&info, nullptr);
}

} // namespace

namespace {

TEST(ViewReader, GeneratedViewsAreReadAsTheManifestSays)
{
    for (const char* file : { "views.bsf", "views-no-prefix.bsf" })
    {
        const std::string where = file;
        const std::string path = filesDir + "/full-load/" + where;
        const auto root = mainXml("full-load/" + where);
        ASSERT_NE(root, nullptr) << where;
        auto* resources = hwc::firstChild(root.get(), "Resources");
        auto* views = hwc::firstChild(resources, "Views");
        ASSERT_NE(views, nullptr) << where;
        // A loudspeaker's prefix runs from the root, an accessory's from Resources.
        const bool speaker = where == "views.bsf";
        // The prefix is the built path from the chosen start down to Views. It is passed to
        // readView together with the archive path.
        const std::string prefix = buildPath(speaker ? root.get() : resources, views);
        hardware::HardwareComponentImpl component;
        // The views pointer from before reading is kept, to check that adding views replaces it.
        const auto before = component.getComponentViewsPtr();
        for (auto* view : hwc::childrenNamed(views, "View"))
            HwcFileParser::readView(view, &component, prefix, path);

        const juce::var& expect = fullLoadManifest()["files"][file]["full_load"]["views"];
        const auto got = component.getComponentViewsPtr();
        // A null views pointer counts as zero views.
        const std::size_t count = got == nullptr ? 0 : got->size();
        ASSERT_EQ(count, static_cast<std::size_t>(expect.size())) << where;
        for (int i = 0; i < expect.size(); ++i)
        {
            // Views are compared in file order, by their data text and by their side as an int.
            EXPECT_EQ((*got)[i].data, str(expect[i]["data"])) << where << " view " << i;
            EXPECT_EQ(static_cast<int>((*got)[i].pointOfView), static_cast<int>(expect[i]["sides"])) << where;
        }
        // Checked only when a vector existed before and views were added.
        if (before != nullptr && count > 0)
            EXPECT_NE(before, got) << "a new vector each time";
    }
}

TEST(ViewReader, AnEntryThatIsAbsentOrEmptyAddsNoView)
{
    const std::string path = filesDir + "/full-load/views.bsf";
    for (const char* name : { "missing.svg", "empty.svg" })
    {
        // A hand-built View whose Name is either absent from the archive or empty in it.
        juce::XmlElement view("View");
        view.createNewChildElement("Position")->addTextElement("front");
        view.createNewChildElement("Name")->addTextElement(name);
        hardware::HardwareComponentImpl component;
        HwcFileParser::readView(&view, &component, "res/views/", path);
        // Neither name adds a view, and the call with a null component must also return without
        // effect.
        EXPECT_FALSE(component.hasComponentViews()) << name;
        HwcFileParser::readView(&view, nullptr, "res/views/", path);
    }
}

} // namespace
