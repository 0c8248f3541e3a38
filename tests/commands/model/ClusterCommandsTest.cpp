/*
 * Tests the cluster model commands through an EngineTest engine. Add reads Vertex and
 * ConfigurationName, plus the optional IsPointSource and AssemblyConfig, places a new cluster and
 * answers its UID; GetList reports cluster UIDs under UIDs; Remove deletes one cluster by UID. The
 * Clusters fixture wraps Add and GetList and keeps the last new UID in `added`, so addedCluster
 * can fetch the engine's cluster for inspection. A parameterised suite sends requests that fail at
 * successive checks, pinning the order of Add's validation. Amp racks created on the engine show
 * that the cluster commands ignore other node kinds.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "commands/model/ClusterCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::test {
namespace {

using commands::model::ClusterCommands;
using loudspeaker::ClusterAssembly;
using Uids = std::vector<uint64_t>;

// A vertex for the cases where the position does not matter.
const data::Triplet origin{ 0.0, 0.0, 0.0 };

// Builds a request filler that puts any variant under both Add keys, so cases can send values of
// the wrong type as well as valid ones.
std::function<void(data::Properties&)> addRequest(PropertyVariant vertex, PropertyVariant configuration)
{
    return [vertex, configuration](data::Properties& p) {
        p.add("Vertex", vertex);
        p.add("ConfigurationName", configuration);
    };
}

class Clusters : public EngineTest
{
protected:
    // The code of Add; the new UID (0 when the reply has none) in `added`.
    ResultCodes add(const std::function<void(data::Properties&)>& fill)
    {
        data::Properties request;
        fill(request);
        data::Properties response;
        // Seeded so that the check below shows Add clears the reply before answering.
        response.add("Stale", true);
        const ResultCodes result = command.executeAdd(request, response);
        EXPECT_FALSE(response.contains({ "Stale" })) << "Add empties the reply";
        // Cleared before each call, so a UID from an earlier Add is never read as this one's.
        added = 0;
        response.getValue("UID", added);
        return result;
    }

    Uids list()
    {
        data::Properties request;
        data::Properties response;
        EXPECT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
        Uids uids;
        EXPECT_TRUE(response.getValue("UIDs", uids));
        return uids;
    }

    // Looks up the last added UID in the engine; a zero UID already fails the check here.
    std::shared_ptr<model::LoudspeakerCluster> addedCluster()
    {
        EXPECT_NE(added, 0u);
        return engine->GetCluster(added);
    }

    ClusterCommands command;
    uint64_t added = 0;
};

// Each case fails at one check while the checks after it would fail too, so the codes show the
// order in which they are made.
class ClusterAddChecks : public Clusters, public testing::WithParamInterface<RequestCase>
{
};

TEST_P(ClusterAddChecks, FailsAtItsCheckAndAddsNothing)
{
    // Beyond the code, a failing Add must answer no UID and leave no cluster behind.
    EXPECT_EQ(add(GetParam().fill), GetParam().expected);
    EXPECT_EQ(added, 0u) << "a failing Add answers no UID";
    EXPECT_EQ(list(), Uids{});
}

// A triplet whose middle component is an int32 instead of a double, used to reach the check on
// component types.
const data::Triplet integerVertex{ 1.0, int32_t(2), 3.0 };

// Read top to bottom, the codes fix the order of the checks. Both keys must be present
// (BadRequest) before their types are checked. A Vertex that is not a triplet, or a name that is
// not a string, gives InvalidArgument before the components are looked at. An int32 or float
// component gives InternalError even when the name would be refused. A NaN or infinite component,
// or a name that differs in case, carries a blank, is empty or is unknown, gives InvalidArgument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClusterAddChecks,
    testing::Values(
        RequestCase{ "nothing", [](data::Properties&) {}, ResultCodes::BadRequest },
        RequestCase{ "Vertex missing, name of another type",
                     [](data::Properties& p) { p.add("ConfigurationName", int32_t(1)); }, ResultCodes::BadRequest },
        RequestCase{ "name missing, Vertex of another type", [](data::Properties& p) { p.add("Vertex", 1.0); },
                     ResultCodes::BadRequest },
        RequestCase{ "Vertex not a triplet, name refused",
                     addRequest(std::vector<double>{ 1, 2, 3 }, std::string("flown")), ResultCodes::InvalidArgument },
        RequestCase{ "name not a string, integer component", addRequest(integerVertex, int64_t(0)),
                     ResultCodes::InvalidArgument },
        RequestCase{ "integer component, name refused", addRequest(integerVertex, std::string("flown")),
                     ResultCodes::InternalError },
        RequestCase{ "float component", addRequest(data::Triplet{ 1.0f, 2.0, 3.0 }, std::string("Flown")),
                     ResultCodes::InternalError },
        RequestCase{ "NaN component", addRequest(data::Triplet{ 1.0, std::nan(""), 3.0 }, std::string("Flown")),
                     ResultCodes::InvalidArgument },
        RequestCase{ "infinite component",
                     addRequest(data::Triplet{ 1.0, 2.0, -std::numeric_limits<double>::infinity() }, std::string("Flown")),
                     ResultCodes::InvalidArgument },
        RequestCase{ "lower case name", addRequest(origin, std::string("flown")), ResultCodes::InvalidArgument },
        RequestCase{ "name with a trailing blank", addRequest(origin, std::string("Flown ")),
                     ResultCodes::InvalidArgument },
        RequestCase{ "empty name", addRequest(origin, std::string()), ResultCodes::InvalidArgument },
        RequestCase{ "unknown name", addRequest(origin, std::string("Hung")), ResultCodes::InvalidArgument }),
    caseName);

TEST_F(Clusters, Add_PlacesANewClusterAndListsIt)
{
    struct Case
    {
        const char* configuration;
        data::Triplet vertex;
    };
    // Each accepted name with a vertex, including negative and fractional components; the stored
    // location must equal the components exactly.
    const std::vector<Case> cases{
        { "Flown", { 1.0, 2.0, 3.0 } },
        { "Ground", { -4.5, 0.0, 0.25 } },
        { "Default", { 0.0, 0.0, 0.0 } },
    };
    Uids expected;
    for (const Case& c : cases)
    {
        ASSERT_EQ(add(addRequest(c.vertex, std::string(c.configuration))), ResultCodes::Ok) << c.configuration;
        const auto cluster = addedCluster();
        ASSERT_TRUE(cluster) << c.configuration;
        EXPECT_EQ(cluster->getConfigurationName(), c.configuration);
        const math::Vector3T<double> location = cluster->getLocation();
        EXPECT_EQ(location.x, std::get<double>(c.vertex.x)) << c.configuration;
        EXPECT_EQ(location.y, std::get<double>(c.vertex.y)) << c.configuration;
        EXPECT_EQ(location.z, std::get<double>(c.vertex.z)) << c.configuration;
        // Without optional keys, a new cluster is a Row assembly and not a point source.
        EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Row) << c.configuration;
        EXPECT_FALSE(cluster->getIsPointSource()) << c.configuration;
        expected.push_back(added);
    }
    EXPECT_EQ(list(), expected) << "in the order they were added";
    // Clusters are not amp racks, so the engine's rack list stays empty.
    EXPECT_EQ(engine->GetAmpRackList(), Uids{});
}

TEST_F(Clusters, Add_OptionalKeysOfAnotherTypeAreIgnored)
{
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> extra;
        bool pointSource;
        ClusterAssembly assembly;
    };
    // IsPointSource counts only as a bool, and AssemblyConfig only as a string naming row or
    // column in any case. Any other type or word is ignored, the defaults (Row, no point source)
    // stay, and Add still succeeds.
    const std::vector<Case> cases{
        { "point source", [](data::Properties& p) { p.add("IsPointSource", true); }, true, ClusterAssembly::Row },
        { "point source off", [](data::Properties& p) { p.add("IsPointSource", false); }, false, ClusterAssembly::Row },
        { "point source as int32", [](data::Properties& p) { p.add("IsPointSource", int32_t(1)); }, false,
          ClusterAssembly::Row },
        { "COLUMN", [](data::Properties& p) { p.add("AssemblyConfig", std::string("COLUMN")); }, false,
          ClusterAssembly::Column },
        { "Row", [](data::Properties& p) { p.add("AssemblyConfig", std::string("Row")); }, false, ClusterAssembly::Row },
        { "unknown word", [](data::Properties& p) { p.add("AssemblyConfig", std::string("columns")); }, false,
          ClusterAssembly::Row },
        { "empty word", [](data::Properties& p) { p.add("AssemblyConfig", std::string()); }, false,
          ClusterAssembly::Row },
        { "assembly as int32", [](data::Properties& p) { p.add("AssemblyConfig", int32_t(2)); }, false,
          ClusterAssembly::Row },
        { "both", [](data::Properties& p) {
              p.add("IsPointSource", true);
              p.add("AssemblyConfig", std::string("column"));
          },
          true, ClusterAssembly::Column },
    };
    for (const Case& c : cases)
    {
        // Every case starts from a valid Flown request at the origin and then adds its extra keys.
        const ResultCodes result = add([&c](data::Properties& p) {
            addRequest(origin, std::string("Flown"))(p);
            c.extra(p);
        });
        ASSERT_EQ(result, ResultCodes::Ok) << c.name;
        const auto cluster = addedCluster();
        ASSERT_TRUE(cluster) << c.name;
        EXPECT_EQ(cluster->getIsPointSource(), c.pointSource) << c.name;
        EXPECT_EQ(cluster->getActiveAssembly(), c.assembly) << c.name;
        EXPECT_EQ(cluster->getConfigurationName(), "Flown") << c.name;
    }
}

TEST_F(Clusters, Remove_ChecksInOrderAndRemovesOnlyClusters)
{
    ASSERT_EQ(add(addRequest(origin, std::string("Default"))), ResultCodes::Ok);
    const uint64_t cluster = added;
    const uint64_t rack = engine->CreateAmpRack();
    ASSERT_NE(rack, 0u);

    // Run in order against one engine. A missing UID, or one sent under UIDs, gives BadRequest; an
    // int64 UID gives InvalidArgument; 0, the rack's UID and the already removed cluster give
    // NotFound.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "UIDs instead", [cluster](data::Properties& p) { p.add("UIDs", Uids{ cluster }); }, ResultCodes::BadRequest },
        { "int64", [cluster](data::Properties& p) { p.add("UID", int64_t(cluster)); }, ResultCodes::InvalidArgument },
        { "unknown", [](data::Properties& p) { p.add("UID", uint64_t(0)); }, ResultCodes::NotFound },
        { "amp rack", [rack](data::Properties& p) { p.add("UID", rack); }, ResultCodes::NotFound },
        { "cluster", [cluster](data::Properties& p) { p.add("UID", cluster); }, ResultCodes::Ok },
        { "cluster again", [cluster](data::Properties& p) { p.add("UID", cluster); }, ResultCodes::NotFound },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        c.fill(request);
        data::Properties response;
        // Unlike Add, Remove must leave this key in place whatever its outcome.
        response.add("Kept", true);
        EXPECT_EQ(command.executeRemove(request, response), c.expected) << c.name;
        EXPECT_TRUE(response.contains({ "Kept" })) << c.name << ": Remove leaves the reply as it came";
    }
    EXPECT_EQ(list(), Uids{});
    EXPECT_EQ(engine->GetAmpRackList(), Uids{ rack }) << "the rack is not touched";
}

TEST_F(Clusters, GetList_EmptiesTheReplyAndListsNoAmpRack)
{
    ASSERT_NE(engine->CreateAmpRack(), 0u);
    data::Properties request;
    data::Properties response;
    // A stale value of another type, together with the non-empty starting list below, shows that
    // the list is written afresh even with a rack present.
    response.add("UIDs", std::vector<std::string>{ "stale" });
    ASSERT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
    Uids uids{ 1 };
    EXPECT_TRUE(response.getValue("UIDs", uids));
    EXPECT_EQ(uids, Uids{});
}

TEST_F(Clusters, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    // All four verbs answer NotImplemented to an empty request.
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeSet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMin(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMax(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
