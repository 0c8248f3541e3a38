#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// The connection options of one component: the active ones (Get), the allowed ones with an
// optional position filter (GetList), activating one towards a neighbour in the component's
// cluster (Set) and clearing one (Remove). Set and Remove answer InvalidArgument for an absent
// key, and refuse (Failed) a position that is neither the cluster's build direction nor its
// opposite, since the cluster has no neighbour there to pair the option with.
class ActiveConnectionOptionCommands : public Command
{
public:
    ~ActiveConnectionOptionCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::hardware
