#pragma once

#include "api/Command.h"

namespace velmora::commands::model {

// The engine's hit-test mode by name ("Name"): how the calculation tests audience surfaces for
// blocking the sound. Names: "None", "ClusterMid", "PerCabinet"; Set takes only the last two, in
// any letter case.
class HitTestCommands : public Command
{
public:
    ~HitTestCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // "Names"; touches no shared state and takes no lock.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::model
