#pragma once

#include "api/Command.h"

namespace velmora::commands::accessory_loudspeaker {

// (6|12, 66): the pictures of a component in the model. "View" (side bits, default all six) and
// "Strict" (sides equal rather than shared, default false) select the pictures, in file order.
class ComponentViewCommands : public Command
{
public:
    ~ComponentViewCommands() override;

    // "ComponentView": the picture data of entry "Index" (default 0) of the selection.
    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // "Views": per selected picture, View itself (strict) or the picture's own sides.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::accessory_loudspeaker
