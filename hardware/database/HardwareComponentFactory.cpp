/*
 * Keeps the process-wide registry of hardware models found below one folder. initialize scans the
 * folder once for .bsf files, reads each file's base info, splits loudspeakers from other
 * components, patches the listed models, builds a fixed amplifier list and makes every pair's
 * connections mutual. Lookups by name or alias return either the shared base info or, on a full
 * load, a clone filled from the file. The data sets, active data and views of a full load are
 * cached through weak pointers, so later loads share them while an instance lives. Public calls
 * take one recursive mutex, which the full-load helpers expect held.
 */
#include "hardware/database/HardwareComponentFactory.h"

#include "core/zip/ZipFile.h"
#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareDatabaseError.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <set>
#include <utility>

namespace velmora::hardware {

namespace fs = std::filesystem;
using mechanical::Connection;
using mechanical::ConnectionOption;
using mechanical::ConnectionPosition;

namespace {

// Loudspeaker models that a scan gives patchedAmpModel as a supported amplifier and
// patchedTransducerCount as their transducer count.
const std::vector<std::string> ampPatchedModels = { "Lumo-A1", "Lumo-A2", "Lumo-A3" };
constexpr const char* patchedAmpModel = "Orvel-M";
constexpr uint32_t patchedTransducerCount = 3;

void writeLine(const std::string& line)
{
    StandardErrorWriter::writeLine(line);
}

// Compares the tail character by character after lowercasing both sides, so ".BSF" matches ".bsf";
// a suffix longer than the text never matches.
bool endsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

// The absolute form of a path: relative ones are taken from the working directory.
fs::path absolutePath(const std::string& text)
{
    std::error_code error;
    auto result = fs::absolute(fs::path(text), error);
    // On failure the result is an empty path, which initialize refuses as a folder.
    return error ? fs::path() : result;
}

template <typename T>
bool matchesName(const T& entry, const std::string& name)
{
    return entry->getName() == name;
}

// Name first, then aliases, entry by entry: an alias of an earlier entry wins over the name of a
// later one.
template <typename List>
typename List::value_type findByNameOrAlias(const List& list, const std::string& name)
{
    // An empty name matches nothing, not even an entry whose name or alias is empty.
    if (name.empty())
        return nullptr;
    for (const auto& entry : list)
    {
        if (entry->getName() == name)
            return entry;
        const auto aliases = entry->getAliases();
        if (std::find(aliases.begin(), aliases.end(), name) != aliases.end())
            return entry;
    }
    return nullptr;
}

template <typename List>
std::vector<std::string> uniqueNames(const List& list)
{
    // Keeps first-seen order and drops repeats by linear search, so the cost grows with the square
    // of the list length.
    std::vector<std::string> names;
    for (const auto& entry : list)
        if (std::find(names.begin(), names.end(), entry->getName()) == names.end())
            names.push_back(entry->getName());
    return names;
}

template <typename List>
std::vector<std::string> namesOfFamily(const List& list, const std::string& family)
{
    std::vector<std::string> names;
    // Unlike uniqueNames, repeated names are kept here.
    for (const auto& entry : list)
        if (entry->getFamily() == family)
            names.push_back(entry->getName());
    return names;
}

bool nearEqual(double a, double b)
{
    // Relative tolerance of 25 double epsilons, about 5.55e-15. Values whose larger magnitude is
    // below it count as equal, so residues near zero match 0. For example 1.0 and 1.0 + 4e-15
    // differ by at most 1.0 × 5.55e-15 and are equal.
    constexpr double tolerance = 25.0 * 2.220446049250313e-16;
    if (a == b)
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    return larger < tolerance || std::fabs(a - b) <= larger * tolerance;
}

bool nearEqual(const math::Matrix4x4T<double>& a, const math::Matrix4x4T<double>& b)
{
    // All 16 entries use the scalar test, and the first mismatch ends the loop.
    for (std::size_t i = 0; i < 16; ++i)
        if (!nearEqual(a[i], b[i]))
            return false;
    return true;
}

// Walks below folder depth first; a directory reached again through a link is not entered.
void collectBelow(const fs::path& folder, const std::string& extension, std::set<std::pair<dev_t, ino_t>>& visited,
                  std::vector<std::string>& result)
{
    struct stat info {};
    // The device and inode pair identifies a directory by whatever path it is reached; a folder
    // that cannot be stat-ed, or one seen before, is skipped.
    if (::stat(folder.c_str(), &info) != 0 || !visited.insert({ info.st_dev, info.st_ino }).second)
        return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    // An error while advancing ends this folder's listing but keeps what has been collected so
    // far.
    for (const fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
            return;
        const auto& entry = *it;
        std::error_code typeError;
        // is_directory follows links, so linked folders are walked, hence the visited set. A type
        // check that fails answers false, and the entry is then skipped.
        if (entry.is_directory(typeError))
            collectBelow(entry.path(), extension, visited, result);
        else if (entry.is_regular_file(typeError) && endsWithIgnoringCase(entry.path().filename().string(), extension))
            result.push_back(entry.path().string());
    }
}

std::shared_ptr<AmpImpl> buildAmp(const std::string& name, const std::string& description, double voltage,
                                  double power, uint64_t channels,
                                  const std::vector<std::pair<std::string, AmpConfig>>& rows)
{
    // The common fields are written in their own scope, so the FileFields object is gone before
    // AmpFields is opened.
    auto amp = std::make_shared<AmpImpl>();
    {
        HardwareComponentImpl::FileFields fields(*amp);
        fields.name = name;
        fields.componentType = ComponentType::amp;
        fields.family = "Orvel";
        fields.description = description;
    }
    AmpConfigMap table;
    for (const auto& [model, config] : rows)
        table.emplace(model, std::make_shared<AmpConfig>(config));
    AmpImpl::AmpFields fields(*amp);
    fields.ratedVoltage = voltage;
    fields.ratedPower = power;
    fields.channelCount = channels;
    fields.supportedLoudspeakers = std::move(table);
    return amp;
}

// Reads the component type of the file; false when the file is not a component file.
bool readComponentType(const std::string& file, ComponentType& type)
{
    // Opens the archive only to read Info and Type; the base-info loader chosen afterwards reads
    // the file again.
    ZipFile archive(file);
    std::string text;
    if (!hwc::readTextEntry(archive, xmlMain, text))
        return false;
    const auto root = hwc::parseDocument(text);
    if (root == nullptr || !hwc::hasTag(root.get(), elemRoot))
        return false;
    const auto* info = hwc::firstChild(root.get(), elemInfo);
    if (info == nullptr)
        return false;
    const auto* typeElement = hwc::firstChild(info, elemType);
    // Only a missing Info fails. A missing Type still succeeds, with the type converted from an
    // empty string.
    type = componentTypeFromString(typeElement != nullptr ? hwc::text(typeElement) : std::string());
    return true;
}

// The base information of the file by its component type; null when it is not a component file.
std::shared_ptr<HardwareComponentImpl> readBaseInfo(const std::string& file)
{
    ComponentType type = ComponentType::unknown;
    if (!readComponentType(file, type))
        return nullptr;
    // Line arrays, subs and point sources load as loudspeakers, straps as straps, and every other
    // type, unknown included, as a plain component.
    if (type == ComponentType::linearray || type == ComponentType::sub || type == ComponentType::pointsource)
        return HwcFileParser::loadLoudspeakerBaseInfo(file);
    if (type == ComponentType::compressionstrap)
        return HwcFileParser::loadCompressionStrapBaseInfo(file);
    return HwcFileParser::loadHardwareComponentBaseInfo(file);
}

} // namespace

HardwareComponentFactory& HardwareComponentFactory::instance()
{
    // Function-local static: built on the first call, with initialisation that C++11 makes
    // thread-safe.
    static HardwareComponentFactory factory;
    return factory;
}

std::string HardwareComponentFactory::getPath() const
{
    // The path as it was passed to initialize, not its absolute form.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return path;
}

std::vector<std::string> HardwareComponentFactory::collectFiles(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> result;
    std::set<std::pair<dev_t, ino_t>> visited;
    // Each call gets a fresh visited set, so separate scans do not share loop detection.
    collectBelow(fs::path(folder), extension, visited, result);
    return result;
}

bool HardwareComponentFactory::initialize(const std::string& newPath)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Once ready, the factory never scans again; a later call only reports whether it passes the
    // same path string, compared as given.
    if (isReady())
        return newPath == path;

