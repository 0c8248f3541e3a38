#pragma once

#include "api/data/Face.h"
#include "api/data/PrimitiveVariant.h"
#include "api/data/PropertyData.h"
#include "api/data/PropertyDataSet.h"
#include "api/data/PropertyDatum.h"
#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"
#include "core/math/BBoxT.h"
#include "core/math/Matrix4x4T.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

namespace data {

// Type codes 8-20, continuing the numbering of PrimitiveType. Codes 21 (a tuple) and 22 (a list
// of tuples and values) have no enumerator.
enum class ComplexType : std::int64_t
{
    Triplet = 8,
    Face = 9,
    StringArray = 10,
    UIDArray = 11,
    FaceArray = 12,
    Vertices = 13,
    Table = 14,
    BoundingBox = 15,
    Data = 16,
    DataSet = 17,
    Datum = 18,
    Matrix = 19,
    DoubleArray = 20,
};

} // namespace data

// Codes 0-20: an element of a tuple.
using ComplexVariant = std::variant<
    bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t, float, double, std::string,
    data::Triplet, data::Face, std::vector<std::string>, std::vector<std::uint64_t>, std::vector<data::Face>,
    std::vector<data::Triplet>, data::PropertyTable, math::BBox, data::PropertyData, data::PropertyDataSet,
    data::PropertyDatum, math::Mat4, std::vector<double>>;

namespace data {
using velmora::ComplexVariant;
} // namespace data

} // namespace velmora
