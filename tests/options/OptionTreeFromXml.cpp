/*
 * Builds an option tree from an Options XML text. installOptions also links that tree under the
 * factory and sets it as the component's root. readGroups works depth first: a group gets its
 * factory-built, parsed options with their dependencies, then its subgroups, and only after that
 * is it added to its parent. Its return value is the acceptance of the last group at its own
 * level, and for the top level that decides whether a root is returned at all.
 */
#include "OptionTreeFromXml.h"

#include "options/OptionFactory.h"

#include <juce_core/juce_core.h>

namespace velmora::testing {

using data::options::Option;

namespace {

// An absent attribute gives the fallback. A present one is true when its text, leading spaces
// removed, starts with '1', 't' or 'y' in any case. So " Yes" and "true" are true, while "no" and
// an empty value are false.
bool yes(const juce::XmlElement& element, const char* attribute, bool fallback)
{
    if (!element.hasAttribute(attribute))
        return fallback;
    const auto text = element.getStringAttribute(attribute).trimStart();
    return text.startsWithChar('1') || text.startsWithIgnoreCase("t") || text.startsWithIgnoreCase("y");
}

// Each Dependency child becomes one OptionDependency made of those Option entries that carry both
// path and name, each tagged with the component name. isActive defaults to true. A Dependency with
// no usable entry adds nothing.
void addDependencies(const juce::XmlElement& optionElement, Option& option, const juce::String& componentName)
{
    const auto* dependencies = optionElement.getChildByName("Dependencies");
    if (!dependencies)
        return;
    for (const auto* dependency : dependencies->getChildWithTagNameIterator("Dependency")) {
        std::vector<data::options::DependencyElement> elements;
        for (const auto* required : dependency->getChildWithTagNameIterator("Option"))
            if (required->hasAttribute("path") && required->hasAttribute("name"))
                elements.push_back({ componentName, required->getStringAttribute("path"),
                                     required->getStringAttribute("name"), yes(*required, "isActive", true) });
        if (!elements.empty())
            option.AddDependency(data::options::OptionDependency(std::move(elements)));
    }
}

bool readGroups(const juce::XmlElement& element, const Option::Ptr& parent, const juce::String& componentName)
{
    bool result = false;
    for (const auto* groupElement : element.getChildWithTagNameIterator("OptionGroup")) {
        // required and hideApi default to false when absent, and default is the text of that
        // attribute.
        auto group = std::make_shared<Option>(groupElement->getStringAttribute("name"),
                                              groupElement->getStringAttribute("datatype"),
                                              yes(*groupElement, "required", false),
                                              groupElement->getStringAttribute("default"),
                                              yes(*groupElement, "hideApi", false));
        for (const auto* optionElement : groupElement->getChildWithTagNameIterator("Option")) {
            // The builder is chosen by the group's datatype word. An unknown word gives null, and
            // that option is skipped just like one that fails to parse.
            auto option = data::options::OptionFactory::Instance().Build(group->getDatatype(),
                                                                          optionElement->getStringAttribute("name"));
            if (!option || !option->ParseOption(optionElement))
                continue;
            addDependencies(*optionElement, *option, componentName);
            group->AddOption(option);
        }
        // Subgroups are read before the group joins its parent; their own acceptance result is not
        // used here.
        readGroups(*groupElement, group, componentName);
        // Overwritten on each pass, so only the last group decides the result.
        result = parent->AddOption(group);
    }
    return result;
}

} // namespace

Option::Ptr optionTreeFromXml(const std::string& componentName, const std::string& optionsXml)
{
    const auto document = juce::parseXML(juce::String(optionsXml));
    if (!document)
        return nullptr;
    // The root takes the component's name, with an empty datatype and no default.
    auto root = std::make_shared<Option>(juce::String(componentName), "", false, "", false);
    return readGroups(*document, root, juce::String(componentName)) ? root : nullptr;
}

bool installOptions(hardware::HardwareComponentImpl& component, const std::string& optionsXml)
{
    auto root = optionTreeFromXml(component.getName(), optionsXml);
    if (!root)
        return false;
    // The root is linked under the factory before the manager takes it as the component's root.
    data::options::OptionFactory::Instance().LinkComponentRoot(root);
    component.getOptionManager().SetRootOption(root);
    return true;
}

} // namespace velmora::testing