    if (newPath.empty())
        return false;
    const auto folder = absolutePath(newPath);
    std::error_code error;
    // Paths that cannot be made absolute, or that are not directories, are refused before any
    // state is cleared.
    if (folder.empty() || !fs::is_directory(folder, error))
        return false;

    pathsByName.clear();
    cache.clear();
    components.clear();
    loudspeakers.clear();
    // The path is stored as passed, while the scan uses its absolute form.
    path = newPath;

    for (const auto& file : collectFiles(folder.string(), ".bsf"))
    {
        std::shared_ptr<HardwareComponentImpl> baseInfo;
        try
        {
            baseInfo = readBaseInfo(file);
        }
        catch (const std::bad_alloc&)
        {
            // Memory that one file could not get is no reason to lose the files already read.
            baseInfo = nullptr;
        }
        // A component without a name could never be looked up, and would stand in every list
        // with an empty name: refused like a damaged file.
        if (baseInfo == nullptr || baseInfo->getName().empty())
        {
            writeLine("'" + file + "' file format does not match or is corrupted.");
            continue;
        }
        // A later file with the same name overwrites the stored path, but both base infos stay in
        // the lists; uniqueNames hides the repeat and lookups find the first one.
        pathsByName[baseInfo->getName()] = file;
        // The runtime type decides the list: anything that is not a LoudspeakerImpl goes to
        // components.
        auto speaker = std::dynamic_pointer_cast<LoudspeakerImpl>(baseInfo);
        if (speaker == nullptr)
        {
            components.push_back(baseInfo);
            continue;
        }
        const auto& name = speaker->getName();
        if (std::find(ampPatchedModels.begin(), ampPatchedModels.end(), name) != ampPatchedModels.end())
        {
            {
                LoudspeakerImpl::SpeakerFields fields(*speaker);
                // The listed models gain patchedAmpModel and a fixed transducer count, whatever
                // their files say.
                fields.supportedAmps.push_back(patchedAmpModel);
            }
            speaker->setTransducerCount(patchedTransducerCount);
        }
        loudspeakers.push_back(speaker);
    }

