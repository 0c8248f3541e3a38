/*
 * Registers predefined cluster files found under a folder by the Name in their Info element, and
 * later rebuilds a LoudspeakerCluster from a registered file on request. initialize must succeed
 * before the lookups return anything, and load and loadComposition also need
 * HardwareComponentFactory to be ready. Each lookup reads the file again through readDocument.
 * load then sets the placement, turns the Composition element into component entries through
 * loadComposition, and adds them in one paused layout pass via addComposition. Cluster EQ presets
 * and the assembly are applied only after that. Every public method takes lock, and load nests
 * readRegistered and loadComposition inside it.
 */
#include "hardware/database/predefined/PredefinedClustersFactory.h"

#include "cluster/model/ClusterAssemblyFactory.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/Orientation.h"
#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/HwcWords.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/BuildingCluster.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "options/tree/OptionConstants.h"
#include "options/tree/OptionPath.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>

namespace velmora::hardware {

namespace fs = std::filesystem;

namespace {

// The document element of the file; null when it cannot be read (a folder, gone, larger than the
// text limit) or does not parse.
std::unique_ptr<juce::XmlElement> readDocument(const std::string& file)
{
    // The error_code overloads report a missing or unreadable path through error instead of
    // throwing.
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return nullptr;
    const auto size = fs::file_size(file, error);
    // Files above the same limit as archive text entries are refused before the buffer is
    // allocated.
    if (error || size > static_cast<std::uintmax_t>(hwc::maxTextEntryBytes))
        return nullptr;
    std::ifstream stream(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that shrank after its size was taken fails the read and gives null.
    if (!stream.read(text.data(), static_cast<std::streamsize>(size)))
        return nullptr;
    // As for component files, text ends at the first zero byte.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return hwc::parseDocument(text);
}

std::string trimmedChild(const juce::XmlElement* info, const char* name)
{
    return hwc::trim(hwc::childText(info, name));
}

// A C integer: leading blanks, an optional sign, the decimal digits up to the first other
// character; no digits reads as 0. Saturates instead of overflowing.
int64_t readQuantity(const std::string& text)
{
    std::size_t at = 0;
    // Blanks are space and codes 9 to 13, the same set hwc::trim removes.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    // Once value reaches limit, further digits are ignored, so value * 10 + 9 stays below the
    // int64 maximum; a string of thirty nines yields a value near limit instead of overflowing.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 10 - 10;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (value < limit)
            value = value * 10 + (text[at] - '0');
    // Example: " -12abc" gives -12 and "x" gives 0; a zero or negative result makes
    // loadComposition skip the element.
    return negative ? -value : value;
}

// The preset references of a Filters element, the scope word defaulting to fallbackScope.
std::vector<EQFilterDataItem> readFilterItems(const juce::XmlElement* filters, const char* fallbackScope)
{
    std::vector<EQFilterDataItem> items;
    for (const auto* filter : hwc::childrenNamed(filters, elemFilter))
    {
        EQFilterDataItem item;
        // A Scope attribute that is present but empty is passed on as the empty word;
        // fallbackScope is not used for it.
        item.scope = acoustics::filterScopeFromString(hwc::hasAttribute(filter, "Scope") ? hwc::attribute(filter, "Scope")
                                                                                          : std::string(fallbackScope));
        item.type = hwc::attribute(filter, "Type");
        // The preset name is read from the lower-case attribute "name", unlike Scope and Type;
        // attribute names match exactly.
        item.name = hwc::attribute(filter, "name");
        items.push_back(std::move(item));
    }
    return items;
}

// Offers each entry to the cluster in order; an entry the cluster refuses is dropped. A cardioid
// entry that was added faces backward when its model has that choice.
void addEntries(model::LoudspeakerCluster& cluster, const std::vector<PredefinedClusterComponentOptions>& entries)
{
    // Both option paths are built once, outside the loop.
    const std::string cardioidPath = data::options::CARDIOID_ORIENTATION_OPTION_TYPE_PATH.toStdString();
    const std::string backwardPath = data::options::CreatePath({ data::options::CARDIOID_ORIENTATION_OPTION_TYPE_PATH,
                                                                 data::options::OPTION_CARDIOID_ORIENTATION_BACKWARD })
                                         .toStdString();
    for (const auto& entry : entries)
    {
        // Short-circuit: addComponent runs only after canAddComponent has accepted the entry.
        if (!cluster.canAddComponent(entry.component, entry.connectionOption)
            || !cluster.addComponent(entry.component, entry.connectionOption))
            continue;
        // The backward option is set only when the component has the cardioid option and the
        // backward choice exists under it.
        if (entry.cardioid && entry.component->hasOption(cardioidPath))
            if (const auto backward = entry.component->getOption(backwardPath))
                entry.component->setActiveOption(backward);
    }
}

} // namespace

void addComposition(model::LoudspeakerCluster& cluster, const std::vector<PredefinedClusterComponentOptions>& entries)
{
    // The pause takes the implementation class; dynamic_cast gives null for any other kind of
    // LoudspeakerCluster.
    auto* impl = dynamic_cast<model::LoudspeakerClusterImpl*>(&cluster);
    {
        // A layout pass lays out the whole stack and weighs its safety: run after every copy, n
        // copies would cost n passes over up to n components each. No addition depends on the
        // layout (the joints it looks at, at the free end of the stack, are free with or without
        // a pass), so one pass at the end lays out the same stack, and rolls a flown cluster hung
        // from pick points in its plane y = 0 to the same rest.
        const model::ScopePauseInternalUpdates pause(impl);
        addEntries(cluster, entries);
    }
    // The assembly offset follows the bounds of the laid-out stack, as after a single addition.
    cluster.syncAssemblyOffset();
}

PredefinedClustersFactory& PredefinedClustersFactory::instance()
{
    // A function-local static, constructed once on first call; C++11 makes that construction
    // thread-safe.
    static PredefinedClustersFactory factory;
    return factory;
}

bool PredefinedClustersFactory::initialize(const std::string& path)
{
    std::lock_guard<const Lock> guard(lock);
    // A repeat call does not rescan. It succeeds only for the same path string as before, compared
    // as text rather than as resolved folders.
    if (initialized)
        return path == folderPath;
    if (path.empty())
        return false;
    std::error_code error;
    // The path is made absolute only for scanning; folderPath keeps it as given.
    const auto folder = fs::absolute(fs::path(path), error);
    if (error || !fs::is_directory(folder, error))
        return false;

    // Files that cannot be read, lack the root tag or lack an Info child are skipped without
    // notice.
    for (const auto& file : HardwareComponentFactory::collectFiles(folder.string(), ".xml"))
    {
        const auto root = readDocument(file);
        if (root == nullptr || !hwc::hasTag(root.get(), elemRoot))
            continue;
        const auto* info = hwc::firstChild(root.get(), elemInfo);
        if (info == nullptr)
            continue;
        // The untrimmed Name text is the key, so surrounding blanks stay part of the registered
        // name; a later file with the same name replaces the earlier path.
        clusters[hwc::childText(info, elemName)] = file;
    }
    folderPath = path;
    // initialized is set only after a successful scan, so a failed call leaves the factory open to
    // another path.
    initialized = true;
    return true;
}

bool PredefinedClustersFactory::isInitialized() const
{
    std::lock_guard<const Lock> guard(lock);
    return initialized;
}

std::string PredefinedClustersFactory::getPath() const
{
    std::lock_guard<const Lock> guard(lock);
    return folderPath;
}

std::vector<std::string> PredefinedClustersFactory::getNames() const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<std::string> names;
    // Names come out in the container's iteration order.
    names.reserve(clusters.size());
    for (const auto& entry : clusters)
        names.push_back(entry.first);
    return names;
}

std::unique_ptr<juce::XmlElement> PredefinedClustersFactory::readRegistered(const std::string& name) const
{
    // getPredefinedClusterInfo and load call this while already holding lock, so the nested
    // locking relies on Lock being re-entrant on the same thread.
    std::lock_guard<const Lock> guard(lock);
    if (!initialized)
        return nullptr;
    const auto found = clusters.find(name);
    if (found == clusters.end())
        return nullptr;
    // The file is read again on every call, so changes on disk since initialize show up here; a
    // file that no longer parses or has lost its Info gives null.
    auto root = readDocument(found->second);
    if (root == nullptr || hwc::firstChild(root.get(), elemInfo) == nullptr)
        return nullptr;
    return root;
}

std::shared_ptr<PredefinedClusterInfo> PredefinedClustersFactory::getPredefinedClusterInfo(const std::string& name) const
{
    std::lock_guard<const Lock> guard(lock);
    const auto root = readRegistered(name);
    if (root == nullptr)
        return nullptr;
    // Not null, because readRegistered returns only a root that has Info.
    const auto* info = hwc::firstChild(root.get(), elemInfo);
    auto result = std::make_shared<PredefinedClusterInfo>();
    // Each field is trimmed; a missing child gives empty text before conversion.
    result->name = trimmedChild(info, elemName);
    result->type = componentTypeFromString(trimmedChild(info, elemType));
    result->family = trimmedChild(info, elemFamily);
    result->configurationType = trimmedChild(info, elemConfigType);
    result->description = trimmedChild(info, elemDesc);
    result->splayMode = HardwareComponentImpl::splayModeFromString(trimmedChild(info, elemSplayMode));
    return result;
}

std::shared_ptr<model::LoudspeakerCluster> PredefinedClustersFactory::load(const std::string& name) const
{
    std::lock_guard<const Lock> guard(lock);
    const auto root = readRegistered(name);
    if (root == nullptr)
        return nullptr;
    auto& components = HardwareComponentFactory::instance();
    // Components are made through the hardware component factory; if it is not ready, no cluster
    // is made.
    if (!components.isReady())
        return nullptr;
    const auto* info = hwc::firstChild(root.get(), elemInfo);

    const std::shared_ptr<model::LoudspeakerCluster> cluster = model::LoudspeakerCluster::create();
    // The options of its components find the cluster while it is built here, outside the model.
    const hardware::BuildingCluster building(cluster);
    const std::string configType = trimmedChild(info, elemConfigType);
    // Matched ignoring case: "flown" sets "Flown", and any other or missing word sets "Default".
    if (std::equalIgnoreCase(configType, "Flown"))
        cluster->setConfigurationName("Flown");
    else if (std::equalIgnoreCase(configType, "Ground"))
        cluster->setConfigurationName("Ground");
    else
        cluster->setConfigurationName("Default");

    std::vector<EQFilterDataItem> clusterPresets;
    if (const auto* placement = hwc::firstChild(root.get(), elemCluster))
    {
        // A missing coordinate or angle child reads as 0 through readNumber.
        const math::Vector3T<double> location(hwc::childNumber(placement, elemX), hwc::childNumber(placement, elemY),
                                              hwc::childNumber(placement, elemZ));
        // The file gives these angles in radians already.
        const Orientation orientation(hwc::childNumber(placement, elemRoll), hwc::childNumber(placement, elemPitch),
                                      hwc::childNumber(placement, elemYaw));
        cluster->setLocationAndOrientation(location, orientation);
        // Cluster presets are read here but applied only once the composition exists, because they
        // are looked up by its first loudspeaker.
        if (const auto* filters = hwc::firstChild(placement, elemFilters))
            clusterPresets = readFilterItems(filters, "Cluster");
    }

    if (const auto* composition = hwc::firstChild(root.get(), elemComposition))
    {
        // The whole composition is added in one paused pass before the pivot point and roll are
        // set, so both see every component.
        addComposition(*cluster, loadComposition(composition));
        cluster->syncClusterPivotpoint();
        cluster->rollIfNecessary();
        const auto speakers = cluster->getChildren<Loudspeaker>();
        if (!speakers.empty())
        {
            std::vector<std::shared_ptr<acoustics::UniversalFilter>> filters;
            // Presets are looked up by the name of the first loudspeaker child only; the filters
            // of every item are gathered into one list.
            for (const auto& item : clusterPresets)
                for (auto& filter : components.getEQPreset(speakers.front()->getName(), item.scope, item.type, item.name))
                    filters.push_back(std::move(filter));
            // The active EQs are replaced only when at least one filter was found and the cluster
            // is the implementation class.
            if (!filters.empty())
                if (const auto impl = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster))
                    impl->setActiveEQs(std::move(filters), false);
        }
    }

