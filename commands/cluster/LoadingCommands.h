#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Loads in kilogram-force on the active pick points, on the pullback bar and the compression strap,
// and on the upper connection points of every module below the first (a force and moment
// balance in the x-z plane). Registered under (Cluster, Loading).
class LoadingCommands : public Command
{
public:
    ~LoadingCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;

    // Newtons per kilogram-force, and the kilograms-to-newtons factor.
    static constexpr double standardGravity = 9.80665;
};

} // namespace velmora::commands::cluster
