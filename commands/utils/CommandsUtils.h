#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "core/Node.h"
#include "core/math/Vector3T.h"
#include "engine/EngineFactory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

namespace commands {

// Static helpers of the commands: reading arguments and object UIDs from a request and resolving
// them through the engine. Holds no state; the engine operations lock their own containers.
class CommandsUtils
{
public:
    CommandsUtils() = delete;

    // The argument under key that the request must carry: BadRequest when the key is missing,
    // InvalidArgument when it holds another type (out is then left as it was).
    template <typename T>
    static ResultCodes getRequiredArgument(const data::Properties& request, const char* key, T& out);

    // Two arguments the request must both carry: BadRequest when either key is missing,
    // InvalidArgument when either holds another type. Presence of both is judged before the type
    // of either; the first is read before the second (and may be written when the second fails).
    template <typename First, typename Second>
    static ResultCodes getRequiredArguments(const data::Properties& request, const char* firstKey, First& first,
                                            const char* secondKey, Second& second);

    // The opening of most commands that act on the engine: getRequiredArgument, then the engine,
    // InternalError without one. Engine is ITAVO or the implementation a command needs; an engine
    // of another type counts as none.
    template <typename T, typename Engine>
    static ResultCodes getArgumentAndEngine(const data::Properties& request, const char* key, T& out,
                                            std::shared_ptr<Engine>& engine);

    // getRequiredArguments, then the engine as getArgumentAndEngine gives it.
    template <typename First, typename Second, typename Engine>
    static ResultCodes getArgumentsAndEngine(const data::Properties& request, const char* firstKey, First& first,
                                             const char* secondKey, Second& second, std::shared_ptr<Engine>& engine);

    // A "UID" and a "UIDs" that the request must both carry, then the engine: BadRequest when
    // either key is missing, InvalidArgument when either holds another type (presence of both is
    // judged before either type), InternalError without an engine.
    static ResultCodes getUidWithUidsAndEngine(const data::Properties& request, uint64_t& uid,
                                               std::vector<uint64_t>& uids, std::shared_ptr<ITAVO>& engine);

    // "UID" as a uint64 gives that one UID; otherwise "UIDs" as a vector of uint64 gives the list
    // (possibly empty); otherwise InvalidArgument. out is emptied first.
    static ResultCodes getUidsFromArguments(const data::Properties& request, std::vector<uint64_t>& out);

    // The triplet as a vector when all three of its values are doubles; nothing otherwise.
    static std::optional<math::Vector3T<double>> doublesOf(const data::Triplet& triplet);
    // The same, and only when all three are finite: a placement that a changing command takes
    // from a client must not be NaN or infinite.
    static std::optional<math::Vector3T<double>> finiteDoublesOf(const data::Triplet& triplet);

    // True only when "DryRun" holds the bool true.
    static bool isDryRun(const data::Properties& request);

    // Replaces each group UID by the group's members, one level deep: a member that is itself a
    // group stays as it is, so groups that contain each other cannot make this loop. Other UIDs
    // pass unchanged; duplicates are kept. Empty without an engine.
    static std::vector<uint64_t> flattenGroupUids(std::vector<uint64_t> uids);

    // Resolves the UIDs, groups expanded, to the model objects of type T (dynamic type), in order;
    // UIDs of anything else are skipped. NotFound when nothing resolved (out is then empty),
    // InternalError without an engine (out untouched).
    template <typename T>
    static ResultCodes flattenUidsToClusterObjects(std::vector<uint64_t> uids, std::vector<std::shared_ptr<T>>& out);

    // The model object with this UID when it is a T; NotFound otherwise, InternalError without an
    // engine. out is reset first. Only the model tree (clusters, amp racks and their components)
    // is searched.
    template <typename T>
    static ResultCodes getObject(uint64_t uid, std::shared_ptr<T>& out);
};

template <typename T>
ResultCodes CommandsUtils::getRequiredArgument(const data::Properties& request, const char* key, T& out)
{
    if (!request.contains({ key }))
        return ResultCodes::BadRequest;
    if (!request.getValue(key, out))
        return ResultCodes::InvalidArgument;
    return ResultCodes::Ok;
}

template <typename First, typename Second>
ResultCodes CommandsUtils::getRequiredArguments(const data::Properties& request, const char* firstKey, First& first,
                                                const char* secondKey, Second& second)
{
    if (!request.contains({ firstKey }) || !request.contains({ secondKey }))
        return ResultCodes::BadRequest;
    if (!request.getValue(firstKey, first) || !request.getValue(secondKey, second))
        return ResultCodes::InvalidArgument;
    return ResultCodes::Ok;
}

template <typename T, typename Engine>
ResultCodes CommandsUtils::getArgumentAndEngine(const data::Properties& request, const char* key, T& out,
                                                std::shared_ptr<Engine>& engine)
{
    if (const ResultCodes read = getRequiredArgument(request, key, out); read != ResultCodes::Ok)
        return read;
    engine = std::dynamic_pointer_cast<Engine>(EngineFactory::GetEngine());
    return engine ? ResultCodes::Ok : ResultCodes::InternalError;
}

template <typename First, typename Second, typename Engine>
ResultCodes CommandsUtils::getArgumentsAndEngine(const data::Properties& request, const char* firstKey, First& first,
                                                 const char* secondKey, Second& second,
                                                 std::shared_ptr<Engine>& engine)
{
    if (const ResultCodes read = getRequiredArguments(request, firstKey, first, secondKey, second);
        read != ResultCodes::Ok)
        return read;
    engine = std::dynamic_pointer_cast<Engine>(EngineFactory::GetEngine());
    return engine ? ResultCodes::Ok : ResultCodes::InternalError;
}

template <typename T>
ResultCodes CommandsUtils::flattenUidsToClusterObjects(std::vector<uint64_t> uids, std::vector<std::shared_ptr<T>>& out)
{
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    out.clear();
    for (const uint64_t uid : flattenGroupUids(std::move(uids)))
        if (auto object = std::dynamic_pointer_cast<T>(engine->GetNodeFromClusters(uid)))
            out.push_back(std::move(object));
    return out.empty() ? ResultCodes::NotFound : ResultCodes::Ok;
}

template <typename T>
ResultCodes CommandsUtils::getObject(uint64_t uid, std::shared_ptr<T>& out)
{
    out.reset();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    out = std::dynamic_pointer_cast<T>(engine->GetNodeFromClusters(uid));
    return out ? ResultCodes::Ok : ResultCodes::NotFound;
}

} // namespace commands
} // namespace velmora
