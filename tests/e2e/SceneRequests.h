/*
 * Wraps a CommandSession with helpers that build a scene over the wire and read results back. Each
 * method sends one or more session.call requests on a subject and property pair from wire, checks
 * for result 1 with gtest EXPECT or ASSERT, and returns either the result code or the UID the
 * server assigned. Composite helpers chain calls: addCluster adds a cluster and then one request
 * per loudspeaker, addMeasurement builds a group through addGroup and attaches it, and bandLevels
 * goes through getData and measurementsOf. calculate both starts the run and polls until no row
 * reports CalcRunning, so data queries made after it see finished results.
 */
#pragma once

// Requests that build a model over the wire for the result tests: clusters, field-point sets,
// groups, measurements and their members, a calculation and the data query itself.

#include "CommandSession.h"

#include "api/data/PropertyData.h"
#include "api/data/PropertyDataSet.h"
#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

using Uids = std::vector<std::uint64_t>;

using Levels = std::vector<std::vector<double>>; // [band][point], dB SPL

namespace wire {
// Subject numbers, the first argument of session.call. The same number can appear in both roles:
// environment and airLoss are both 2, one as a subject and one as a property.
constexpr std::uint32_t environment = 2, factory = 3, clusterSubject = 5, model = 7, simulation = 9,
                        measurementSubject = 10, groupSubject = 11;
// Property numbers, the second argument of session.call, each paired with one of the subjects
// above.
constexpr std::uint32_t airLoss = 2, hardwarePath = 6, clusterLoudspeaker = 9, cluster = 31, calculate = 34,
                        fieldpoints = 36, stimulus = 40, data = 41, measurement = 42, group = 43, members = 44,
                        reset = 62;
// The DataType that bandLevels asks getData for.
constexpr std::int64_t splBand = 0x80;
} // namespace wire

class SceneRequests
{
public:
    // Holds the session by reference only, so the caller must keep it alive for as long as this
    // object is used.
    explicit SceneRequests(CommandSession& commands) : session(commands) {}

    // Clears the simulation model through the reset property with the Remove verb. It returns the
    // raw code so the caller decides how to check it.
    std::uint32_t reset() { return session.call(wire::simulation, wire::reset, CommandId::Remove).result; }

    // Points the hardware database at a folder of component files.
    std::uint32_t useHardware(const std::string& folder)
    {
        // A Set on the factory subject; the result code is returned without being checked here.
        return session.call(wire::factory, wire::hardwarePath, CommandId::Set, [&](Params& p) {
            p.add("HardwarePath", folder);
        }).result;
    }

    std::uint32_t setAirLoss(bool on)
    {
        return session.call(wire::environment, wire::airLoss, CommandId::Set, [&](Params& p) { p.add("AirLoss", on); })
            .result;
    }

