#include "commands/utils/CommandsUtils.h"

#include "api/data/Properties.h"

namespace velmora::commands {

ResultCodes CommandsUtils::getUidsFromArguments(const data::Properties& request, std::vector<uint64_t>& out)
{
    out.clear();
    uint64_t uid = 0;
    if (request.getValue("UID", uid))
    {
        out.push_back(uid);
        return ResultCodes::Ok;
    }
    if (request.getValue("UIDs", out))
        return ResultCodes::Ok;
    return ResultCodes::InvalidArgument;
}

ResultCodes CommandsUtils::getUidWithUidsAndEngine(const data::Properties& request, uint64_t& uid,
                                                   std::vector<uint64_t>& uids, std::shared_ptr<ITAVO>& engine)
{
    if (!request.contains({ "UID" }) || !request.contains({ "UIDs" }))
        return ResultCodes::BadRequest;
    if (!request.getValue("UID", uid) || !request.getValue("UIDs", uids))
        return ResultCodes::InvalidArgument;
    engine = EngineFactory::GetEngine();
    return engine ? ResultCodes::Ok : ResultCodes::InternalError;
}

bool CommandsUtils::isDryRun(const data::Properties& request)
{
    bool dryRun = false;
    return request.getValue("DryRun", dryRun) && dryRun;
}

std::vector<uint64_t> CommandsUtils::flattenGroupUids(std::vector<uint64_t> uids)
{
    std::vector<uint64_t> result;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return result;
    for (const uint64_t uid : uids)
    {
        if (engine->HasGroup(uid))
        {
            const std::vector<uint64_t> members = engine->GetGroupList(uid);
            result.insert(result.end(), members.begin(), members.end());
        }
        else
        {
            result.push_back(uid);
        }
    }
    return result;
}

} // namespace velmora::commands
