#pragma once

#include "api/data/Properties.h"

#include <stdexcept>

namespace velmora::test {

// A variant without alternative, as an assignment that throws leaves it.
template <typename Variant>
Variant makeValueless()
{
    struct ThrowingFace
    {
        operator data::Face() const { throw std::runtime_error("no face"); }
    };
    Variant value;
    try
    {
        value.template emplace<data::Face>(ThrowingFace{});
    }
    catch (const std::runtime_error&)
    {
    }
    return value;
}

} // namespace velmora::test
