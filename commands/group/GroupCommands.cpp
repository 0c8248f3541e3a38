#include "commands/group/GroupCommands.h"

#include "api/data/Properties.h"
#include "engine/EngineFactory.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::commands::group {

GroupCommands::~GroupCommands() = default;

ResultCodes GroupCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    std::vector<uint64_t> members = engine->GetGroupList(uid);
    std::sort(members.begin(), members.end());
    response.add("UIDs", std::move(members));
    return ResultCodes::Ok;
}

ResultCodes GroupCommands::executeAdd(const data::Properties& request, data::Properties&)
{
    return change(request, Change::Add);
}

ResultCodes GroupCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    return change(request, Change::Remove);
}

ResultCodes GroupCommands::change(const data::Properties& request, Change change)
{
    std::lock_guard<const Lock> guard(lock);
    if (!request.contains({ "UID" }) || !request.contains({ "UIDs" }))
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    std::vector<uint64_t> members;
    if (!request.getValue("UID", uid) || !request.getValue("UIDs", members))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    if (change == Change::Add)
        engine->AddToGroup(uid, std::move(members));
    else
        engine->RemoveFromGroup(uid, std::move(members));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::group
