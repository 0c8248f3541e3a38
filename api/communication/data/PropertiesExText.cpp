// The text forms of parameter maps and their values, written to the log with every message.
#include "api/communication/data/PropertiesEx.h"

#include <mutex>

namespace velmora::communication::data {

using velmora::data::numberText;

namespace {

// Renders each item with render and joins the results with ", " inside brackets; an empty vector
// gives "[]".
template <typename T, typename Render>
std::string joinedList(const std::vector<T>& items, Render render)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += render(items[i]);
    }
    return text + "]";
}

// A vector's three components in x, y, z order as a JSON array: (1, 2.5, 0) gives "[1, 2.5, 0]".
std::string vectorText(const math::Vector3T<double>& v)
{
    return "[" + numberText(v.x) + ", " + numberText(v.y) + ", " + numberText(v.z) + "]";
}

// One value in the form of its own type code; a valueless value is empty text.
struct ValueText
{
    std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
    std::string operator()(const PropertiesEx::Triplet& v) const { return PropertiesEx::toString(v); }
    std::string operator()(const PropertiesEx::Face& v) const { return v.toString(); }
    std::string operator()(const std::vector<std::string>& v) const { return PropertiesEx::toStringJsonArray(v); }
    std::string operator()(const std::vector<std::uint64_t>& v) const { return PropertiesEx::toStringJsonArray(v); }
    std::string operator()(const std::vector<double>& v) const { return PropertiesEx::toStringJsonArray(v); }
    std::string operator()(const std::vector<PropertiesEx::Face>& v) const
    {
        return joinedList(v, [](const PropertiesEx::Face& face) { return face.toString(); });
    }
    std::string operator()(const std::vector<PropertiesEx::Triplet>& v) const
    {
        return joinedList(v, [](const PropertiesEx::Triplet& t) { return PropertiesEx::toString(t); });
    }
    std::string operator()(const PropertiesEx::PropertyTable& table) const
    {
        // Read from a copy, taken under both locks.
        PropertiesEx::PropertyTable copy;
        copy = table;
        std::vector<std::string> header;
        copy.getHeader(header);
        // The header comes first and each row follows as its own array, all in one outer array:
        // header a, b with one row 1, 2 gives [["a", "b"], [1, 2]].
        std::string text = "[" + PropertiesEx::toStringJsonArray(header);
        PropertiesEx::PropertyTable::Row row;
        for (std::size_t r = 0; r < copy.getRowCount(); ++r)
        {
            copy.getRow(r, row);
            // Each cell goes through toProperty and back through toString, so it prints with the
            // same visitor as a map value.
            text += ", " + joinedList(row, [](const PrimitiveVariant& cell) { return PropertiesEx::toString(toProperty(cell)); });
        }
        return text + "]";
    }
    std::string operator()(const math::BBox& box) const
    {
        return "{\"min\": " + vectorText(box.min) + ", \"max\": " + vectorText(box.max) + "}";
    }
    std::string operator()(const velmora::data::PropertyData& data) const
    {
        // dataSetCount is the vector's size, written before the sets themselves.
        return "{\"dataSetCount\": " + numberText(data.dataSets.size()) + ", \"dataSets\": "
               + joinedList(data.dataSets, [](const PropertiesEx::PropertyDataSet& d) { return d.toString(); }) + "}";
    }
    std::string operator()(const PropertiesEx::PropertyDataSet& v) const { return v.toString(); }
    std::string operator()(const PropertiesEx::PropertyDatum& v) const { return v.toString(); }
    std::string operator()(const math::Mat4& m) const
    {
        // Row by row, m(r, c) for the four columns of each row, nested as four arrays of four
        // numbers.
        std::string text = "[";
        for (std::size_t r = 0; r < 4; ++r)
        {
            text += r > 0 ? ", [" : "[";
            for (std::size_t c = 0; c < 4; ++c)
                text += (c > 0 ? ", " : "") + numberText(m(r, c));
            text += "]";
        }
        return text + "]";
    }
    std::string operator()(const PropertiesEx::PropertyTuple& tuple) const { return PropertiesEx::toString(tuple); }
    std::string operator()(const std::vector<PropertiesEx::ComplexTupleVariant>& list) const
    {
        return joinedList(list, [](const PropertiesEx::ComplexTupleVariant& element) {
            return PropertiesEx::complexTupleVariantToString(element);
        });
    }
    // Restricted to arithmetic types so it only takes the number alternatives, bool included,
    // which numberText writes as 1 or 0.
    template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
    std::string operator()(Number v) const
    {
        return numberText(v);
    }

    // A cell or component is widened as a value of its own; a valueless one becomes Int 0.
    static PropertyVariant toProperty(const PrimitiveVariant& cell)
    {
        return velmora::data::Properties::convertComplex<ComplexVariant, PropertyVariant>(
            velmora::data::Properties::convertPrimitive<PrimitiveVariant, ComplexVariant>(cell));
    }
};

template <typename Variant>
std::string valueText(const Variant& value)
{
    // Checked before visiting, since std::visit on a valueless variant throws
    // std::bad_variant_access.
    return value.valueless_by_exception() ? std::string() : std::visit(ValueText{}, value);
}

} // namespace

std::string PropertiesEx::toString() const
{
    // Holds the map's lock for the whole walk; keys are quoted as they are, with no escaping. An
    // empty map gives "params": {} and key a with Int 1 gives "params": {"a": 1}.
    std::lock_guard<const Lock> guard(lock);
    std::string text = "\"params\": {";
    bool first = true;
    for (const auto& [key, value] : entries)
    {
        if (!first)
            text += ", ";
        first = false;
        text += "\"" + key + "\": " + toString(value);
    }
    return text + "}";
}

std::string PropertiesEx::toString(const PropertyVariant& value)
{
    return valueText(value);
}

std::string PropertiesEx::primitivePropertyToString(const PropertyVariant& value)
{
    // Indices 0-7 are the primitive codes; anything larger, complex values included, gives empty
    // text.
    if (value.valueless_by_exception() || value.index() > 7)
        return {};
    return valueText(value);
}

std::string PropertiesEx::complexPropertyToString(const PropertyVariant& value)
{
    // Codes 0-20 only, so a tuple (21) or a list of tuples (22) gives empty text.
    if (value.valueless_by_exception() || value.index() > 20)
        return {};
    return valueText(value);
}

std::string PropertiesEx::toString(const PropertyTuple& tuple)
{
    // Each element is printed by its own alternative; a valueless element adds nothing between its
    // commas, as in [1, , 2].
    std::string text = "[";
    for (std::size_t i = 0; i < tuple.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += valueText(tuple[i]);
    }
    return text + "]";
}

std::string PropertiesEx::complexTupleVariantToString(const ComplexTupleVariant& value)
{
    return valueText(value);
}

std::string PropertiesEx::toString(const Triplet& triplet)
{
    // Each component is widened before printing, so x 1.5, y Int 2 and a valueless z give [1.5, 2,
    // 0].
    const auto component = [](const PrimitiveVariant& c) { return toString(ValueText::toProperty(c)); };
    return "[" + component(triplet.x) + ", " + component(triplet.y) + ", " + component(triplet.z) + "]";
}

} // namespace velmora::communication::data
