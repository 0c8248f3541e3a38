#pragma once

#include "api/data/PropertyVariant.h"
#include "core/Lock.h"
#include "core/math/Vector3T.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace velmora::data {

// A map from text keys to typed values, the arguments of a request and the results of a reply.
// Keys compare without regard to ASCII letter case and keep the spelling of their first
// insertion. Nothing here throws except the conversions, which say so.
class Properties
{
public:
    // Key folding of the map: only the ASCII capitals A-Z fold; other bytes compare exactly.
    struct case_insensitive_unordered_map
    {
        struct hash
        {
            std::size_t operator()(const std::string& key) const;
        };
        struct comp
        {
            bool operator()(const std::string& a, const std::string& b) const;
        };
    };

    using Entries = std::unordered_map<std::string, PropertyVariant, case_insensitive_unordered_map::hash,
                                       case_insensitive_unordered_map::comp>;

    Properties() = default;
    Properties(const Properties&) = delete;
    // Replaces every entry with a copy of the source's, under both locks (source's first).
    Properties& operator=(const Properties& other);
    // Releases the entries without taking the lock.
    ~Properties() = default;

    // Whether every key of the list has an entry; false on an empty map or an empty list. The
    // flag has no effect.
    bool contains(std::initializer_list<std::string_view> keys, bool = false) const;

    // Inserts the pair when no entry matches the key; an existing entry keeps its value and its
    // spelling, and the new value is dropped.
    void add(std::string_view key, PropertyVariant value);

    // True, with a copy in out, only when an entry matches the key and holds exactly
    // alternative T; otherwise out is left as it was.
    template <typename T>
    bool getValue(std::string_view key, T& out) const
    {
        std::lock_guard<const Lock> guard(lock);
        const auto found = entries.find(std::string(key));
        if (found == entries.end())
            return false;
        const T* value = std::get_if<T>(&found->second);
        if (value == nullptr)
            return false;
        out = *value;
        return true;
    }

    void clear();
    // The number of entries.
    std::size_t size() const
    {
        std::lock_guard<const Lock> guard(lock);
        return entries.size();
    }

    template <typename T>
    static Triplet Vector3TToTriplet(const math::Vector3T<T>& v)
    {
        return Triplet(static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
    }

    // Widens a primitive value into a larger variant, keeping alternative and value; a valueless
    // source yields Int 0.
    template <typename Source, typename Target>
    static Target convertPrimitive(const Source& value)
    {
        if (value.valueless_by_exception())
            return Target(std::in_place_type<std::int32_t>, 0);
        return widen<Target>(value);
    }

    // As convertPrimitive, but a valueless source throws std::invalid_argument.
    template <typename Source, typename Target>
    static Target convertComplex(const Source& value)
    {
        if (value.valueless_by_exception())
            throw std::invalid_argument("Invalid complex type");
        return widen<Target>(value);
    }

    static ComplexTupleVariant convertComplexToComplexTuple(const ComplexVariant& value);
    // Throws std::invalid_argument for a tuple or a valueless value.
    static ComplexVariant convertComplexTupleToComplex(const ComplexTupleVariant& value);

protected:
    Entries entries;
    Lock lock;

private:
    template <typename Target, typename Source>
    static Target widen(const Source& value)
    {
        return std::visit(
            [](const auto& alternative) {
                using Alternative = std::decay_t<decltype(alternative)>;
                return Target(std::in_place_type<Alternative>, alternative);
            },
            value);
    }
};

} // namespace velmora::data
