/*
 * A face: a 64-bit mask, its vertex triplets and a log text form.
 */
#pragma once

#include "api/data/Triplet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::data {

struct Face
{
    std::uint64_t mask = 0;
    std::vector<Triplet> vertices;

    std::string toString() const;
};

} // namespace velmora::data
