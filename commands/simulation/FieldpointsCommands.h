#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// The engine's field-point sets: "Vertices" (vector of triplets of doubles) under a "UID".
class FieldpointsCommands : public Command
{
public:
    ~FieldpointsCommands() override;

    // The points of the set "UID", in stored order.
    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // "UIDs" of every stored set, in no defined order.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // Stores "Vertices" as a new set and answers its "UID". Every component must be a double.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the listed "UIDs"; unknown ones are ignored.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
