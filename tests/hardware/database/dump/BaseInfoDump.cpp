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
#include "options/OptionFactory.h"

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
    // %.17g prints enough digits for a double to read back to the same value, e.g. 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string optionalText(const std::optional<std::string>& text)
{
    // An absent value becomes the JSON literal null.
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

// Returns the object without its closing brace, so callers can append more fields. Every caller
// must add the final "}".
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

std::string str(const juce::String& text)
{
    return quoted(text.toStdString());
}

// Walks depth first and writes each node before its descendants. The root passed in is not written
// itself.
void tree(const data::options::Option::Ptr& node, std::vector<std::string>& out)
{
    for (const auto& child : node->getChildren())
    {
        std::ostringstream entry;
        entry << "{\"path\": " << str(child->GetRelativePath(0, 0)) << ", \"datatype\": " << str(child->getDatatype())
              << ", \"default_name\": " << str(child->getDefaultOptionName())
              << ", \"required\": " << (child->getRequired() ? "true" : "false")
              << ", \"hidden\": " << (child->getHideApi() ? "true" : "false")
              << ", \"is_default\": " << (child->getIsDefault() ? "true" : "false")
              << ", \"leaf\": " << (data::options::Option::IsLeafOption(child) ? "true" : "false")
              << ", \"dependencies\": [";
        bool firstDependency = true;
        for (const auto& dependency : child->getDependencies())
        {
            // Each dependency becomes its own inner array of path, name and active-flag objects.
            entry << (firstDependency ? "" : ", ") << "[";
            firstDependency = false;
            for (std::size_t i = 0; i < dependency.elements.size(); ++i)
            {
                const auto& e = dependency.elements[i];
                entry << (i ? ", " : "") << "{\"path\": " << str(e.path) << ", \"name\": " << str(e.name)
                      << ", \"isActive\": " << (e.isActive ? "true" : "false") << "}";
            }
            entry << "]";
        }
        entry << "]}";
        out.push_back(entry.str());
        tree(child, out);
    }
}

std::string options(hardware::HardwareComponentImpl& c)
{
    auto& manager = c.getOptionManager();
    const auto root = manager.GetRootOption();
    std::ostringstream out;
    out << "{\"ready\": " << (manager.IsInitialized() ? "true" : "false") << ", \"tree\": ";
    // Without a root option, the tree is written as null rather than as an empty list.
    if (root == nullptr)
        out << "null";
    else
    {
        std::vector<std::string> nodes;
        tree(root, nodes);
        out << "[";
        for (std::size_t i = 0; i < nodes.size(); ++i)
            out << (i ? ", " : "") << nodes[i];
        out << "]";
    }
    out << ", \"default_paths\": [";
    const auto paths = manager.ListDefaultOptionPaths();
    for (int i = 0; i < paths.size(); ++i)
        out << (i ? ", " : "") << str(paths[i]);
    out << "], \"active\": [";
    const auto active = manager.GetAllActiveOptions();
    for (std::size_t i = 0; i < active.size(); ++i)
        out << (i ? ", " : "") << str(active[i]->GetRelativePath(0, 0));
    out << "]}";
    return out.str();
}

std::string component(hardware::HardwareComponentImpl& c)
{
    const auto defined = c.getConnectionOptions();
    std::ostringstream out;
    // The component type is written as the integer value of its enumeration.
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
            // The parent is the index of the defined connection option that compares equal to the
            // allowed option's parent. It is -1 when none matches, and the last match wins if
            // several do.
            int parent = -1;
            for (std::size_t d = 0; d < defined.size(); ++d)
                if (defined[d] == allowed.getParent())
                    parent = static_cast<int>(d);
            out << (a ? ", " : "") << option(allowed) << ", \"is_default\": "
                << (allowed.isMarkedDefault() ? "true" : "false") << ", \"parent\": " << parent << "}";
        }
        out << "]}";
    }
    out << "], \"options\": " << options(c) << "}";
    return out.str();
}

hardware::ComponentType typeOf(const std::string& path)
{
    ZipFile archive(path);
    std::string text;
    // If the main XML entry cannot be read, the type is unknown and load falls back to the general
    // loader.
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
        // Compression straps and the three loudspeaker types get their own loaders. Every other
        // type, including unknown, uses the general one.
        if (type == hardware::ComponentType::compressionstrap)
            loaded = HwcFileParser::loadCompressionStrapBaseInfo(path);
        else if (type == hardware::ComponentType::linearray || type == hardware::ComponentType::sub
                 || type == hardware::ComponentType::pointsource)
            loaded = HwcFileParser::loadLoudspeakerBaseInfo(path);
        else
            loaded = HwcFileParser::loadHardwareComponentBaseInfo(path);
        // A loader that returns null prints {"component": false} instead of an error.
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
    // The folder is required. With only the folder given, the output holds just the option_types
    // list.
    if (argc < 2)
    {
        std::cerr << "usage: hwc_base_info_dump FOLDER FILE...\n";
        return 2;
    }
    const std::string folder = argv[1];
    // The option types that have a builder: options of other types are dropped by the reader.
    std::cout << "{\"option_types\": [";
    bool first = true;
    // The comma in the if body sets first to false only after a name was printed, so the separator
    // logic stays correct when some builders are absent.
    for (const char* type : { "assemblyorientation", "cardioidorientation", "clusterconfig", "spmfile", "horncert" })
        if (data::options::OptionFactory::Instance().GetBuilder(type))
            std::cout << (first ? "" : ", ") << quoted(type), first = false;
    std::cout << "]";
    // Each file is keyed by its name as given and loaded from folder + "/" + name, in argument
    // order.
    for (int i = 2; i < argc; ++i)
        std::cout << ",\n" << quoted(argv[i]) << ": " << load(folder + "/" + argv[i]);
    std::cout << "\n}\n";
    return 0;
}
