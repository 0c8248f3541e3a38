#pragma once

#include "api/Command.h"

namespace velmora::commands::measurement {

// The member groups of the measurement "UID". Add and Remove take the groups as "UIDs"; GetList
// answers them ascending.
class MembersCommands : public Command
{
public:
    ~MembersCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // All or nothing: a UID that is no group, or (for a line measurement) a field-point set
    // reached through the groups that does not lie on a line, refuses the whole list.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // NotFound unless the measurement exists and at least one listed group was a member.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::measurement
