#pragma once

// A scene of the generated "auto-splay" set over a live connection: flown arrays of the auto-splay
// cabinet under their grid and rectangular audience decks, each made through the commands.

#include "CommandKeys.h"
#include "CommandSession.h"

#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

constexpr std::uint32_t sceneAccessory = 7, sceneLoudspeaker = 9, sceneOrientation = 16, sceneCluster = 31,
                        sceneSurface = 32, sceneSplayMode = 68;

inline const std::string autoSplayFolder = std::string(HWDB_FILES_DIR) + "/auto-splay";

// The target rows over the scenes' rake: the floor rises 5 m over 45 m, starting 5 m ahead of the
// arrays; listeners at 1.2 m.
inline data::PropertyTable autoSplayTargets()
{
    data::PropertyTable table;
    table.addHeader({ "LocX", "LocZ", "Level_dB" });
    for (const auto& [x, level] : std::vector<std::pair<double, double>>{ { 10.0, 98.0 }, { 25.0, 95.0 }, { 45.0, 92.0 } })
        table.addRow({ x, 1.2 + (x - 5.0) / 9.0, level });
    return table;
}

class AutoSplayScene
{
public:
    explicit AutoSplayScene(CommandSession& connection) : session(connection) {}

    // Names the set's folder and empties the model.
    void open()
    {
        ASSERT_EQ(session.call(factory, pathProperty, CommandId::Set,
                               [](Params& p) { p.add("HardwarePath", autoSplayFolder); })
                      .result,
                  1u);
        ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    }

    // A cluster at the location; 0 when it was refused.
    std::uint64_t cluster(data::Triplet location)
    {
        const Reply made = session.call(modelSubject, sceneCluster, CommandId::Add, [&](Params& p) {
            p.add("Vertex", location);
            p.add("ConfigurationName", std::string("Flown"));
        });
        EXPECT_EQ(made.result, 1u);
        return made.has("UID") ? made.value<std::uint64_t>("UID") : 0;
    }

    // A flown array of count cabinets under the grid, top first, on the cabinet's hard-pin splays.
    std::uint64_t array(std::size_t count, data::Triplet location)
    {
        const std::uint64_t uid = cluster(location);
        EXPECT_EQ(session.call(clusterSubject, sceneAccessory, CommandId::Add, [&](Params& p) {
                      p.add("UID", uid);
                      p.add("AccessoryName", std::string("Auto-Grid"));
                  }).result,
                  1u);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(session.call(clusterSubject, sceneLoudspeaker, CommandId::Add, [&](Params& p) {
                          p.add("UID", uid);
                          p.add("LoudspeakerName", std::string("Auto-LA"));
                      }).result,
                      1u);
        EXPECT_EQ(session.call(clusterSubject, sceneSplayMode, CommandId::Set, [&](Params& p) {
                      p.add("UID", uid);
                      p.add("SplayMode", std::string("HardPin"));
                  }).result,
                  1u);
        return uid;
    }

    bool turn(std::uint64_t uid, double yawDegrees)
    {
        return session.call(clusterSubject, sceneOrientation, CommandId::Set, [&](Params& p) {
                   p.add("UID", uid);
                   p.add("Orientation", data::Triplet{ 0.0, 0.0, yawDegrees });
               }).result == 1u;
    }

    // A surface from its corners at the origin, unturned; 0 when it was refused.
    std::uint64_t surface(const std::vector<data::Triplet>& corners, double audienceHeight)
    {
        const Reply made = session.call(modelSubject, sceneSurface, CommandId::Add, [&](Params& p) {
            p.add("Vertices", corners);
            p.add("Vertex", data::Triplet{ 0.0, 0.0, 0.0 });
            p.add("Orientation", data::Triplet{ 0.0, 0.0, 0.0 });
            p.add("AudienceHeight", audienceHeight);
        });
        EXPECT_EQ(made.result, 1u);
        return made.has("UID") ? made.value<std::uint64_t>("UID") : 0;
    }

    // A horizontal rectangle at height z.
    std::uint64_t deck(double x1, double x2, double y1, double y2, double z, double audienceHeight)
    {
        return surface({ { x1, y1, z }, { x2, y1, z }, { x2, y2, z }, { x1, y2, z } }, audienceHeight);
    }

    // A floor rising from z1 at x1 to z2 at x2.
    std::uint64_t rake(double x1, double x2, double y1, double y2, double z1, double z2, double audienceHeight)
    {
        return surface({ { x1, y1, z1 }, { x2, y1, z2 }, { x2, y2, z2 }, { x1, y2, z1 } }, audienceHeight);
    }

private:
    CommandSession& session;
};

} // namespace velmora::test
