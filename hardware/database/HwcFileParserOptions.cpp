/*
 * Builds a component's option tree from the Options part of its file. readHwcOptions makes a root
 * Option named after the component. readHwcOptionGroups turns each OptionGroup into a node, fills
 * it with options from the OptionFactory builder for the group's datatype, recurses into nested
 * groups, warns on an undefined default and adds the node to its parent. readDependencies attaches
 * dependency lists to each option that parsed. The root is linked into the factory and set on the
 * option manager only when readHwcOptionGroups reports acceptance.
 */
#include "hardware/database/HwcFileParser.h"
#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HwcWords.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "options/OptionFactory.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace velmora {

using data::options::DependencyElement;
using data::options::Option;
using data::options::OptionDependency;
using data::options::OptionFactory;

namespace {

// The attribute's std::string is read as UTF-8 into a juce::String.
juce::String attributeText(const juce::XmlElement* element, const char* name)
{
    return juce::String::fromUTF8(hwc::attribute(element, name).c_str());
}

// The Dependency children of the option element's first Dependencies, each a list of the
// Option children that carry both "path" and "name".
void readDependencies(const juce::XmlElement* optionElement, Option& option, const juce::String& componentName)
{
    const juce::XmlElement* dependencies = hwc::firstChild(optionElement, elemDependencies);
    for (const auto* dependency : hwc::childrenNamed(dependencies, elemDependency))
    {
        std::vector<DependencyElement> elements;
        for (const auto* required : hwc::childrenNamed(dependency, elemOption))
        {
            // An option missing path or name is skipped, and a Dependency left with no options
            // adds nothing.
            if (!hwc::hasAttribute(required, attrPath) || !hwc::hasAttribute(required, attribName))
                continue;
            // Each element carries the component name, path, name and isActive, which is true when
            // absent.
            elements.push_back({ componentName, attributeText(required, attrPath), attributeText(required, attribName),
                                 hwc::yesNoAttribute(required, attribIsActive, true) });
        }
        if (elements.empty())
            continue;
        // The option's lock is held only while one dependency is added.
        std::lock_guard<const Lock> guard(option.getLock());
        option.AddDependency(OptionDependency(std::move(elements)));
    }
}

// The typed options of one group; a datatype without a builder keeps none of them.
void readGroupOptions(const juce::XmlElement* group, Option& node, const juce::String& componentName)
{
    const auto options = hwc::childrenNamed(group, elemOption);
    // No Option children returns before the factory lookup.
    if (options.empty())
        return;
    const OptionFactory::Builder build = OptionFactory::Instance().GetBuilder(node.getDatatype());
    if (!build)
        return;
    for (const auto* element : options)
    {
        auto option = build(attributeText(element, attribName));
        // Options the builder refuses, or that fail ParseOption, are dropped before their
        // dependencies are read.
        if (option == nullptr || !option->ParseOption(element))
            continue;
        readDependencies(element, *option, componentName);
        node.AddOption(option); // a second option of one name is refused silently
    }
}

} // namespace

bool HwcFileParser::readHwcOptionGroups(juce::XmlElement* element, std::shared_ptr<Option> parent,
                                        hardware::HardwareComponentImpl* component)
{
    if (parent == nullptr)
        return false;
    const juce::String componentName =
        component == nullptr ? juce::String() : juce::String::fromUTF8(component->getName().c_str());
    // Holds only the last AddOption result: with group A accepted and group B refused it returns
    // false, and with no groups it stays false.
    bool accepted = false;
    for (auto* group : hwc::childrenNamed(element, elemOptionGroup))
    {
        auto node = std::make_shared<Option>(attributeText(group, attribName), attributeText(group, attribDataType),
                                             hwc::yesNoAttribute(group, attribRequired, false),
                                             attributeText(group, attribDefault),
                                             hwc::yesNoAttribute(group, attribHideApi, false));
        readGroupOptions(group, *node, componentName);
        // Nested groups become children of node; their result is ignored.
        readHwcOptionGroups(group, node, component);
        const juce::String defaultName = node->getDefaultOptionName();
        // The default is looked up by Option::KeyOf among node's children; a missing one only
        // writes a warning, and the group is still added.
        const int defaultKey = Option::KeyOf(defaultName);
        if (defaultName.isNotEmpty()
            && node->GetOption([defaultKey](const Option::Ptr& child) { return child->getKey() == defaultKey; }, false)
                   == nullptr)
            StandardErrorWriter::writeLine("The given default option name, '" + defaultName.toStdString()
                                           + "' is not defined for BSF '" + componentName.toStdString() + "'.");
        accepted = parent->AddOption(node);
    }
    return accepted;
}

void HwcFileParser::readHwcOptions(juce::XmlElement* options, hardware::HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    auto root = std::make_shared<Option>(juce::String::fromUTF8(component->getName().c_str()), juce::String(), false,
                                         juce::String(), false);
    // On false the root is neither linked nor set, e.g. when Options holds no OptionGroup.
    if (!readHwcOptionGroups(options, root, component))
        return;
    // A name registered before keeps its tree; this one is still the component's own.
    OptionFactory::Instance().LinkComponentRoot(root);
    component->getOptionManager().SetRootOption(root);
}

} // namespace velmora
