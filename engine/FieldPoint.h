#pragma once

// The field point lives with the acoustics so that the cluster model, below the engine, can read
// the points it computes arrivals for.
#include "acoustics/FieldPoint.h"
