#pragma once

#include "api/communication/data/IJSerializable.h"
#include "api/data/NumberText.h"
#include "api/data/Properties.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora::communication::data {

// A property map that writes itself as a parameter block and reads itself back.
//
// Block: an int64 entry count, then per entry the key (UTF-8 and a zero byte), an int64 type
// code (the index of the value's alternative, -1 for a valueless value) and the value. All
// numbers little-endian. Every reader returns the bytes the value occupies in the block, 0 for
// failure; no reader sizes an allocation by a count from the block, and every loop ends at the
// end of the stream, so a hostile count fails at the end of the data instead of exhausting
// memory.
//
// Lock order: the map's lock, then the lock of a table or tuple inside it.
class PropertiesEx : public velmora::data::Properties, public IJSerializable
{
public:
    using PrimitiveType = velmora::data::PrimitiveType;
    using ComplexType = velmora::data::ComplexType;
    using ComplexTupleVariant = velmora::data::ComplexTupleVariant;
    using Triplet = velmora::data::Triplet;
    using Face = velmora::data::Face;
    using PropertyTable = velmora::data::PropertyTable;
    using PropertyTuple = velmora::data::PropertyTuple;
    using PropertyDatum = velmora::data::PropertyDatum;
    using PropertyDataSet = velmora::data::PropertyDataSet;

    PropertiesEx() = default;

    // The block's length, counted without encoding it.
    std::uint64_t getSerializationSize() const override;
    // At least the block's length (exact unless a text holds a zero byte), without reading the
    // texts: enough to size a buffer before writing.
    std::uint64_t estimateSerializationSize() const;
    // Throws std::invalid_argument("Invalid type") for a valueless element of a code-22 list.
    void serialize(juce::MemoryOutputStream& stream) const override;
    // Reads a block of size bytes into the map, replacing the values of keys it already has.
    // On failure the map is left empty and the result is 0.
    std::uint64_t unserialize(juce::MemoryInputStream& stream, unsigned long size) override;
    // "\"params\": {...}" for the log.
    std::string toString() const override;

    // Writers: values without their type code.
    static bool streamOutPrimitive(juce::MemoryOutputStream& stream, const PropertyVariant& value);
    static void streamOutTriplet(juce::MemoryOutputStream& stream, const Triplet& triplet);
    static void streamOutStringVector(juce::MemoryOutputStream& stream, const std::vector<std::string>& strings,
                                      bool withCount);
    // True for codes 0-7 only, although codes 8-20 are written as well.
    static bool streamOutComplexVariants(juce::MemoryOutputStream& stream, const ComplexVariant& value);
    static void streamOutTuple(juce::MemoryOutputStream& stream, const PropertyTuple& tuple);

    // Readers: bytes occupied in the block, 0 for failure.
    static std::uint64_t streamInPrimitive(juce::MemoryInputStream& stream, PrimitiveType code,
                                           PrimitiveVariant& out);
    static std::uint64_t streamInComplexVariants(juce::MemoryInputStream& stream, ComplexType code,
                                                 ComplexVariant& out);
    static std::uint64_t streamInTuple(juce::MemoryInputStream& stream, PropertyTuple& tuple);
    static std::uint64_t streamInTriplet(juce::MemoryInputStream& stream, PrimitiveType code, Triplet& out);
    static std::uint64_t streamInTripletArray(juce::MemoryInputStream& stream, std::vector<Triplet>& out);
    // n strings; n = 0 reads an int64 count first.
    static std::uint64_t streamInStringVector(juce::MemoryInputStream& stream, std::vector<std::string>& out,
                                              unsigned long n);
    static std::uint64_t streamInUInt64Vector(juce::MemoryInputStream& stream, std::vector<std::uint64_t>& out,
                                              unsigned long n);
    static std::uint64_t streamInDatum(juce::MemoryInputStream& stream, PropertyDatum& out);
    static std::uint64_t streamInDataSet(juce::MemoryInputStream& stream, PropertyDataSet& out);

    static std::uint64_t getSizeOfPrimitive(const PrimitiveVariant& value);
    static void streamOutError(const std::string& key, unsigned long long code);

    // Text forms for the log.
    static std::string toString(const PropertyVariant& value);
    static std::string primitivePropertyToString(const PropertyVariant& value);
    static std::string complexPropertyToString(const PropertyVariant& value);
    static std::string toString(const PropertyTuple& tuple);
    static std::string complexTupleVariantToString(const ComplexTupleVariant& value);
    static std::string toString(const Triplet& triplet);

    template <typename T>
    static std::string toStringJsonArray(const std::vector<T>& values)
    {
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            if (i > 0)
                text += ", ";
            if constexpr (std::is_same_v<T, std::string>)
                text += "\"" + values[i] + "\"";
            else
                text += velmora::data::numberText(values[i]);
        }
        return text + "]";
    }

    // The table and tuple writers over a byte sink (the codec's buffered writer or byte counter);
    // members because they read the table's and the tuple's state under their locks.
    template <typename Sink>
    static void writeTable(Sink& sink, const PropertyTable& table);
    template <typename Sink>
    static void writeTuple(Sink& sink, const PropertyTuple& tuple);

private:

    static std::uint64_t streamInTable(juce::MemoryInputStream& stream, PropertyTable& out);
    static std::uint64_t streamInTupleList(juce::MemoryInputStream& stream, std::vector<ComplexTupleVariant>& out);
    static void streamOutTable(juce::MemoryOutputStream& stream, const PropertyTable& table);
};

} // namespace velmora::communication::data
