/*
 * Reads and changes the options of a hardware component. Get answers one active option's
 * properties, GetList tables every active option, Set activates an option and Remove clears one.
 * Each verb first fills an OptionRequest, which reads "UID" and, except for GetList, "OptionPath",
 * then asks the engine for the component. Options marked hidden from the API are treated as
 * absent. Set and Remove hold the owning cluster's lock through ClusterGuard while they change the
 * component.
 */
#include "commands/hardware/HardwareOptionCommands.h"

#include "commands/hardware/ComponentAccess.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "options/tree/OptionPath.h"
#include "options/tree/ParsableOption.h"

namespace velmora::commands::hardware {

namespace {

using velmora::hardware::HardwareComponent;
using velmora::hardware::HardwareComponentImpl;
using data::options::Option;

// The keys every verb reads and the component they name. Absent keys and keys of another type
// are alike InvalidArgument; an empty "OptionPath" too. Without an engine NotReady.
struct OptionRequest
{
    // Filled only by read(), and left empty when withPath is false.
    std::string optionPath;
    std::shared_ptr<HardwareComponent> component;

    // Keys are checked before the engine, so a bad request answers InvalidArgument even when there
    // is no engine.
    ResultCodes read(const data::Properties& request, bool withPath)
    {
        uint64_t uid = 0;
        if (!request.getValue("UID", uid))
            return ResultCodes::InvalidArgument;
        if (withPath && (!request.getValue("OptionPath", optionPath) || optionPath.empty()))
            return ResultCodes::InvalidArgument;
        const auto engine = EngineFactory::GetEngine();
        if (!engine)
            return ResultCodes::NotReady;
        component = engine->GetHWComponentFromClusters(uid);
        // An unknown UID gives NotFound and leaves component empty.
        return component ? ResultCodes::Ok : ResultCodes::NotFound;
    }

    // The path joined with a non-empty "Name" (lower-cased), else the path as sent.
    std::string pathWithName(const data::Properties& request) const
    {
        std::string name;
        if (!request.getValue("Name", name) || name.empty())
            return optionPath;
        // Both parts are passed as StringRefs over the local strings, which outlive the CreatePath
        // call.
        return data::options::CreatePath({ juce::StringRef(optionPath.c_str()), juce::StringRef(name.c_str()) })
            .toStdString();
    }
};

} // namespace

HardwareOptionCommands::~HardwareOptionCommands() = default;

ResultCodes HardwareOptionCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    OptionRequest read;
    if (const ResultCodes code = read.read(request, true); code != ResultCodes::Ok)
        return code;
    // The concrete type is needed for its lock and its option manager; any other implementation
    // gives InternalError.
    const auto impl = std::dynamic_pointer_cast<HardwareComponentImpl>(read.component);
    if (!impl)
        return ResultCodes::InternalError;
    const std::string text = read.pathWithName(request);
    Option::Ptr active;
    {
        // The component's own lock is held only for the lookup, and the returned pointer is used
        // after the lock is released.
        std::lock_guard<const Lock> componentGuard(impl->getLock());
        active = impl->getOptionManager().GetActiveOption(juce::StringRef(text.c_str()));
    }
    const auto parsable = std::dynamic_pointer_cast<data::options::ParsableOption>(active);
    // A hidden option, or one that is not a ParsableOption, answers NotFound, the same as when no
    // option is active.
    if (!parsable || parsable->getHideApi())
        return ResultCodes::NotFound;
    parsable->AddToProperties(response);
    return ResultCodes::Ok;
}

ResultCodes HardwareOptionCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    OptionRequest read;
    if (const ResultCodes code = read.read(request, false); code != ResultCodes::Ok)
        return code;
    const std::string& componentName = read.component->getName();
    data::PropertyTable table;
    table.addHeader({ "HardwareComponentName", "OptionPath", "Name", "Type", "IsRequired", "IsDefault", "Dependencies" });
    for (const auto& option : read.component->getActiveOptions())
    {
        if (!option || option->getHideApi())
            continue;
        // The option's parent supplies "IsRequired", which is false when there is no parent.
        const Option* type = option->getParent();
        table.addRow({ componentName, option->GetRelativePath(1, 1).toStdString(), option->getName().toStdString(),
                       option->getDatatype().toStdString(), type != nullptr && type->getRequired(),
                       option->getIsDefault(), option->GetDependencyListString() });
    }
    // Sent even when no option is active or every option is hidden, in which case the table has
    // only its header.
    response.add("OptionPaths", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes HardwareOptionCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    OptionRequest read;
    if (const ResultCodes code = read.read(request, true); code != ResultCodes::Ok)
        return code;
    const Option::Ptr option = read.component->getOption(read.pathWithName(request));
    // Unknown or hidden options are Failed here, unlike Get, which answers NotFound.
    if (!option || option->getHideApi())
        return ResultCodes::Failed;
    // Must stay alive until setActiveOption returns; a component outside any cluster gets a guard
    // that holds nothing.
    const ClusterGuard cluster(*read.component);
    return read.component->setActiveOption(option) ? ResultCodes::Ok : ResultCodes::Failed;
}

ResultCodes HardwareOptionCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    OptionRequest read;
    if (const ResultCodes code = read.read(request, true); code != ResultCodes::Ok)
        return code;
    // As in Get, only a HardwareComponentImpl is accepted; any other type answers InternalError
    // before any cluster lock is taken.
    if (!std::dynamic_pointer_cast<HardwareComponentImpl>(read.component))
        return ResultCodes::InternalError;
    // Unlike Set, Remove does not join the path with "Name": it clears by "OptionPath" alone.
    const ClusterGuard cluster(*read.component);
    // The exact text: the stored type paths are lower case, so another case clears nothing.
    return read.component->clearActiveOption(read.optionPath) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::hardware
