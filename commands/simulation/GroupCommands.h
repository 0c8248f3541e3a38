#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// Creates, lists and removes groups (their contents are edited through the group members
// command).
class GroupCommands : public Command
{
public:
    ~GroupCommands() override;

    // "UIDs" of all groups in creation order.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // "UID" of a new, empty group.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the listed "UIDs"; unknown ones are ignored; measurements keep them as members.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
