#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// The hardware options of one component: the active option of a type (Get), all visible active
// options (GetList, table "OptionPaths"), activating a named option (Set) and clearing the active
// option of a type (Remove). Absent keys and keys of another type are alike InvalidArgument;
// without an engine every verb answers NotReady. Options hidden from the API are never shown or set.
class HardwareOptionCommands : public Command
{
public:
    ~HardwareOptionCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::hardware
