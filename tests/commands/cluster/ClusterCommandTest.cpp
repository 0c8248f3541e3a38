/*
 * Shared pieces of the cluster command tests. run maps a Verb to the command's execute method, and
 * checkName makes gtest-safe case names. The Fill builders write request keys. ClusterModel::SetUp
 * builds three clusters and a group, then stores their UIDs in ids; a Fill reads ids only when it
 * runs.
 */
#include "ClusterCommandTest.h"

#include "cluster/model/LoudspeakerClusterImpl.h"

namespace velmora::test {

ResultCodes run(Command& command, Verb verb, const data::Properties& request, data::Properties& response)
{
    switch (verb)
    {
    case Verb::Get: return command.executeGet(request, response);
    case Verb::GetList: return command.executeGetList(request, response);
    case Verb::GetMin: return command.executeGetMin(request, response);
    case Verb::GetMax: return command.executeGetMax(request, response);
    case Verb::Set: return command.executeSet(request, response);
    case Verb::Add: return command.executeAdd(request, response);
    case Verb::Remove: return command.executeRemove(request, response);
    }
    // Reached only for a Verb value outside the enumerators, such as one cast from an integer.
    return ResultCodes::InternalError;
}

std::ostream& operator<<(std::ostream& os, const CheckCase& c)
{
    return os << c.name;
}

std::string checkName(const ::testing::TestParamInfo<CheckCase>& info)
{
    std::string name;
    for (const char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

Fill withId(const char* key, uint64_t Ids::*id)
{
    return [key, id](data::Properties& p, const Ids& ids) { p.add(key, ids.*id); };
}

Fill all(std::initializer_list<Fill> fills)
{
    // Copied into a vector because an initializer_list's array ends with the call; the fills then
    // run in the given order.
    std::vector<Fill> list(fills);
    return [list](data::Properties& p, const Ids& ids) {
        for (const auto& fill : list)
            fill(p, ids);
    };
}

void ClusterModel::SetUp()
{
    EngineTest::SetUp();
    using namespace velmora::testing;
    cluster = newCluster("Default");
    ASSERT_TRUE(addAll(*cluster, { lineArray() }));
    flown = newCluster("Flown");
    ASSERT_TRUE(addAll(*flown, { topGrid(), lineArray(), lineArray() }));
    ground = newCluster("Ground");
    ASSERT_TRUE(addAll(*ground, { wedge(), lineArray() }));
    for (const auto& c : { cluster, flown, ground })
        engine->AddCluster(c);
    ids.cluster = cluster->Node::getUid();
    ids.component = cluster->getChildrenIds<Node>().at(0);
    ids.flown = flown->Node::getUid();
    ids.ground = ground->Node::getUid();
    ids.group = engine->CreateGroup();
    engine->AddToGroup(ids.group, { ids.cluster });
    // Expected to name no node in the model, which every NotFound case built on unknownUid relies
    // on.
    ids.unknown = ids.group + 1000000;
}

} // namespace velmora::test
