/*
 * Implements the process-wide registry of predefined-cluster files declared in the header.
 * initialize scans a folder once and maps each file's untrimmed Info/Name text to the file's path.
 * getPredefinedClusterInfo re-reads and re-parses that file on every call and returns its trimmed
 * Info texts. Every member function holds the lock for its whole body. A file is read only when it
 * is a regular file within the text-entry size limit, and its text stops at the first zero byte.
 */
#include "hardware/database/PredefinedClustersFactory.h"

#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/HwcWords.h"
#include "hardware/database/XmlReading.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace velmora::hardware {

namespace fs = std::filesystem;

namespace {

// The document element of the file; null when it cannot be read (a folder, gone, larger than the
// text limit) or does not parse.
std::unique_ptr<juce::XmlElement> readDocument(const std::string& file)
{
    std::error_code error;
    // A path that is a folder or missing fails here, and so does one that raises a filesystem
    // error.
    if (!fs::is_regular_file(file, error))
        return nullptr;
    const auto size = fs::file_size(file, error);
    // The size is checked before anything is allocated, so an oversize file costs no memory.
    if (error || size > static_cast<std::uintmax_t>(hwc::maxTextEntryBytes))
        return nullptr;
    std::ifstream stream(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A short read, for example when the file shrank after file_size, returns null.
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

} // namespace

PredefinedClustersFactory& PredefinedClustersFactory::instance()
{
    // A function-local static, so the instance is built once on first use, and C++ makes that
    // construction thread-safe.
    static PredefinedClustersFactory factory;
    return factory;
}

bool PredefinedClustersFactory::initialize(const std::string& path)
{
    std::lock_guard<const Lock> guard(lock);
    // A repeated call succeeds only when the text equals the first path exactly. "./x" and "x"
    // differ even when they name the same folder.
    if (initialized)
        return path == folderPath;
    if (path.empty())
        return false;
    std::error_code error;
    // The absolute form is used only to check the folder and collect its files. folderPath keeps
    // the caller's text.
    const auto folder = fs::absolute(fs::path(path), error);
    if (error || !fs::is_directory(folder, error))
        return false;

    for (const auto& file : HardwareComponentFactory::collectFiles(folder.string(), ".xml"))
    {
        const auto root = readDocument(file);
        // Files that fail to read, have another root tag or lack an Info element are skipped
        // silently.
        if (root == nullptr || !hwc::hasTag(root.get(), elemRoot))
            continue;
        const auto* info = hwc::firstChild(root.get(), elemInfo);
        if (info == nullptr)
            continue;
        // Files with the same name overwrite each other, so the one collectFiles lists last wins.
        // An absent Name registers under whatever childText returns for a missing child.
        clusters[hwc::childText(info, elemName)] = file;
    }
    folderPath = path;
    // Set only on success, so a failed call leaves the factory open to a later initialize with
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
    names.reserve(clusters.size());
    for (const auto& entry : clusters)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<PredefinedClusterInfo> PredefinedClustersFactory::getPredefinedClusterInfo(const std::string& name) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!initialized)
        return nullptr;
    const auto found = clusters.find(name);
    if (found == clusters.end())
        return nullptr;
    // The file is read while the lock is held. Unlike initialize, this read does not check the
    // root tag.
    const auto root = readDocument(found->second);
    if (root == nullptr)
        return nullptr;
    const auto* info = hwc::firstChild(root.get(), elemInfo);
    if (info == nullptr)
        return nullptr;
    auto result = std::make_shared<PredefinedClusterInfo>();
    // The texts are trimmed here, while the registry keys are not, so the returned name can differ
    // from the name used in the lookup.
    result->name = trimmedChild(info, elemName);
    result->type = componentTypeFromString(trimmedChild(info, elemType));
    result->family = trimmedChild(info, elemFamily);
    result->configurationType = trimmedChild(info, elemConfigType);
    result->description = trimmedChild(info, elemDesc);
    result->splayMode = HardwareComponentImpl::splayModeFromString(trimmedChild(info, elemSplayMode));
    return result;
}

} // namespace velmora::hardware
