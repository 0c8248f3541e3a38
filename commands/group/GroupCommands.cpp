/*
 * Handles group requests. GetList reads "UID" and the engine through CommandsUtils, sorts the
 * engine's member list and answers it as "UIDs". Add and Remove share change(), which reads the
 * group UID and its member UIDs and passes them on to the engine. Each handler holds the command's
 * lock for the whole request.
 */
#include "commands/group/GroupCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::commands::group {

GroupCommands::~GroupCommands() = default;

ResultCodes GroupCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine);
    if (read != ResultCodes::Ok)
        return read;
    std::vector<uint64_t> members = engine->GetGroupList(uid);
    // Sorted so the reply is ascending whatever order the engine returns; for example {9, 3, 7}
    // goes out as {3, 7, 9}.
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
    uint64_t uid = 0;
    std::vector<uint64_t> members;
    std::shared_ptr<ITAVO> engine;
    // Any code other than Ok from reading is returned as is, and the engine is never called.
    const ResultCodes read = CommandsUtils::getUidWithUidsAndEngine(request, uid, members, engine);
    if (read != ResultCodes::Ok)
        return read;
    // The members vector is moved into the engine call, so nothing may read it after this branch.
    if (change == Change::Add)
        engine->AddToGroup(uid, std::move(members));
    else
        engine->RemoveFromGroup(uid, std::move(members));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::group
