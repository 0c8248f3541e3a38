/*
 * Lists and reads hardware options from the OptionFactory singleton's option tree. Both commands
 * hold the command's lock and clear the response first. They take the factory's own lock only
 * around the tree lookup, then read the options they found after it is released. Hidden options
 * are filtered out both when leaves are gathered and again when rows are written, so none reach a
 * response.
 */
#include "commands/factory/FactoryOptionCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "options/OptionFactory.h"
#include "options/tree/Option.h"
#include "options/tree/OptionPath.h"
#include "options/tree/ParsableOption.h"

#include <mutex>

namespace velmora::commands::factory {

namespace options = data::options;

namespace {

bool isHidden(const options::Option::Ptr& option)
{
    return option->getHideApi();
}

// Keeps, in tree order, the leaves that the node reports which are not hidden.
std::vector<options::Option::Ptr> visibleLeaves(const options::Option::Ptr& node)
{
    std::vector<options::Option::Ptr> result;
    for (auto& leaf : node->GetOptions(options::Option::IsLeafOption, true))
        if (!isHidden(leaf))
            result.push_back(std::move(leaf));
    return result;
}

// The component name: the first name of the option's full path.
std::string componentOf(const options::Option::Ptr& option)
{
    // Example: a full path "Rack/Output/Gain" gives "Rack". A path without a slash, or one that
    // starts with a slash, gives an empty name.
    const auto fullPath = option->GetRelativePath(0, 0).toStdString();
    const auto slash = fullPath.find('/');
    return slash == std::string::npos || slash == 0 ? std::string() : fullPath.substr(0, slash);
}

} // namespace

FactoryOptionCommands::~FactoryOptionCommands() = default;

std::vector<options::Option::Ptr> FactoryOptionCommands::GetOptions(const options::Option::Ptr& node,
                                                                    const std::string& path)
{
    // A null node gives an empty result, so callers can pass an unchecked lookup result.
    if (node == nullptr)
        return {};
    const auto found = node->GetOption(juce::StringRef(path.c_str()));
    if (found == nullptr || isHidden(found))
        return {};
    if (found->getNumChildren() == 0)
        return { found };
    return visibleLeaves(found);
}

ResultCodes FactoryOptionCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    auto& factory = options::OptionFactory::Instance();
    std::string path;
    // OptionPath is required. Without it the request is BadRequest.
    if (!request.getValue("OptionPath", path))
        return ResultCodes::BadRequest;
    std::string name;
    // Name is appended first and the component is prepended afterwards, so the lookup path reads
    // component, OptionPath, Name. Swapping the two steps would put the component in the middle.
    if (request.getValue("Name", name))
        path = options::CreatePath({ juce::StringRef(path.c_str()), juce::StringRef(name.c_str()) }).toStdString();
    std::string component;
    if (request.getValue("HardwareComponentName", component))
        path = options::CreatePath({ juce::StringRef(component.c_str()), juce::StringRef(path.c_str()) }).toStdString();

    std::shared_ptr<options::ParsableOption> option;
    {
        std::lock_guard<const Lock> factoryGuard(factory.getLock());
        // Options that are not ParsableOption cast to null and so answer NotFound, just like a
        // missing path.
        option = std::dynamic_pointer_cast<options::ParsableOption>(factory.GetOption(juce::StringRef(path.c_str())));
    }
    if (option == nullptr || option->getHideApi())
        return ResultCodes::NotFound;
    option->AddToProperties(response);
    return ResultCodes::Ok;
}

ResultCodes FactoryOptionCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    auto& factory = options::OptionFactory::Instance();
    std::string component;
    const bool hasComponent = request.getValue("HardwareComponentName", component);
    options::Option::Ptr node;
    {
        std::lock_guard<const Lock> factoryGuard(factory.getLock());
        // Without a component, the lookup uses an empty path and the list starts from that node.
        node = factory.GetOption(hasComponent ? juce::StringRef(component.c_str()) : juce::StringRef(""));
    }
    if (node == nullptr)
        return ResultCodes::NotFound;

    std::vector<options::Option::Ptr> found;
    std::string path;
    std::vector<std::string> paths;
    // OptionPath wins over OptionPaths. The same option reached through two entries of OptionPaths
    // appears twice. With neither key, every visible leaf below the node is listed.
    if (request.getValue("OptionPath", path))
        found = GetOptions(node, path);
    else if (request.getValue("OptionPaths", paths))
        for (const auto& each : paths)
        {
            auto some = GetOptions(node, each);
            found.insert(found.end(), some.begin(), some.end());
        }
    else
        found = visibleLeaves(node);

    data::PropertyTable table;
    table.addHeader({ "HardwareComponentName", "OptionPath", "Name", "Type", "IsRequired", "IsDefault", "Dependencies" });
    for (const auto& option : found)
    {
        if (isHidden(option))
            continue;
        const auto* parent = option->getParent();
        // A non-empty component from the request labels every row. Otherwise each row takes the
        // first name of its own path. IsRequired reflects the parent's required flag and is false
        // for an option without a parent.
        table.addRow({ hasComponent && !component.empty() ? component : componentOf(option),
                       option->GetRelativePath(1, 1).toStdString(), option->getName().toStdString(),
                       option->getDatatype().toStdString(), parent != nullptr && parent->getRequired(),
                       option->getIsDefault(), option->GetDependencyListString() });
    }
    response.add("OptionPaths", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::factory