    if (loudspeakers.empty())
    {
        // Empty lists are reported but do not fail: initialize still returns true.
        writeLine(path);
        writeLine("No loudspeaker files found!");
    }
    if (components.empty())
    {
        writeLine(path);
        writeLine("No component files found!");
    }
    // Amplifiers come from BuildStubbedAmps, not from files.
    amps = BuildStubbedAmps();

    // Components come first, then loudspeakers, so pairs mixing the two kinds are completed as
    // well.
    std::vector<std::shared_ptr<HardwareComponentImpl>> all(components.begin(), components.end());
    all.insert(all.end(), loudspeakers.begin(), loudspeakers.end());
    // Every unordered pair, each component with itself included, is completed in both directions;
    // 3 components give 6 pairs and 12 calls. An error thrown here leaves ready false.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i; j < all.size(); ++j)
        {
            addMissingConnectionsToHwcRhs(all[i], all[j]);
            addMissingConnectionsToHwcRhs(all[j], all[i]);
        }

    // The release store publishes the filled lists to any reader that loads ready with acquire
    // ordering.
    ready.store(true, std::memory_order_release);
    return true;
}

std::shared_ptr<Loudspeaker> HardwareComponentFactory::getLoudspeaker(const std::string& name, bool fullyLoad)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Aliases are accepted. Without fullyLoad the shared base info itself is returned, not a copy.
    const auto baseInfo = findByNameOrAlias(loudspeakers, name);
    if (baseInfo == nullptr || !fullyLoad)
        return baseInfo;
    return fullyLoadLoudspeaker(baseInfo);
}

std::shared_ptr<HardwareComponent> HardwareComponentFactory::getHardwareComponent(const std::string& name,
                                                                                  bool fullyLoad)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto baseInfo = findByNameOrAlias(components, name);
    if (baseInfo == nullptr || !fullyLoad)
        return baseInfo;
    return fullyLoadComponent(baseInfo);
}

