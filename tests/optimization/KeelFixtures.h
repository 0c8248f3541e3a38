#pragma once

// Line-array cabinets for keel tests: box x +-0.3, z -0.5..0 with its corners, hard-pin splays
// "0" and "5" (and "2"), hanging 0.5 below the cabinet above by a hinge at the front corners.

#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/SplayMode.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include <memory>
#include <string>

namespace velmora::optimization::keel_fixtures {

constexpr double degreesToRadians = 0.017453292519943295;
constexpr double cabinetHeight = 0.5;
constexpr double frontX = 0.3;

// A cabinet whose current splay (to the one above) is the named one; the top cabinet hangs at
// its own origin.
inline std::shared_ptr<hardware::LoudspeakerImpl> cabinet(const std::string& splayName, bool top = false)
{
    auto speaker = testing::lineArrayModel()
                       .splay(hardware::SplayMode::hardpin, "2", 2)
                       .build<hardware::LoudspeakerImpl>();
    speaker->setSplayMode(hardware::SplayMode::hardpin);
    speaker->setSplayAngle(splayName);
    speaker->setPivot({ frontX, 0.0, 0.0 });
    speaker->setLocation({ 0.0, 0.0, top ? 0.0 : -cabinetHeight });
    return speaker;
}

} // namespace velmora::optimization::keel_fixtures
