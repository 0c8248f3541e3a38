#include "hardware/database/HwcFileParser.h"

#include "core/logger/StandardErrorWriter.h"

#include "hardware/model/ComponentView.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace velmora {

namespace {

std::int32_t sideBit(const std::string& word)
{
    static const std::pair<const char*, hardware::ComponentView::PointOfView> sides[] = {
        { "above", hardware::ComponentView::above }, { "below", hardware::ComponentView::below },
        { "left", hardware::ComponentView::left },   { "right", hardware::ComponentView::right },
        { "front", hardware::ComponentView::front }, { "back", hardware::ComponentView::back },
    };
    for (const auto& [name, bit] : sides)
        if (word == name)
            return bit;
    return 0;
}

// The element holds exactly one node, its text.
bool singleText(const juce::XmlElement* child, std::string& text)
{
    if (child->getNumChildElements() != 1 || !child->getFirstChildElement()->isTextElement())
        return false;
    text = child->getFirstChildElement()->getText().toStdString();
    return true;
}

// The entry name and side bits of a View element; false when the element is malformed or names no
// known side.
bool describedView(juce::XmlElement* view, const std::string& prefix, std::string& entryName, std::int32_t& sides)
{
    if (view == nullptr || prefix.empty() || hwc::firstChild(view, elemPosition) == nullptr
        || hwc::firstChild(view, elemName) == nullptr)
        return false;
    sides = 0;
    bool named = false;
    for (auto* child : view->getChildIterator())
    {
        std::string text;
        if (!singleText(child, text))
            return false;
        const juce::String tag = child->getTagName();
        if (tag == elemPosition)
            sides |= sideBit(juce::String(hwc::trim(text)).toLowerCase().toStdString());
        else if (tag == elemName && !named)
        {
            entryName = prefix + hwc::trim(text);
            named = true;
        }
        else
            return false;
    }
    return sides != 0;
}

// What the views of one component read share: the archive, opened once; the views read so far,
// each picture entry read once however many elements name it; and the bytes they hold, bounded.
class ViewReading
{
public:
    ViewReading(hardware::HardwareComponentImpl& component, std::string archivePath)
        : component(component), archivePath(std::move(archivePath)), archive(this->archivePath)
    {
        if (const auto current = component.getComponentViewsPtr())
            views = *current;
        for (const auto& view : views)
            heldBytes += static_cast<std::int64_t>(view.data.size());
    }

    // The view an element describes, appended unless the element or its picture is refused.
    void read(juce::XmlElement* view, const std::string& prefix)
    {
        std::string entryName;
        std::int32_t sides = 0;
        if (!describedView(view, prefix, entryName, sides))
            return;
        const auto pointOfView = static_cast<hardware::ComponentView::PointOfView>(sides);
        if (const auto known = firstViewOf.find(entryName); known != firstViewOf.end())
        {
            if (known->second != refused)
                add(hardware::ComponentView(views[known->second].data, pointOfView));
            return;
        }
        std::string data;
        const bool accepted = readPicture(entryName, data)
            && add(hardware::ComponentView(std::move(data), pointOfView));
        firstViewOf[entryName] = accepted ? views.size() - 1 : refused;
    }

    // Installs the views as one new list (the list is never changed in place); nothing when no
    // view was added.
    void install()
    {
        if (added)
            component.setComponentViews(std::make_shared<std::vector<hardware::ComponentView>>(std::move(views)));
    }

private:
    // The picture as bounded text. An absent, empty, oversize or too deeply nested entry is
    // refused, and so is one with a zero byte before its last byte (data left unread). The
    // directory's length bounds the read, so a picture that cannot fit is not read at all.
    bool readPicture(const std::string& entryName, std::string& data)
    {
        const std::int64_t recorded = archive.getRecordedLength(entryName);
        if (recorded > maxViewBytes - heldBytes)
        {
            reportLimit();
            return false;
        }
        return hwc::readTextEntry(archive, entryName, data) && static_cast<std::int64_t>(data.size()) + 1 >= recorded
            && !hwc::nestsDeeperThan(data, hwc::maxXmlDepth);
    }

    bool add(hardware::ComponentView view)
    {
        const auto bytes = static_cast<std::int64_t>(view.data.size());
        if (bytes > maxViewBytes - heldBytes)
        {
            reportLimit();
            return false;
        }
        heldBytes += bytes;
        views.push_back(std::move(view));
        added = true;
        return true;
    }

    void reportLimit()
    {
        if (limitReported)
            return;
        limitReported = true;
        StandardErrorWriter::writeLine("'" + archivePath + "' component views hold more than "
                                       + std::to_string(maxViewBytes) + " bytes; the views past the limit are not read.");
    }

    // All views of one component together hold no more than one text entry may.
    static constexpr std::int64_t maxViewBytes = hwc::maxTextEntryBytes;

    hardware::HardwareComponentImpl& component;
    const std::string archivePath;
    ZipFile archive;
    std::vector<hardware::ComponentView> views;
    static constexpr std::size_t refused = static_cast<std::size_t>(-1);
    std::map<std::string, std::size_t> firstViewOf; // entry -> index of its first view, or refused
    std::int64_t heldBytes = 0;
    bool added = false;
    bool limitReported = false;
};

} // namespace

void HwcFileParser::readView(juce::XmlElement* view, hardware::HardwareComponentImpl* component, std::string prefix,
                             std::string archivePath)
{
    if (component == nullptr)
        return;
    ViewReading reading(*component, std::move(archivePath));
    reading.read(view, prefix);
    reading.install();
}

void HwcFileParser::readViews(juce::XmlElement* views, hardware::HardwareComponentImpl* component,
                              const std::string& prefix, const std::string& archivePath)
{
    if (component == nullptr || views == nullptr)
        return;
    ViewReading reading(*component, archivePath);
    for (auto* view : hwc::childrenNamed(views, elemView))
        reading.read(view, prefix);
    reading.install();
}

} // namespace velmora
