#pragma once

#include "api/data/ComplexVariant.h"
#include "api/data/PropertyTuple.h"

#include <variant>
#include <vector>

namespace velmora {

namespace data {

// Codes 0-21: an element of a code-22 list, which may hold tuples but no lists.
using ComplexTupleVariant = std::variant<
    bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t, float, double, std::string,
    Triplet, Face, std::vector<std::string>, std::vector<std::uint64_t>, std::vector<Face>, std::vector<Triplet>,
    PropertyTable, math::BBox, PropertyData, PropertyDataSet, PropertyDatum, math::Mat4, std::vector<double>,
    PropertyTuple>;

} // namespace data

// Codes 0-22: the value of a property map entry. The index of the alternative is the type code.
using PropertyVariant = std::variant<
    bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t, float, double, std::string,
    data::Triplet, data::Face, std::vector<std::string>, std::vector<std::uint64_t>, std::vector<data::Face>,
    std::vector<data::Triplet>, data::PropertyTable, math::BBox, data::PropertyData, data::PropertyDataSet,
    data::PropertyDatum, math::Mat4, std::vector<double>, data::PropertyTuple,
    std::vector<data::ComplexTupleVariant>>;

namespace data {
using velmora::PropertyVariant;

// Type codes of the two alternatives without an enumerator.
constexpr std::int64_t tupleTypeCode = 21;
constexpr std::int64_t tupleListTypeCode = 22;
} // namespace data

static_assert(std::variant_size_v<PrimitiveVariant> == 8);
static_assert(std::variant_size_v<ComplexVariant> == 21);
static_assert(std::variant_size_v<data::ComplexTupleVariant> == 22);
static_assert(std::variant_size_v<PropertyVariant> == 23);
static_assert(std::is_same_v<std::variant_alternative_t<15, PropertyVariant>, math::BBox>);
static_assert(std::is_same_v<std::variant_alternative_t<21, PropertyVariant>, data::PropertyTuple>);

} // namespace velmora
