/*
 * Implements the case-folding hash and equality of the property map, its locked operations and the
 * conversions between the two complex variants. The hash folds A-Z before hashing, so any two keys
 * the equality calls equal land in one bucket. Each member that touches the entries holds the lock
 * for its whole body, and assignment holds both objects' locks. The conversions keep the
 * alternative, and so its index, of the value they move.
 */
#include "api/data/Properties.h"

#include "core/ScopedLockPair.h"

#include <functional>

namespace velmora::data {

namespace {

// tolower in the "C" locale: only A-Z change.
char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::size_t Properties::case_insensitive_unordered_map::hash::operator()(const std::string& key) const
{
    // Hashing a folded copy keeps equal keys hashing alike: "Gain" and "gAIN" both hash as "gain".
    std::string folded(key);
    for (char& c : folded)
        c = foldCase(c);
    return std::hash<std::string>()(folded);
}

bool Properties::case_insensitive_unordered_map::comp::operator()(const std::string& a, const std::string& b) const
{
    // Folding keeps one byte per byte, so keys of different length can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

Properties& Properties::operator=(const Properties& other)
{
    // Self-assignment returns at once, before the pair of locks would be taken on a single object.
    if (this == &other)
        return *this;
    ScopedLockPair locks(other.lock, lock);
    entries = other.entries;
    return *this;
}

bool Properties::contains(std::initializer_list<std::string_view> keys, bool) const
{
    std::lock_guard<const Lock> guard(lock);
    // An empty list is false, not vacuously true.
    if (entries.empty() || keys.size() == 0)
        return false;
    for (const auto& key : keys)
        if (entries.find(std::string(key)) == entries.end())
            return false;
    return true;
}

void Properties::add(std::string_view key, PropertyVariant value)
{
    std::lock_guard<const Lock> guard(lock);
    // emplace leaves an existing entry (value and spelling) untouched.
    entries.emplace(std::string(key), std::move(value));
}

void Properties::clear()
{
    std::lock_guard<const Lock> guard(lock);
    entries.clear();
}

ComplexTupleVariant Properties::convertComplexToComplexTuple(const ComplexVariant& value)
{
    return convertComplex<ComplexVariant, ComplexTupleVariant>(value);
}

ComplexVariant Properties::convertComplexTupleToComplex(const ComplexTupleVariant& value)
{
    if (value.valueless_by_exception())
        throw std::invalid_argument("Invalid complex type");
    return std::visit(
        [](const auto& alternative) -> ComplexVariant {
            using Alternative = std::decay_t<decltype(alternative)>;
            // A tuple has no alternative in ComplexVariant, whose codes stop at 20; every other
            // alternative keeps its type and therefore its type code.
            if constexpr (std::is_same_v<Alternative, PropertyTuple>)
                throw std::invalid_argument("Invalid complex type");
            else
                return ComplexVariant(std::in_place_type<Alternative>, alternative);
        },
        value);
}

} // namespace velmora::data