    // A non-blank Assembly text in Info is parsed and applied after the composition is built.
    if (const std::string assembly = trimmedChild(info, elemAssembly); !assembly.empty())
        cluster->setAssembly(loudspeaker::ClusterAssemblyFactory::ParseClusterAssembly(assembly));
    // The splay mode whose value is 0 is applied only when the cluster accepts it.
    if (cluster->canSetSplayMode(static_cast<SplayMode>(0)))
        cluster->setSplayMode(static_cast<SplayMode>(0));
    return cluster;
}

std::vector<PredefinedClusterComponentOptions>
PredefinedClustersFactory::loadComposition(const juce::XmlElement* composition) const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<PredefinedClusterComponentOptions> result;
    auto& components = HardwareComponentFactory::instance();
    // Returns an empty list when components cannot be made or there is no element.
    if (!components.isReady() || composition == nullptr)
        return result;
    // Each copy is a full load; a file asking for millions must not exhaust memory and time.
    std::size_t copiesMade = 0;
    bool capped = false;
    // Direct children in document order; the order of result is the order in which addEntries
    // offers components to the cluster.
    for (const auto* element : composition->getChildIterator())
    {
        const std::string tag = element->getTagName().toStdString();
        // Tags are compared exactly here, not ignoring case as hasTag does.
        const bool isHardware = tag == elemHardwareComponent;
        const bool isLoudspeaker = tag == elemLoudspeaker;
        std::string name = hwc::attribute(element, "name");
        // A missing or empty name attribute falls back to the trimmed element text.
        if (name.empty())
            name = hwc::trim(hwc::text(element));
        const int64_t quantity =
            hwc::hasAttribute(element, attribQuantity) ? readQuantity(hwc::attribute(element, attribQuantity)) : 1;
        // The splay text defaults to "0.0" and is passed as text to each loudspeaker copy.
        const std::string splay = hwc::hasAttribute(element, "Splay") ? hwc::attribute(element, "Splay") : "0.0";
        // Quantity is read before the tag test, but unknown tags are skipped anyway; a zero or
        // negative quantity skips the element.
        if (quantity <= 0 || (!isHardware && !isLoudspeaker))
            continue;
        const bool cardioid = hwc::yesNoAttribute(element, "isCardioid", false);
        std::optional<std::string> connectionOption;
        // connectionOption stays empty unless a ConnectionOption child exists; it then holds that
        // child's trimmed name, which may be empty.
        if (const auto* option = hwc::firstChild(element, elemConnectionOption))
            connectionOption = hwc::trim(hwc::attribute(option, "name"));

        for (int64_t copy = 0; copy < quantity; ++copy)
        {
            // copiesMade spans all elements: with a cap of N and N - 1 copies already made, an
            // element asking for 3 makes one copy and then ends the whole load.
            if (copiesMade == maxCopiesPerLoad)
            {
                capped = true;
                break;
            }
            // Counted before the lookup, so copies whose component cannot be found still use up
            // the cap.
            ++copiesMade;
            std::shared_ptr<HardwareComponent> component;
            if (isHardware)
            {
                component = components.getHardwareComponent(name, true);
                if (!component)
                    continue;
                std::vector<std::string> pickPoints;
                // childrenNamed of a null PickPts gives an empty list, so an element without one
                // leaves the component's pick points unchanged.
                for (const auto* point : hwc::childrenNamed(hwc::firstChild(element, elemPickPts), elemPickPt))
                {
                    std::string pointName = hwc::trim(hwc::attribute(point, "name"));
                    if (pointName.empty())
                        pointName = hwc::trim(hwc::text(point));
                    if (!pointName.empty())
                        pickPoints.push_back(std::move(pointName));
                }
                if (!pickPoints.empty())
                    component->setPickpointsToActive(pickPoints);
            }
            else
            {
                const auto speaker = components.getLoudspeaker(name, true);
                if (!speaker)
                    continue;
                speaker->setSplayAngle(splay);
                if (const auto* filters = hwc::firstChild(element, elemFilters))
                {
                    std::vector<std::shared_ptr<acoustics::UniversalFilter>> presets;
                    for (const auto& item : readFilterItems(filters, "Loudspeaker"))
                        for (auto& preset : components.getEQPreset(speaker->getName(), item.scope, item.type, item.name))
                            presets.push_back(std::move(preset));
                    // When a Filters element exists, its presets replace the speaker's active EQs
                    // even if the list is empty, provided the speaker is the implementation class.
                    if (const auto impl = std::dynamic_pointer_cast<LoudspeakerImpl>(speaker))
                        impl->setActiveEQs(std::move(presets), false);
                }
                component = speaker;
            }
            // Every copy that was found is kept, with the element's connection option and cardioid
            // flag.
            result.push_back({ std::move(component), connectionOption, cardioid });
        }
        if (capped)
            break;
    }
    // The notice is written once per load, after the loop.
    if (capped)
    {
        StandardErrorWriter::writeLine("Predefined cluster composition asks for more than "
                                       + std::to_string(maxCopiesPerLoad) + " components; the rest are not made");
    }
    return result;
}

} // namespace velmora::hardware
