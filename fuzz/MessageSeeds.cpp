// Writes the message fuzzer's seed corpus into the folder given as the only argument: one request
// payload per kind of parameter value, one holding them all and one without parameters, each
// encoded by the message writer itself.
#include "api/communication/data/ApiClientMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

using namespace velmora;
using velmora::communication::data::ApiClientMessage;

namespace {

// Twenty-three values, one of each kind the parameter block can hold. Each key is both the
// parameter name and the suffix of its seed file, so keys must be unique and usable in a file
// name.
std::vector<std::pair<std::string, PropertyVariant>> sampleValues()
{
    const data::Triplet point(1.0, -2.5, 3.0);
    const data::Face face{ 3, { point, data::Triplet(0.0, 0.0, 0.0) } };
    data::PropertyTable table;
    table.addHeader({ "Name", "Gain" });
    table.addRow({ std::string("top"), 1.5 });
    table.addRow({ std::string("sub"), -3.0 });
    const data::PropertyDatum datum{ 4, { 0.5, 1.0 } };
    // The second datum has an empty value list, so the seeds also cover an empty inner list.
    const data::PropertyDataSet dataSet{ 77, { datum, data::PropertyDatum{ 8, {} } } };
    math::Mat4 matrix;
    matrix[3] = 2.0;

    return {
        { "Flag", true },
        { "Int", std::int32_t(-7) },
        { "Int64", std::int64_t(1) << 40 },
        { "UInt", std::uint32_t(7) },
        { "UID", std::uint64_t(17) },
        { "Float", 0.25f },
        { "Double", 2.5 },
        { "Name", std::string("array") },
        { "Point", point },
        { "Face", face },
        { "Names", std::vector<std::string>{ "a", "bc" } },
        { "UIDs", std::vector<std::uint64_t>{ 1, 2, 3 } },
        { "Faces", std::vector<data::Face>{ face, face } },
        { "Vertices", std::vector<data::Triplet>{ point, point } },
        { "Table", table },
        { "Bounds", math::BBox({ 0.0, 0.0, 0.0 }, { 1.0, 2.0, 3.0 }) },
        { "Data", data::PropertyData{ { dataSet } } },
        { "DataSet", dataSet },
        { "Datum", datum },
        { "Matrix", matrix },
        { "Doubles", std::vector<double>{ 0.1, 0.2 } },
        { "Tuple", data::PropertyTuple{ std::int32_t(1), 2.5, std::string("x"), point } },
        { "List", std::vector<data::ComplexTupleVariant>{ data::PropertyTuple{ std::int32_t(1), std::string("x") }, 2.5 } },
    };
}

// Writes the message exactly as the writer encodes it and overwrites any file of the same name.
// The result is false when the file cannot be written.
bool writePayload(const juce::File& folder, const std::string& name, const ApiClientMessage& message)
{
    juce::MemoryOutputStream payload(256);
    message.serialize(payload);
    return folder.getChildFile(name).replaceWithData(payload.getData(), payload.getDataSize());
}

// Every seed carries the same header fields, so the seeds differ only in their parameter blocks.
ApiClientMessage request()
{
    ApiClientMessage message;
    auto header = message.getHeader();
    header->setMessageId(42);
    header->setCommandId(1);
    header->setCommandProperty(20);
    header->setCommandSubject(5);
    return message;
}

} // namespace

int main(int argc, char* argv[])
{
    // Exit code 2 means the arguments were wrong; exit code 1 means the folder or a file could not
    // be written.
    if (argc != 2)
    {
        std::cerr << "usage: message_fuzzer_seeds <folder>\n";
        return 2;
    }
    // A relative argument is resolved against the current working directory.
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    if (!folder.createDirectory())
        return 1;

    bool ok = writePayload(folder, "empty", request());
    // all gathers every sample value in turn, so its seed holds all kinds in one block.
    ApiClientMessage all = request();
    for (const auto& [key, value] : sampleValues())
    {
        ApiClientMessage one = request();
        one.getParams()->add(key, value);
        all.getParams()->add(key, value);
        // The write comes before && ok, so every seed is still written after an earlier failure.
        ok = writePayload(folder, "value-" + key, one) && ok;
    }
    ok = writePayload(folder, "all", all) && ok;
    return ok ? 0 : 1;
}