namespace {

// Makes the default amplifier-channel presets of the data set the instance's active EQs.
void activateDefaultChannelPresets(LoudspeakerImpl& speaker, const acoustics::ElectroAcousticData& data)
{
    speaker.setActiveEQs(data.getEQPresets(acoustics::FilterScope::AmpChannel, "", true), true);
}

// What a full load writes into a loudspeaker's base info before its data sets are read (where a
// damaged file throws), and the data sets and views themselves. A load that throws puts it all
// back, so the base info never keeps half a model and the next load fails the same way.
class BaseInfoRollback
{
public:
    // Keeps the map and views by pointer, the active data set by name only, and the other fields
    // the parser can overwrite by value.
    explicit BaseInfoRollback(LoudspeakerImpl& speaker) : speaker(speaker)
    {
        map = speaker.getElectroAcousticMap();
        if (const auto active = speaker.getElectroAcousticData("").lock())
            activeName = active->name;
        views = speaker.getComponentViewsPtr();
        {
            HardwareComponentImpl::FileFields fields(speaker);
            name = fields.name;
            description = fields.description;
            weight = fields.weight;
            bom = fields.bom;
        }
        {
            LoudspeakerImpl::SpeakerFields fields(speaker);
            resolution = fields.speakerAmpResolution;
            excessPhase = fields.excessPhaseParams;
        }
        allowGain = speaker.getAllowControlOfGain();
        allowDelay = speaker.getAllowControlOfDelay();
        allowPolarity = speaker.getAllowControlOfPolarity();
        // The load fills copies: the held map and views are never written into.
        speaker.setElectroAcousticMap(std::make_shared<LoudspeakerImpl::DataSetMap>(
            map != nullptr ? *map : LoudspeakerImpl::DataSetMap()));
        speaker.setComponentViews(views != nullptr ? std::make_shared<std::vector<ComponentView>>(*views) : nullptr);
    }

    void restore()
    {
        // The active selection is cleared before the map is swapped back, so the saved name is
        // looked up in the restored map; an empty saved name leaves no active data set.
        speaker.setElectroAcousticData("");
        speaker.setElectroAcousticMap(map);
        if (!activeName.empty())
            speaker.setElectroAcousticData(activeName);
        speaker.setComponentViews(views);
        {
            HardwareComponentImpl::FileFields fields(speaker);
            fields.name = name;
            fields.description = description;
            fields.weight = weight;
            fields.bom = bom;
        }
        {
            LoudspeakerImpl::SpeakerFields fields(speaker);
            fields.speakerAmpResolution = resolution;
            fields.excessPhaseParams = excessPhase;
        }
        speaker.setAllowControlOfGain(allowGain);
        speaker.setAllowControlOfDelay(allowDelay);
        speaker.setAllowControlOfPolarity(allowPolarity);
    }

private:
    // Reference to the base info, so the rollback must not outlive it.
    LoudspeakerImpl& speaker;
    std::shared_ptr<LoudspeakerImpl::DataSetMap> map;
    std::string activeName;
    std::shared_ptr<std::vector<ComponentView>> views;
    std::string name;
    std::string description;
    double weight = 0.0;
    model::BOM bom;
    std::vector<uint64_t> resolution;
    hardware::ExcessPhaseParams excessPhase;
    bool allowGain = false;
    bool allowDelay = false;
    bool allowPolarity = false;
};

} // namespace

