// Prints the base information of hardware component files as JSON, for comparison with the
// generator's manifests:  hwc_base_info_dump FOLDER FILE...  (files are loaded in the order given).
// A file whose loader raises prints {"error": text}; one that gives no component {"component": false}.

#include "core/zip/ZipFile.h"
#include "hardware/database/HardwareDatabaseError.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/mechanical/Connections.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20)
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string optionalText(const std::optional<std::string>& text)
{
    return text ? quoted(*text) : "null";
}

std::string texts(const std::vector<std::string>& list)
{
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + quoted(list[i]);
    return out + "]";
}

std::string triple(double a, double b, double c)
{
    return "[" + number(a) + ", " + number(b) + ", " + number(c) + "]";
}

std::string option(const mechanical::ConnectionOption& o)
{
    std::ostringstream out;
    out << "{\"name\": " << quoted(o.getName()) << ", \"position\": " << o.getPosition()
        << ", \"friendly_name\": " << (o.hasFriendlyName() ? quoted(o.getFriendlyName()) : "null")
        << ", \"connection_point_overrides\": " << texts(o.getConnectionPointOverrides())
        << ", \"default_pick_points_override\": " << texts(o.getDefaultPickPointOverrides())
        << ", \"masked_pick_points\": " << texts(o.getMaskedPickPoints()) << ", \"offset\": ";
    if (o.hasOffset())
    {
        const Placement offset = o.getOffset();
        const auto l = offset.getLocation();
        const auto r = offset.getOrientation();
        const auto p = offset.getPivot();
        out << "{\"location\": " << triple(l.x, l.y, l.z) << ", \"orientation\": " << triple(r.roll, r.pitch, r.yaw)
            << ", \"pivot\": " << triple(p.x, p.y, p.z) << "}";
    }
    else
        out << "null";
    return out.str();
}

std::string component(hardware::HardwareComponentImpl& c)
{
    const auto defined = c.getConnectionOptions();
    std::ostringstream out;
    out << "{\"component\": true, \"type\": " << static_cast<int>(c.getComponentType())
        << ", \"name\": " << quoted(c.getName()) << ", \"family\": " << quoted(c.getFamily())
        << ", \"description\": " << quoted(c.getDescription()) << ", \"version\": " << number(c.getVersion())
        << ", \"aliases\": " << texts(c.getAliases()) << ", \"connection_options\": [";
    for (std::size_t i = 0; i < defined.size(); ++i)
        out << (i ? ", " : "") << option(*defined[i]) << "}";
    out << "], \"connections_name\": " << quoted(c.getConnections().name) << ", \"connections\": [";
    const auto joints = c.getConnections().connections;
    for (std::size_t j = 0; j < joints.size(); ++j)
    {
        const auto& joint = joints[j];
        const auto l = joint.offset.getLocation();
        const auto r = joint.offset.getOrientation();
        out << (j ? ", " : "") << "{\"id\": " << quoted(joint.id) << ", \"name\": " << quoted(joint.name)
            << ", \"position\": " << joint.position << ", \"location\": " << triple(l.x, l.y, l.z)
            << ", \"orientation\": " << triple(r.roll, r.pitch, r.yaw)
            << ", \"can_splay\": " << (joint.canSplay ? "true" : "false")
            << ", \"required\": " << (joint.optionRequired ? "true" : "false")
            << ", \"default_option\": " << optionalText(joint.defaultOptionName)
            << ", \"friendly_name\": " << optionalText(joint.friendlyName) << ", \"state\": " << joint.state
            << ", \"allowed_options\": [";
        for (std::size_t a = 0; a < joint.allowedOptions.size(); ++a)
        {
            const auto& allowed = joint.allowedOptions[a];
            int parent = -1;
            for (std::size_t d = 0; d < defined.size(); ++d)
                if (defined[d] == allowed.getParent())
                    parent = static_cast<int>(d);
            out << (a ? ", " : "") << option(allowed) << ", \"is_default\": "
                << (allowed.isMarkedDefault() ? "true" : "false") << ", \"parent\": " << parent << "}";
        }
        out << "]}";
    }
    out << "]}";
    return out.str();
}

hardware::ComponentType typeOf(const std::string& path)
{
    ZipFile archive(path);
    std::string text;
    if (!hwc::readTextEntry(archive, xmlMain, text))
        return hardware::ComponentType::unknown;
    const auto root = hwc::parseDocument(text);
    return hardware::componentTypeFromString(hwc::childText(hwc::firstChild(root.get(), elemInfo), elemType));
}

std::string load(const std::string& path)
{
    try
    {
        // The loader the factory chooses by the Info Type text, read once beforehand.
        const auto type = typeOf(path);
        std::shared_ptr<hardware::HardwareComponentImpl> loaded;
        if (type == hardware::ComponentType::compressionstrap)
            loaded = HwcFileParser::loadCompressionStrapBaseInfo(path);
        else if (type == hardware::ComponentType::linearray || type == hardware::ComponentType::sub
                 || type == hardware::ComponentType::pointsource)
            loaded = HwcFileParser::loadLoudspeakerBaseInfo(path);
        else
            loaded = HwcFileParser::loadHardwareComponentBaseInfo(path);
        return loaded == nullptr ? "{\"component\": false}" : component(*loaded);
    }
    catch (const hardware::HardwareDatabaseError& error)
    {
        return "{\"error\": " + quoted(error.what()) + "}";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: hwc_base_info_dump FOLDER FILE...\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::cout << "{";
    for (int i = 2; i < argc; ++i)
        std::cout << (i > 2 ? ",\n" : "\n") << quoted(argv[i]) << ": " << load(folder + "/" + argv[i]);
    std::cout << "\n}\n";
    return 0;
}
