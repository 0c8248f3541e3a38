#pragma once

// A model built over the wire for the tests of filters: the generated "cluster-commands" folder as
// the hardware path, an empty model, and one flown cluster holding one Rig-Box cabinet (amp
// channels "LF" and "HF").

#include "CommandSession.h"

#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velmora::test {

struct RigBoxScene
{
    std::uint64_t cluster = 0;
    std::uint64_t speaker = 0;
};

// Fails the test (ASSERT) when a step is refused; call through ASSERT_NO_FATAL_FAILURE.
inline void buildRigBoxScene(CommandSession& session, const std::string& hardwareFiles, RigBoxScene& out)
{
    constexpr std::uint32_t factory = 3, clusterSubject = 5, modelSubject = 7, simulation = 9;
    constexpr std::uint32_t path = 6, loudspeaker = 9, cluster = 31, reset = 62;
    const std::string folder = hardwareFiles + "/cluster-commands";
    ASSERT_EQ(session.call(factory, path, CommandId::Set, [&](Params& p) { p.add("HardwarePath", folder); }).result, 1u);
    ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    const Reply made = session.call(modelSubject, cluster, CommandId::Add, [](Params& p) {
        p.add("Vertex", data::Triplet{ 0.0, 0.0, 8.0 });
        p.add("ConfigurationName", std::string("Flown"));
    });
    ASSERT_EQ(made.result, 1u);
    out.cluster = made.value<std::uint64_t>("UID");
    const Reply box = session.call(clusterSubject, loudspeaker, CommandId::Add, [&](Params& p) {
        p.add("UID", out.cluster);
        p.add("LoudspeakerName", std::string("Rig-Box"));
    });
    ASSERT_EQ(box.result, 1u);
    out.speaker = box.value<std::uint64_t>("UID");
}

} // namespace velmora::test