// Mutex held by the caller: the load writes into the shared base info and the cache.
std::shared_ptr<Loudspeaker> HardwareComponentFactory::fullyLoadLoudspeaker(const std::shared_ptr<LoudspeakerImpl>& baseInfo)
{
    const std::string& modelName = baseInfo->getName();
    // The cache holds weak pointers, so a hit needs an earlier instance still alive. Map, active
    // data and views must all survive and be non-empty, or the file is read again.
    const auto cached = cache.find(modelName);
    if (cached != cache.end())
    {
        const auto map = cached->second.electroAcousticMap.lock();
        const auto active = cached->second.activeData.lock();
        const auto views = cached->second.componentViews.lock();
        if (map != nullptr && !map->empty() && active != nullptr && views != nullptr && !views->empty())
        {
            // A copy of the base info that then gets the cached map, active data set and views,
            // shared with the other live instances.
            std::shared_ptr<LoudspeakerImpl> instance(baseInfo->clone(false));
            instance->setElectroAcousticMap(map);
            instance->setElectroAcousticData(active->name);
            activateDefaultChannelPresets(*instance, *active);
            // The cached list is shared by every live instance: installed, never emptied.
            instance->setComponentViews(views);
            return instance;
        }
    }

    const auto file = pathsByName.find(modelName);
    // A model without a recorded file gives null.
    if (file == pathsByName.end())
        return nullptr;
    // Snapshot taken before parsing; on any exception the base info is put back and the exception
    // rethrown to the caller.
    BaseInfoRollback rollback(*baseInfo);
    try
    {
        HwcFileParser::loadLoudspeaker(file->second, baseInfo);
    }
    catch (...)
    {
        rollback.restore();
        throw;
    }

    std::shared_ptr<LoudspeakerImpl::DataSetMap> map;
    std::shared_ptr<acoustics::ElectroAcousticData> active;
    std::shared_ptr<std::vector<ComponentView>> views;
    {
        // Under the speaker's own lock the parsed results are taken out and the base info is reset
        // to an empty map, no active data and no views, so later clones of it carry none of this
        // load's data.
        std::lock_guard<const Lock> speakerGuard(baseInfo->getLock());
        map = baseInfo->getElectroAcousticMap();
        active = baseInfo->getElectroAcousticData("").lock();
        views = baseInfo->getComponentViewsPtr();
        baseInfo->setElectroAcousticData("");
        baseInfo->setElectroAcousticMap(std::make_shared<LoudspeakerImpl::DataSetMap>());
        baseInfo->setComponentViews(nullptr);
    }
    // Saved by name because the instance looks the active data set up in its own map.
    const std::string activeName = active != nullptr ? active->name : std::string();

    std::shared_ptr<LoudspeakerImpl> instance(baseInfo->clone(false));
    // The map read is the instance's own, also when empty: the copy would otherwise share the
    // base info's fresh map, which the next load of the model fills.
    if (map != nullptr)
        instance->setElectroAcousticMap(map);
    // The active data set is selected only when its name is a key of the map; an empty map, or a
    // name missing from it, leaves the instance with no active data and no default presets.
    if (map != nullptr && map->count(activeName) != 0)
    {
        instance->setElectroAcousticData(activeName);
        if (active != nullptr)
            activateDefaultChannelPresets(*instance, *active);
    }
    // An empty views list is not installed, which also keeps such an instance from passing the
    // cache test next time.
    if (views != nullptr && !views->empty())
        instance->setComponentViews(views);

    // The entry holds weak references only. Each fresh load overwrites it, and it lapses once
    // every instance sharing these objects is gone.
    auto& entry = cache[instance->getName()];
    entry.electroAcousticMap = instance->getElectroAcousticMap();
    entry.activeData = instance->getElectroAcousticData("");
    entry.componentViews = instance->getComponentViewsPtr();
    return instance;
}

// Mutex held by the caller.
std::shared_ptr<HardwareComponent> HardwareComponentFactory::fullyLoadComponent(
    const std::shared_ptr<HardwareComponentImpl>& baseInfo)
{
    const std::string& modelName = baseInfo->getName();
    const auto cached = cache.find(modelName);
    // A hit needs only live, non-empty views, since plain components carry no data sets.
    if (cached != cache.end())
        if (const auto views = cached->second.componentViews.lock(); views != nullptr && !views->empty())
        {
            std::shared_ptr<HardwareComponentImpl> instance(baseInfo->clone(false));
            instance->setComponentViews(views);
            return instance;
        }

    const auto file = pathsByName.find(modelName);
    // Every registered model has a file after a scan; without one there is no full instance to
    // give (handing out the shared base info would give every caller the same UID).
    if (file == pathsByName.end())
        return nullptr;
    // Straps go through the strap loader, which also reads their CsInfo values. Whether or not the
    // loader accepts the file, a clone of the base info is returned.
    if (baseInfo->getComponentType() == ComponentType::compressionstrap)
        HwcFileParser::loadCompressionStrap(file->second, std::dynamic_pointer_cast<CompressionStrapImpl>(baseInfo));
    else
        HwcFileParser::loadHardwareComponent(file->second, baseInfo.get());

    std::shared_ptr<std::vector<ComponentView>> views;
    {
        // The views move from the base info to the instance, so the next load reads them afresh;
        // readResourceViews skips components that already hold views.
        std::lock_guard<const Lock> componentGuard(baseInfo->getLock());
        views = baseInfo->getComponentViewsPtr();
        baseInfo->setComponentViews(nullptr);
    }
    std::shared_ptr<HardwareComponentImpl> instance(baseInfo->clone(false));
    instance->setComponentViews(views);
    auto& entry = cache[instance->getName()];
    // Resetting the entry drops the weak map and active data of any earlier entry with this name
    // before the views are stored.
    entry = CacheEntry{};
    entry.componentViews = instance->getComponentViewsPtr();
    return instance;
}