    // A flown cluster at the vertex holding count boxes of the named loudspeaker.
    std::uint64_t addCluster(const std::string& loudspeaker = {}, int count = 0, data::Triplet at = { 0.0, 0.0, 8.0 })
    {
        // The cluster is always added with the Flown configuration at the given vertex. Its
        // loudspeakers follow as separate requests on the cluster subject, each naming this
        // cluster's UID.
        const Reply reply = session.call(wire::model, wire::cluster, CommandId::Add, [&](Params& p) {
            p.add("Vertex", at);
            p.add("ConfigurationName", std::string("Flown"));
        });
        EXPECT_EQ(reply.result, 1u) << "cluster add";
        // Read even when the add failed, because EXPECT only records a failure and does not leave
        // the method.
        const auto uid = reply.value<std::uint64_t>("UID");
        // One request per box: count 3 makes three adds with indices 0, 1 and 2 in the failure
        // messages. The default count of 0 leaves the cluster empty.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(session.call(wire::clusterSubject, wire::clusterLoudspeaker, CommandId::Add, [&](Params& p) {
                          p.add("UID", uid);
                          p.add("LoudspeakerName", loudspeaker);
                      }).result,
                      1u)
                << loudspeaker << " " << i;
        return uid;
    }

    std::uint64_t addPoints(const std::vector<data::Triplet>& vertices)
    {
        const Reply reply = session.call(wire::simulation, wire::fieldpoints, CommandId::Add,
                                         [&](Params& p) { p.add("Vertices", vertices); });
        EXPECT_EQ(reply.result, 1u) << "field points add";
        return reply.value<std::uint64_t>("UID");
    }

    // A field-point set of points along x at ear height.
    std::uint64_t addPoints(std::size_t count, double firstX = 5.0)
    {
        // Example: count 3 with firstX 5 gives (5,0,1.2), (6,0,1.2) and (7,0,1.2), one metre
        // apart.
        std::vector<data::Triplet> vertices;
        for (std::size_t i = 0; i < count; ++i)
            vertices.emplace_back(firstX + static_cast<double>(i), 0.0, 1.2);
        return addPoints(vertices);
    }

    std::uint64_t addGroup(const Uids& contents)
    {
        // The group is created empty; its contents go in with a second request on the group
        // subject.
        const Reply reply = session.call(wire::simulation, wire::group, CommandId::Add);
        EXPECT_EQ(reply.result, 1u) << "group add";
        const auto uid = reply.value<std::uint64_t>("UID");
        EXPECT_EQ(session.call(wire::groupSubject, wire::members, CommandId::Add, [&](Params& p) {
                      p.add("UID", uid);
                      p.add("UIDs", contents);
                  }).result,
                  1u)
            << "group members";
        return uid;
    }

    // A measurement of the type over one group of the members (none: no group).
    std::uint64_t addMeasurement(std::int64_t type, const Uids& members = {})
    {
        // MeasType selects the kind of measurement. No members travel with the add itself.
        const Reply reply =
            session.call(wire::simulation, wire::measurement, CommandId::Add, [&](Params& p) { p.add("MeasType", type); });
        EXPECT_EQ(reply.result, 1u) << "measurement add";
        const auto uid = reply.value<std::uint64_t>("UID");
        if (!members.empty())
        {
            // Members reach a measurement only through a group: a new group is made from them, and
            // that single group UID is attached.
            const Uids groups{ addGroup(members) };
            EXPECT_EQ(session.call(wire::measurementSubject, wire::members, CommandId::Add, [&](Params& p) {
                          p.add("UID", uid);
                          p.add("UIDs", groups);
                      }).result,
                      1u)
                << "measurement members";
        }
        return uid;
    }

    // Starts the measurements and waits (up to 10 s) until none of them runs.
    void calculate(const Uids& measurements)
    {
        // One row per measurement, each with Calculate set to true, so all of them start from one
        // request.
        data::PropertyTable rows;
        rows.addHeader({ "UID", "Calculate" });
        for (const std::uint64_t uid : measurements)
            rows.addRow({ uid, true });
        ASSERT_EQ(session.call(wire::simulation, wire::calculate, CommandId::Set, [&](Params& p) { p.add("Calculate", rows); })
                      .result,
                  1u);
        // Generous: a sanitizer build on a loaded machine may take tens of seconds; the loop
        // leaves as soon as the calculation has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        // Polls every 5 ms. Each pass asks for the state of all the measurements and returns as
        // soon as no row has CalcRunning set.
        while (std::chrono::steady_clock::now() < deadline)
        {
            const Reply state = session.call(wire::simulation, wire::calculate, CommandId::Get,
                                             [&](Params& p) { p.add("UIDs", measurements); });
            ASSERT_EQ(state.result, 1u);
            const auto table = state.value<data::PropertyTable>("Calculate");
            bool running = false;
            for (std::size_t row = 0; row < table.getRowCount(); ++row)
            {
                // Reset for each row so that one row's value cannot carry over into the next.
                bool busy = false;
                table.getCell(row, "CalcRunning", busy);
                running = running || busy;
            }
            if (!running)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Reached only when the deadline passes while some measurement still runs.
        FAIL() << "calculation did not end";
    }

    // Raw data query on the measurement subject; fill supplies every parameter.
    Reply getData(const std::function<void(Params&)>& fill)
    {
        return session.call(wire::measurementSubject, wire::data, CommandId::Get, fill);
    }
    Reply getData(const Uids& measurements, std::int64_t dataType, const std::function<void(Params&)>& more = {})
    {
        // UIDs and DataType always go first, and more can append further parameters such as Sum or
        // BandwidthString.
        return getData([&](Params& p) {
            p.add("UIDs", measurements);
            p.add("DataType", dataType);
            if (more)
                more(p);
        });
    }
    // Like getData, but for a single measurement (UID rather than UIDs) and with the verb chosen
    // by the caller.
    Reply getExtreme(CommandId verb, std::uint64_t measurement, std::int64_t dataType,
                     const std::function<void(Params&)>& more = {})
    {
        return session.call(wire::measurementSubject, wire::data, verb, [&](Params& p) {
            p.add("UID", measurement);
            p.add("DataType", dataType);
            if (more)
                more(p);
        });
    }

    // The third-octave band levels of a calculated level measurement.
    Levels bandLevels(std::uint64_t measurement);

    // Public, so tests can make other calls on the same session alongside these helpers.
    CommandSession& session;
};

// The "Measurements" of a data reply; empty when the reply has none.
inline data::PropertyData measurementsOf(const Reply& reply)
{
    // Stays default-constructed when the reply lacks the key, so callers get empty dataSets
    // instead of a failed read.
    data::PropertyData out;
    if (reply.has("Measurements"))
        out = reply.value<data::PropertyData>("Measurements");
    return out;
}

inline Levels SceneRequests::bandLevels(std::uint64_t measurement)
{
    // Asks for per-point levels that are not summed, in third-octave bands.
    const Reply reply = getData({ measurement }, wire::splBand, [](Params& p) {
        p.add("Sum", false);
        p.add("BandwidthString", std::string("1/3 Octave"));
    });
    EXPECT_EQ(reply.result, 1u);
    Levels out;
    const auto sets = measurementsOf(reply).dataSets;
    // Only a reply with exactly one data set is used; zero or several sets leave the result empty.
    // Each datum's data becomes one band row.
    if (sets.size() == 1)
        for (const auto& datum : sets[0].datums)
            out.push_back(datum.data);
    return out;
}

} // namespace velmora::test
