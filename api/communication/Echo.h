#pragma once

#include "api/Command.h"

namespace velmora::communication {

// (System, Echo): answers a Get with a copy of its request's parameters.
class Echo : public Command
{
public:
    // Takes no command lock and needs no engine: it touches only the two maps, which lock
    // themselves.
    ResultCodes executeGet(const velmora::data::Properties& request, velmora::data::Properties& response) const override;
    bool readsRequester() const override { return false; }
};

} // namespace velmora::communication