std::shared_ptr<acoustics::ElectroAcousticData> HardwareComponentFactory::liveActiveData(
    const std::string& loudspeakerName) const
{
    // Reads the cache without locking; both callers hold the mutex. The result is null for an
    // unknown name or once no fully loaded instance of the model is alive.
    const auto found = cache.find(loudspeakerName);
    return found == cache.end() ? nullptr : found->second.activeData.lock();
}

std::vector<std::shared_ptr<acoustics::UniversalFilter>> HardwareComponentFactory::getEQPreset(
    const std::string& loudspeakerName, acoustics::FilterScope scope, const std::string& category,
    const std::string& presetName)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Presets come from the cached active data set, so the list is empty until a full load of the
    // model is alive.
    const auto active = liveActiveData(loudspeakerName);
    return active == nullptr ? std::vector<std::shared_ptr<acoustics::UniversalFilter>>()
                             : active->getEQPreset(scope, category, presetName);
}

std::vector<std::shared_ptr<acoustics::UniversalFilter>> HardwareComponentFactory::getEQPresets(
    const std::string& loudspeakerName, acoustics::FilterScope scope, std::string category, bool /*flag*/)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto active = liveActiveData(loudspeakerName);
    return active == nullptr ? std::vector<std::shared_ptr<acoustics::UniversalFilter>>()
                             : active->getEQPresets(scope, std::move(category), false);
}

std::shared_ptr<AmpImpl> HardwareComponentFactory::getAmp(const std::string& name, bool /*flag*/)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto amp = findByNameOrAlias(amps, name);
    // Each call returns a fresh clone, so a caller can change it without touching the stored
    // amplifier.
    return amp == nullptr ? nullptr : std::shared_ptr<AmpImpl>(amp->clone(false));
}

std::vector<std::string> HardwareComponentFactory::getLoudspeakerNames() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return uniqueNames(loudspeakers);
}

std::vector<std::string> HardwareComponentFactory::getLoudspeakerNamesByFamily(const std::string& family) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return namesOfFamily(loudspeakers, family);
}

std::vector<std::string> HardwareComponentFactory::getHardwareComponentNames() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return uniqueNames(components);
}

std::vector<std::string> HardwareComponentFactory::getHardwareComponentNamesByFamily(const std::string& family) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return namesOfFamily(components, family);
}

std::vector<std::shared_ptr<LoudspeakerImpl>> HardwareComponentFactory::getLoudspeakerList() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // A copy of the pointer list, whose elements are the shared base infos themselves.
    return loudspeakers;
}

std::vector<std::shared_ptr<HardwareComponentImpl>> HardwareComponentFactory::getComponentList() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return components;
}

std::vector<std::shared_ptr<AmpImpl>> HardwareComponentFactory::getAmpList() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return amps;
}

std::string HardwareComponentFactory::getFilePath(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto it = pathsByName.find(name);
    // Names, not aliases, are the keys here; an unknown name gives an empty string.
    return it == pathsByName.end() ? std::string() : it->second;
}

