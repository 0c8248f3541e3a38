#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// Evenly spaced points along a chain of segments, each raised by its segment's ear height. The
// table "SegmentsAndHeightTable" has one row per segment: "UID" (uint64), the ends "LocX",
// "LocY", "LocZ" and "LocX2", "LocY2", "LocZ2" and "EarHeight" (doubles); incomplete rows are
// skipped. Optional "Resolution" (spacing, 2.0), "StartOffset" and "EndOffset" (0.0) count only
// as doubles. The reply has "Vertices" and, parallel to it, the segment "UIDs".
class LinePointsCommand : public Command
{
public:
    ~LinePointsCommand() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::simulation
