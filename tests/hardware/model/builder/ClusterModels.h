#pragma once

// The small set of component models that cluster tests hang and stack, built with
// ComponentBuilder as a hardware file would describe them. Lengths in metres, masses in
// kilograms; every model's frame has z up and x to the front, its top at z = 0.
//
//   "TG"  top grid, 50 kg, centre of gravity at its origin, one BOM line "TG-1"; joint "LA" Below.
//         Pick points "1" (0.3, 0, 0.1), "2" (0, 0, 0.1), "3" (-0.3, 0, 0.1) of category "c" and
//         "4" (0, 0.25, 0.1), 1000 kgf each; a lone pick point may carry the cluster. Flown
//         limits: MaxTotal 3, MaxUnique 1, MaxCoverage 60°, 2 loudspeakers when hung from
//         ("c", "3").
//   "LA"  line-array cabinet, 40 kg, box x ±0.3, y ±0.3, z -0.5..0, centre of gravity
//         (0, 0, -0.2), BOM line "LA-1"; joints "TG", "LA", "SL" Above and "LA" Below, each with
//         the default option "A" (offset (0, 0, 0.5): the next cabinet hangs 0.5 lower), can
//         splay; joints "GW", "PB", "CS" Below without options; connection points "UpperFront"
//         (0.3, 0, 0) Above and "LowerFront" (0.3, 0, -0.5) and "LowerCSPoint" (-0.3, 0, -0.5)
//         Below (the hinges of a flown and of a ground stack, the strap's anchor); hard-pin splay
//         table "0" 0° and "5" 5°; vertical coverage 10°; MaxUnique 2.
//   "GW"  ground-stack wedge, 30 kg, BOM line "GW-1"; joint "LA" Above; tip limits 10°,
//         MaxStack 2.
//   "SL"  slider, 10 kg, BOM line "SL-1"; joint "LA" Below; pick points "1" (0.2, 0, 0.1),
//         "2" (0, 0, 0.1), "3" (-0.2, 0, 0.1); a lone pick point may carry the cluster.
//   "PB"  pullback bar, 5 kg, BOM line "PB-1"; joint "LA" Above; connection point "LowerCSPoint"
//         (-0.3, 0, -0.1) Below; pick point "P" (-0.3, 0, -0.1).
//   "CS"  compression strap (a CompressionStrapImpl), 2 kg, BOM line "CS-1"; joint "LA" Above;
//         centre-of-gravity length 1, expected force 0.5 x static force, at least 10 kgf.
//
// Each function returns the builder, so that a test may refine a model before building it.

#include "tests/hardware/model/builder/ComponentBuilder.h"

namespace velmora::testing {

ComponentBuilder topGridModel();
ComponentBuilder lineArrayModel();
ComponentBuilder wedgeModel();
ComponentBuilder sliderModel();
ComponentBuilder pullbackBarModel();
ComponentBuilder strapModel();
// "TG" with a MaxCoverage of 10°.
ComponentBuilder topGrid10Model();
// "TG" with the compression strap's connection point "HookPoint" (0.4, 0, 0.1) Above.
ComponentBuilder hookedTopGridModel();

// Built components of those models (the strap as a CompressionStrapImpl).
std::shared_ptr<hardware::HardwareComponentImpl> topGrid();
std::shared_ptr<hardware::HardwareComponentImpl> lineArray();
std::shared_ptr<hardware::HardwareComponentImpl> wedge();
std::shared_ptr<hardware::HardwareComponentImpl> slider();
std::shared_ptr<hardware::HardwareComponentImpl> pullbackBar();
std::shared_ptr<hardware::HardwareComponentImpl> strap();

} // namespace velmora::testing