std::vector<std::shared_ptr<AmpImpl>> HardwareComponentFactory::BuildStubbedAmps()
{
    // Builds one model and AmpConfig pair, with the second AmpConfig value fixed at 1.0.
    const auto row = [](const char* model, const char* configuration, uint64_t perAmp,
                        std::vector<uint64_t> channels) {
        return std::pair<std::string, AmpConfig>(model, AmpConfig{ configuration, 1.0, perAmp, std::move(channels) });
    };
    const char* threeWay = "3 Way Active";
    const char* oneWay = "1 Way Passive";
    std::vector<std::shared_ptr<AmpImpl>> result;
    // The two amplifiers are fixed in code. The first one's name equals patchedAmpModel, and its
    // table lists the models that initialize patches.
    result.push_back(buildAmp("Orvel-M", "4 Channel Amplifier, 4000W @ 220V", 220.0, 4000.0, 4,
                              { row("Lumo-C1", threeWay, 2, { 2, 2, 1, 1 }), row("Lumo-C2", threeWay, 2, { 2, 2, 1, 1 }),
                                row("Lumo-B1", threeWay, 4, { 4, 4, 2, 2 }), row("Lumo-B2", threeWay, 4, { 4, 4, 2, 2 }),
                                row("Lumo-A1", threeWay, 4, { 4, 4, 2, 2 }), row("Lumo-A2", threeWay, 4, { 4, 4, 2, 2 }),
                                row("Lumo-A3", threeWay, 4, { 4, 4, 2, 2 }), row("Dara-A", oneWay, 8, { 2 }),
                                row("Dara-B", "2 Way Active", 2, { 1, 1, 1, 1 }), row("Fenn-C", oneWay, 24, { 6 }),
                                row("Fenn-A", oneWay, 12, { 3 }), row("Fenn-B", oneWay, 8, { 2 }),
                                row("Fenn-D", oneWay, 8, { 2 }), row("Brask-S", oneWay, 4, { 1 }) }));
    result.push_back(buildAmp("Orvel-N", "8 Channel Amplifier, 1000W @ 160V", 160.0, 1000.0, 8,
                              { row("Fenn-C", oneWay, 16, { 4 }), row("Fenn-A", oneWay, 8, { 2 }),
                                row("Fenn-B", oneWay, 8, { 2 }), row("Fenn-D", oneWay, 8, { 2 }) }));
    return result;
}

Placement HardwareComponentFactory::inversePlacement(const Placement& placement)
{
    // The inverse placement is rebuilt from the inverted transform, giving an offset seen from the
    // other component's side.
    return Placement::fromMatrix(placement.getInverseTransform());
}

void HardwareComponentFactory::addMissingConnectionsToHwcRhs(const std::shared_ptr<HardwareComponentImpl>& lhs,
                                                             const std::shared_ptr<HardwareComponentImpl>& rhs)
{
    const std::string lhsName = lhs->getName();
    const std::string rhsName = rhs->getName();
    auto& lhsConnections = lhs->getConnectionsRef().connections;
    auto& rhsConnections = rhs->getConnectionsRef().connections;

    // Indices, never references: when lhs and rhs are one component, appending the inverse moves
    // the list, so c is copied, completed, and written back by index.
    for (std::size_t index = 0;; ++index)
    {
        // Each entry is copied under lhs's lock, which is released before rhs's is taken, so the
        // two locks are never held together. The size is read again on every pass, so connections
        // appended when lhs is rhs are visited too.
        std::optional<Connection> stored;
        {
            std::lock_guard<const Lock> guard(lhs->getLock());
            if (index >= lhsConnections.size())
                return;
            stored = lhsConnections[index];
        }
        Connection& c = *stored;
        // Only connections that name rhs are mirrored.
        if (c.name != rhsName)
            continue;

        // A counterpart on rhs must name lhs and share a position bit with the opposite position.
        const ConnectionPosition inverse = mechanical::oppositePosition(c.position);
        std::vector<std::size_t> selected;
        {
            std::lock_guard<const Lock> guard(rhs->getLock());
            for (std::size_t k = 0; k < rhsConnections.size(); ++k)
                if (rhsConnections[k].name == lhsName && mechanical::sharesBit(rhsConnections[k].position, inverse))
                    selected.push_back(k);
        }
        // Two matches mean the same link is defined twice; the error propagates out of initialize.
        if (selected.size() > 1)
            throw HardwareDatabaseError(errorConnectionDefinedTwice);

        if (selected.empty())
        {
            // With no counterpart, one facing back to lhs is made: Free, with the same id, splay
            // and friendly name and an inverted offset. It gets the mirrored options, then c's
            // option requirement and default option.
            Connection inverseConnection(lhsName, inverse, Connection::Free);
            inverseConnection.id = c.id;
            inverseConnection.offset = inversePlacement(c.offset);
            inverseConnection.canSplay = c.canSplay;
            if (c.friendlyName)
                inverseConnection.friendlyName = c.friendlyName;
            addMissingConnectionOptionsToRhs(lhs, c, rhs, inverseConnection);
            inverseConnection.optionRequired = c.optionRequired;
            if (c.defaultOptionName)
                inverseConnection.setDefaultConnectionOption(c.defaultOptionName);
            std::lock_guard<const Lock> guard(rhs->getLock());
            rhsConnections.push_back(std::move(inverseConnection));
        }
        else
        {
            // With one counterpart, the friendly names must agree when both are set. A name that
            // only rhs has is copied into c, and optionRequired becomes true if either side
            // requires it.
            Connection r = [&] {
                std::lock_guard<const Lock> guard(rhs->getLock());
                return rhsConnections[selected.front()];
            }();
            if (c.friendlyName && r.friendlyName && *c.friendlyName != *r.friendlyName)
                throw HardwareDatabaseError(errorFriendlyNamesDiffer);
            if (!c.friendlyName && r.friendlyName)
                c.friendlyName = r.friendlyName;
            c.optionRequired = c.optionRequired || r.optionRequired;
            // Options are mirrored both ways: the first call can change c's options' offsets and
            // names to match r, and the second, with the roles swapped, adds to c any option that
            // r has and c lacks.
            addMissingConnectionOptionsToRhs(lhs, c, rhs, r);
            Connection rCopy = r;
            addMissingConnectionOptionsToRhs(rhs, rCopy, lhs, c);
        }
        std::lock_guard<const Lock> guard(lhs->getLock());
        // c is written back by index, so what the option mirroring changed in it stays in lhs.
        lhsConnections[index] = std::move(c);
    }
}

