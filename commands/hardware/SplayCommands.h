#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// The splay angle of one component by name: the current one ("0.0" for none), the names its
// current splay mode offers, and setting one of them (exact name, case counting).
class SplayCommands : public Command
{
public:
    ~SplayCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::hardware
