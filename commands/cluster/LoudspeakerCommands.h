/*
 * Command handler for a cluster's loudspeakers; declares only its destructor.
 */
#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class LoudspeakerCommands : public Command
{
public:
    ~LoudspeakerCommands() override;
};

} // namespace velmora::commands::cluster
