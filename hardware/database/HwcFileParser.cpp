/*
 * Reads hardware component archives into base-information objects. readMainDocument opens the zip
 * and parses its "Main.xml". loadBaseInfo accepts only a Root document element, creates the
 * object, and has readBaseInfo fill in Info, then Mechanical's connection options and connections,
 * then the Root-level Options. buildPath climbs from an element to the root with parentUnder and
 * joins the "path" attributes found on the way down.
 */
#include "hardware/database/HwcFileParser.h"

#include "core/zip/ZipFile.h"
#include "hardware/database/HwcWords.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <juce_core/juce_core.h>

namespace velmora {

namespace {

// The parent of element in the tree under root; null when element is root or not under it.
const juce::XmlElement* parentUnder(const juce::XmlElement* root, const juce::XmlElement* element)
{
    // Depth-first with an explicit stack: documents are bounded in depth, but this keeps the
    // search from depending on it.
    std::vector<const juce::XmlElement*> pending { root };
    // Each node popped has its children tested before any is searched, so the first node holding
    // element as a direct child is returned.
    while (!pending.empty())
    {
        const juce::XmlElement* node = pending.back();
        pending.pop_back();
        for (const auto* child : node->getChildIterator())
        {
            if (child == element)
                return node;
            pending.push_back(child);
        }
    }
    return nullptr;
}

} // namespace

using hardware::CompressionStrapImpl;
using hardware::HardwareComponentImpl;

void HwcFileParser::readInfo(juce::XmlElement* root, juce::XmlElement* info, HardwareComponentImpl* component)
{
    if (root == nullptr || component == nullptr)
        return;
    std::vector<std::string> aliases;
    for (const auto* alias : hwc::childrenNamed(hwc::firstChild(info, elemAliases), elemAlias))
        aliases.push_back(hwc::text(alias));
    {
        // The fields are written inside their own block, so the FileFields object ends before the
        // aliases are set.
        HardwareComponentImpl::FileFields fields(*component);
        fields.componentType = hardware::componentTypeFromString(hwc::childText(info, elemType));
        fields.name = hwc::childText(info, elemName);
        fields.family = hwc::childText(info, elemFamily);
        fields.description = hwc::childText(info, elemDesc);
        fields.version = hwc::readNumber(hwc::attribute(root, attrVersion));
    }
    component->setAliases(std::move(aliases));
}

std::unique_ptr<juce::XmlElement> HwcFileParser::readMainDocument(const std::string& path)
{
    ZipFile archive(path);
    std::string text;
    if (!hwc::readTextEntry(archive, xmlMain, text))
        return nullptr;
    return hwc::parseDocument(text);
}

void HwcFileParser::readBaseInfo(juce::XmlElement* root, HardwareComponentImpl* component)
{
    readInfo(root, hwc::firstChild(root, elemInfo), component);
    // Errors thrown by readConnections are not caught here or in loadBaseInfo. The partly filled
    // object is then dropped, and the load returns nothing.
    if (auto* mechanical = hwc::firstChild(root, elemMechanical))
    {
        if (auto* options = hwc::firstChild(mechanical, elemConnectionOptions))
            readConnectionOptions(options, component);
        if (auto* connections = hwc::firstChild(mechanical, elemConnections))
            readConnections(connections, component);
    }
    // Only a direct child of Root: options inside Mechanical are not read.
    if (auto* options = hwc::firstChild(root, elemOptions))
        readHwcOptions(options, component);
}

template <typename T>
std::shared_ptr<T> HwcFileParser::loadBaseInfo(const std::string& path)
{
    const auto root = readMainDocument(path);
    // A file that is not a readable archive, or whose document is not Root, yields null rather
    // than an empty component.
    if (root == nullptr || !hwc::hasTag(root.get(), elemRoot))
        return nullptr;
    auto component = std::make_shared<T>();
    readBaseInfo(root.get(), component.get());
    return component;
}

std::shared_ptr<HardwareComponentImpl> HwcFileParser::loadHardwareComponentBaseInfo(const std::string& path)
{
    return loadBaseInfo<HardwareComponentImpl>(path);
}

std::shared_ptr<CompressionStrapImpl> HwcFileParser::loadCompressionStrapBaseInfo(const std::string& path)
{
    return loadBaseInfo<CompressionStrapImpl>(path);
}

std::shared_ptr<hardware::LoudspeakerImpl> HwcFileParser::loadLoudspeakerBaseInfo(const std::string& path)
{
    return loadBaseInfo<hardware::LoudspeakerImpl>(path);
}

std::string buildPath(juce::XmlElement* root, const juce::XmlElement* element)
{
    if (root == nullptr || element == nullptr)
        return {};
    // The chain from element up to root; an element outside root contributes only its own path.
    std::vector<const juce::XmlElement*> chain { element };
    // Each step calls parentUnder, which searches again from root, so the cost grows with the
    // element's depth.
    while (chain.back() != root)
    {
        const juce::XmlElement* parent = parentUnder(root, chain.back());
        // An element outside root stops the climb here. The chain then holds only element, so only
        // its own attribute counts.
        if (parent == nullptr)
            break;
        chain.push_back(parent);
    }
    std::string prefix;
    for (auto level = chain.rbegin(); level != chain.rend(); ++level)
    {
        prefix += hwc::attribute(*level, attrPath);
        // A slash is added only once prefix has text and lacks one. Example: root "a", a middle
        // level with no path, and element "b" give "a/", then "a/" again, then "a/b/".
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
    }
    return prefix;
}

} // namespace velmora