void HardwareComponentFactory::addMissingConnectionOptionsToRhs(const std::shared_ptr<HardwareComponentImpl>& /*lhs*/,
                                                                Connection& lhsConnection,
                                                                const std::shared_ptr<HardwareComponentImpl>& rhs,
                                                                Connection& rhsConnection)
{
    // A copy of rhs's defined options, searched for a shared parent before a new one is made.
    const auto defined = rhs->getConnectionOptions();
    const ConnectionPosition inverse = mechanical::oppositePosition(lhsConnection.position);

    for (auto& option : lhsConnection.allowedOptions)
    {
        // A counterpart has the same name at the opposite position; equality with probe decides
        // the match.
        const ConnectionOption probe(option.getName(), inverse);
        std::optional<std::size_t> counterpartIndex;
        for (std::size_t k = 0; k < rhsConnection.allowedOptions.size(); ++k)
            if (rhsConnection.allowedOptions[k] == probe)
            {
                counterpartIndex = k;
                break;
            }
        if (!counterpartIndex)
        {
            // A missing counterpart is based on rhs's defined option with that name and position,
            // created and registered when there is none. It takes the friendly name, inverted
            // offset and default mark only where the source option has them.
            std::shared_ptr<ConnectionOption> parent;
            for (const auto& candidate : defined)
                if (candidate != nullptr && *candidate == probe)
                {
                    parent = candidate;
                    break;
                }
            if (parent == nullptr)
            {
                parent = std::make_shared<ConnectionOption>(option.getName(), inverse);
                rhs->addConnectionOption(parent);
            }
            ConnectionOption added(parent);
            if (option.hasFriendlyName())
                added.setFriendlyName(option.getFriendlyName());
            if (option.hasOffset())
                added.setOffset(inversePlacement(option.getOffset()));
            if (option.isMarkedDefault())
                added.setMarkedDefault(true);
            rhsConnection.allowedOptions.push_back(std::move(added));
            counterpartIndex = rhsConnection.allowedOptions.size() - 1;
        }
        const ConnectionOption& counterpart = rhsConnection.allowedOptions[*counterpartIndex];

        // The option takes the inverse of its counterpart's offset when the two offsets are not
        // inverses of each other, the option has no offset of its own, and the counterpart either
        // has its own offset or is the only one with any offset.
        if (!nearEqual(option.getOffset().getTransform(), counterpart.getOffset().getInverseTransform())
            && !option.hasOwnOffset() && (counterpart.hasOwnOffset() || (!option.hasOffset() && counterpart.hasOffset())))
            option.setOffset(inversePlacement(counterpart.getOffset()));

        // Friendly names follow the same rule: a differing name is replaced by the counterpart's
        // only when this option has no name of its own and the counterpart has its own or is the
        // only one with any name.
        const bool sameName = option.getFriendlyName() == counterpart.getFriendlyName();
        const bool neither = !option.hasFriendlyName() && !counterpart.hasFriendlyName();
        if (!sameName && !neither && !option.hasOwnFriendlyName()
            && (counterpart.hasOwnFriendlyName() || (!option.hasFriendlyName() && counterpart.hasFriendlyName())))
            option.setFriendlyName(counterpart.getFriendlyName());
    }
}

} // namespace velmora::hardware
