#pragma once

#include "api/Command.h"

namespace velmora::commands::group {

// The members of the group "UID": GetList answers them ascending as "UIDs"; Add and Remove take
// "UIDs". Neither the group nor the members are checked: a UID that names no group simply has no
// members, and changes to it are ignored.
class GroupCommands : public Command
{
public:
    ~GroupCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;

private:
    enum class Change { Add, Remove };
    ResultCodes change(const data::Properties& request, Change change);
};

} // namespace velmora::commands::group
